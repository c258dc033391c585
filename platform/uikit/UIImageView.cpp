#include "platform/uikit/UIImageView.h"

#include <cmath>

#include "platform/base/im_clock.h"
#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewRenderer.h"

CGRect UIViewContentModeRect(UIViewContentMode mode, CGSize s, CGRect b) {
  CGFloat bx = b.origin.x, by = b.origin.y, bw = b.size.width, bh = b.size.height;
  switch (mode) {
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
      if (s.width <= 0 || s.height <= 0) return b;
      CGFloat k = mode == UIViewContentModeScaleAspectFit ? std::min(bw / s.width, bh / s.height)
                                                          : std::max(bw / s.width, bh / s.height);
      CGFloat w = s.width * k, h = s.height * k;
      return CGRectMake(bx + (bw - w) / 2, by + (bh - h) / 2, w, h);
    }
    case UIViewContentModeCenter: return CGRectMake(bx + (bw - s.width) / 2, by + (bh - s.height) / 2, s.width, s.height);
    case UIViewContentModeTop: return CGRectMake(bx + (bw - s.width) / 2, by, s.width, s.height);
    case UIViewContentModeBottom: return CGRectMake(bx + (bw - s.width) / 2, by + bh - s.height, s.width, s.height);
    case UIViewContentModeLeft: return CGRectMake(bx, by + (bh - s.height) / 2, s.width, s.height);
    case UIViewContentModeRight: return CGRectMake(bx + bw - s.width, by + (bh - s.height) / 2, s.width, s.height);
    case UIViewContentModeTopLeft: return CGRectMake(bx, by, s.width, s.height);
    case UIViewContentModeTopRight: return CGRectMake(bx + bw - s.width, by, s.width, s.height);
    case UIViewContentModeBottomLeft: return CGRectMake(bx, by + bh - s.height, s.width, s.height);
    case UIViewContentModeBottomRight: return CGRectMake(bx + bw - s.width, by + bh - s.height, s.width, s.height);
    default: return b;
  }
}

UIImageView::UIImageView(CGRect frame) : UIView(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

UIImageView::UIImageView(std::shared_ptr<UIImage> image) : UIImageView(CGRectZero) {
  if (image) setFrame(CGRectMake(0, 0, image->size().width, image->size().height));
  image_ = std::move(image);
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
  image_ = std::move(image);
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}

void UIImageView::startAnimating() {
  if (animationImages_.empty()) return;
  animating_ = true;
  animationStart_ = im_clock_now();
}

void UIImageView::stopAnimating() { animating_ = false; }

std::shared_ptr<UIImage> UIImageView::displayedImage() const {
  if (animating_ && !animationImages_.empty()) {
    double duration = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    double phase = std::fmod(im_clock_now() - animationStart_, duration) / duration;
    size_t index = std::min(animationImages_.size() - 1, static_cast<size_t>(phase * animationImages_.size()));
    return animationImages_[index];
  }
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

CGSize UIImageView::sizeThatFits(CGSize) const { return image_ ? image_->size() : CGSizeZero; }

CGSize UIImageView::intrinsicContentSize() const {
  return image_ ? image_->size() : CGSize{UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
}

void UIImageView::drawRect(CGRect) {
  auto image = displayedImage();
  auto ctx = cg_current_context();
  if (!image || !ctx || !image->CGImage()) return;
  CGRect r = UIViewContentModeRect(contentMode(), image->size(), bounds());
  CGContextSaveGState(ctx);
  CGContextClipToRect(ctx, bounds());
  UIDrawImageInRect(ctx, image->CGImage(), r);
  CGContextRestoreGState(ctx);
}

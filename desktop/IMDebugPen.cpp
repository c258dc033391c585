#include "desktop/IMDebugPen.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScrollView.h"

namespace {

std::weak_ptr<IMDebugPen>& shared_pen() {
  static std::weak_ptr<IMDebugPen> pen;
  return pen;
}

// Opaque grey 255 − v for each byte v.
std::shared_ptr<UIImage> level_image(const std::vector<uint8_t>& bytes, size_t w, size_t h) {
  std::vector<uint32_t> pixels(w * h);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t grey = 255u - bytes[i];
    pixels[i] = 0xff000000u | grey << 16 | grey << 8 | grey;
  }
  return UIImage::imageWithCGImage(cg_image_from_native(std::move(pixels), w, h, true));
}

}  // namespace

std::shared_ptr<IMDebugPen> IMDebugPen::make() {
  auto pen = std::make_shared<IMDebugPen>();
  pen->commonInit();
  pen->addSubview(pen->scrollView_);
  pen->setName("debug-pen");
  shared_pen() = pen;
  return pen;
}

IMDebugPen::IMDebugPen() {
  if (auto bg = IMStyle::color("$body-bg")) setBackgroundColor(bg->colorWithAlphaComponent(0.75));
  scrollView_ = UIScrollView::make(bounds());
}

std::shared_ptr<IMDebugPen> IMDebugPen::shared() { return shared_pen().lock(); }

CGSize IMDebugPen::sizeThatFits(CGSize /*size*/) const { return CGSizeMake(320, 480); }

void IMDebugPen::layoutSubviews() {
  IMDockPanel::layoutSubviews();
  scrollView_->setFrame(bounds());
}

void IMDebugPen::setBytes(const std::vector<std::vector<uint8_t>>& bytes, int levels, int width, int height) {
  const auto old = scrollView_->subviews();
  for (const auto& sub : old) sub->removeFromSuperview();
  size_t w = size_t(std::max(width, 1)), h = size_t(std::max(height, 1));
  levels = std::max(levels, 0);
  for (int i = 0; i < levels; ++i, w = std::max<size_t>(w / 2, 1), h = std::max<size_t>(h / 2, 1)) {
    if (size_t(i) >= bytes.size() || bytes[size_t(i)].size() < w * h) continue;
    auto view = UIImageView::make(CGRectMake(kLevelGap, kLevelGap + kLevelStep * i, kLevelSide, kLevelSide));
    view->setImage(level_image(bytes[size_t(i)], w, h));
    scrollView_->addSubview(view);
  }
  scrollView_->setContentSize(CGSizeMake(bounds().size.width, 2 * kLevelGap + kLevelStep * levels));
}

// The reference picture's life: its framed bitmap, recognisers and
// observers, colour picks and the loupe, stacking and the palette.
// Moving, scaling and turning are in ReferenceFloaterTouches.cpp.
#include "desktop/ReferenceFloater.h"

#include <algorithm>
#include <cmath>

#include "brushes/tool_table.h"
#include "canvas/SketchView.h"
#include "colorlayers/ColorHelpers.h"
#include "colorlayers/ColorPanelViewController.h"
#include "colorlayers/ColorSampleView.h"
#include "colorlayers/ColorSwatchItem.h"
#include "colorlayers/ColorThief.h"
#include "desktop/IMDesktopView.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The picture's upright size in pixels.
CGSize upright_pixels(const std::shared_ptr<UIImage>& image) {
  // A missing picture gives a zero size, which framed_picture turns into an empty sheet of paper.
  // Otherwise points are multiplied by the image's scale: 100 points at scale 2 make 200 pixels.
  if (!image || !image->CGImage()) return CGSizeZero;
  const CGSize points = image->size();
  return CGSizeMake(std::round(points.width * image->scale()), std::round(points.height * image->scale()));
}

// The picture on white paper: cleared, the paper 10 pixels in with a soft
// shadow cast down and right, the picture 20 pixels in, upright.
CGContextRef framed_picture(const std::shared_ptr<UIImage>& image) {
  const CGSize size = upright_pixels(image);
  const CGFloat w = size.width, h = size.height;
  const CGFloat frame = ReferenceFloater::kFrameMargin, paper = ReferenceFloater::kPaperMargin;
  // The bitmap leaves the frame margin on each side: a 300 pixel wide picture gives 340, with
  // paper from 10 to 330 and the picture from 20 to 320. This pixel format makes each 32-bit word
  // read as alpha, red, green, blue from the top byte down, and colorPick depends on that.
  auto context = CGBitmapContextCreate(nullptr, size_t(w + 2 * frame), size_t(h + 2 * frame), 8, 0,
                                       CGColorSpaceCreateDeviceRGB(),
                                       kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!context) return context;
  CGContextClearRect(context, CGRectMake(0, 0, w + 2 * frame, h + 2 * frame));
  // The saved state confines the shadow to the paper; without the restore the picture would cast
  // one too.
  CGContextSaveGState(context);
  CGContextSetShadow(context, CGSizeMake(ReferenceFloater::kShadowOffsetX, ReferenceFloater::kShadowOffsetY),
                     ReferenceFloater::kShadowBlur);
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, CGRectMake(paper, paper, w + 2 * paper, h + 2 * paper));
  CGContextRestoreGState(context);
  if (w > 0 && h > 0) {
    // The image draws itself upright into a y-down space.
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, 0, h + 2 * frame);
    CGContextScaleCTM(context, 1, -1);
    // drawInRect draws into UIKit's current context, so this one is made current for the call and
    // popped afterwards.
    UIGraphicsPushContext(context);
    image->drawInRect(CGRectMake(frame, frame, w, h));
    UIGraphicsPopContext();
    CGContextRestoreGState(context);
  }
  return context;
}

void post_sample_note(const char* name, NSAny object = NSAny()) {
  NSNotificationCenter::defaultCenter()->postNotificationName(name, std::move(object));
}

}  // namespace

// Use this rather than the constructor alone: observe and addRecognizers call self(), which needs
// the object to be owned by a shared_ptr already.
std::shared_ptr<ReferenceFloater> ReferenceFloater::make(const std::shared_ptr<UIImage>& image) {
  auto floater = std::make_shared<ReferenceFloater>(image);
  floater->observe();
  floater->addRecognizers();
  extractPalette(image);
  return floater;
}

// The bitmap is kept beside the displayed image because colorPick reads its pixels directly. If it
// could not be created, no image is set and picks return null.
ReferenceFloater::ReferenceFloater(const std::shared_ptr<UIImage>& image) : bitmap_(framed_picture(image)) {
  if (bitmap_) setImage(UIImage::imageWithCGImage(CGBitmapContextCreateImage(bitmap_)));
  setUserInteractionEnabled(true);
  setMultipleTouchEnabled(true);
  setExclusiveTouch(false);
}

ReferenceFloater::~ReferenceFloater() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// Keeps colorPickingEnabled_ in step with sampling elsewhere. The blocks hold the floater weakly,
// so they do not keep it alive.
void ReferenceFloater::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  auto me = self();
  std::weak_ptr<ReferenceFloater> weak = me;
  center->addObserver(me, IMColorSampleNotification, NSAny(), [weak](const NSNotification&) {
    if (auto f = weak.lock()) f->colorPickingEnabled_ = true;
  });
  center->addObserver(me, IMColorSampleCapturedNotification, NSAny(), [weak](const NSNotification& note) {
    auto f = weak.lock();
    const NSAny& from = note.object();
    // A capture announced by this floater itself is ignored; one from another object, or with no
    // object, turns picking off here.
    if (f && from.objectAs<UIView>() != f && from.objectAs<ReferenceFloater>() != f) f->colorPickingEnabled_ = false;
  });
}

void ReferenceFloater::addRecognizers() {
  auto me = self();
  std::weak_ptr<ReferenceFloater> weak = me;
  // Wraps a member function as a recogniser action that does nothing once the floater is gone or
  // when the handler is null.
  const auto action = [weak](void (ReferenceFloater::*handler)(UIGestureRecognizer&)) {
    return [weak, handler](UIGestureRecognizer& g) {
      if (auto f = weak.lock(); f && handler) (f.get()->*handler)(g);
    };
  };
  auto longPress = std::make_shared<UILongPressGestureRecognizer>(me, action(&ReferenceFloater::onLongPress));
  // Touches keep reaching the view after the long press is recognised, instead of being cancelled.
  longPress->setCancelsTouchesInView(false);
  auto tap = std::make_shared<UITapGestureRecognizer>(me, action(&ReferenceFloater::onTap));
  tap->setDelaysTouchesBegan(true);
  // Recognises a two-finger tap but has no handler, so the tap has no action of its own.
  auto twoFingers = std::make_shared<UITapGestureRecognizer>(me, action(nullptr));
  twoFingers->setNumberOfTouchesRequired(2);
  auto threeFingers = std::make_shared<UITapGestureRecognizer>(me, action(&ReferenceFloater::onThreeFingerTap));
  threeFingers->setNumberOfTouchesRequired(3);
  recognizers_ = {longPress, tap, twoFingers, threeFingers};
  for (const auto& g : recognizers_) addGestureRecognizer(g);
}

// The untransformed size, frame included: half the bitmap's pixels on a tablet, a quarter
// elsewhere. A 340 by 240 bitmap gives 170 by 120 or 85 by 60.
CGRect ReferenceFloater::nativeBounds() const {
  const CGFloat s = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 0.5 : 0.25;
  if (!bitmap_) return CGRectZero;
  return CGRectMake(0, 0, s * CGFloat(CGBitmapContextGetWidth(bitmap_)), s * CGFloat(CGBitmapContextGetHeight(bitmap_)));
}

// ---- colours ----

std::shared_ptr<UIColor> ReferenceFloater::colorPick(CGPoint point) {
  // The point is in this view's own coordinates. The loupe follows it even when there is no bitmap
  // to read, in which case no colour is reported.
  if (colorSampleView_) colorSampleView_->setCenter(point);
  if (!bitmap_) return nullptr;
  const CGRect b = bounds();
  const size_t bw = CGBitmapContextGetWidth(bitmap_), bh = CGBitmapContextGetHeight(bitmap_);
  // Scales a view coordinate to a pixel index and clamps it, so points outside the view read the
  // nearest edge pixel. With a width of 170 over 340 pixels, 85 gives 170, while 170 gives 340 and
  // is clamped to 339. A zero extent or a non-finite value gives 0.
  const auto index = [](CGFloat at, CGFloat extent, size_t size) {
    const double p = extent > 0 ? at / extent * double(size) : 0;
    return size_t(std::clamp(std::isfinite(p) ? p : 0.0, 0.0, double(size - 1)));
  };
  const size_t px = index(point.x, b.size.width, bw), py = index(point.y, b.size.height, bh);
  const auto* row = static_cast<const uint8_t*>(CGBitmapContextGetData(bitmap_)) +
                    py * CGBitmapContextGetBytesPerRow(bitmap_);
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[px];
  // Alpha is dropped and the colour made opaque, so the cleared margin reads as black. A pixel of
  // 0xFF336699 gives 0.2, 0.4, 0.6.
  auto color = UIColor::colorWithRed(((pixel >> 16) & 0xff) / 255.0, ((pixel >> 8) & 0xff) / 255.0,
                                     (pixel & 0xff) / 255.0, 1);
  if (colorSampleView_) colorSampleView_->setColor(color);
  if (colorPickBlock_) colorPickBlock_(color);
  return color;
}

// The loupe is a subview and inherits the picture's scale, so that scale is divided out: with the
// picture at 2, a factor of 1 gives 0.5 and the loupe keeps its size on screen. A collapsed
// transform with no scale uses the factor as it is.
CGAffineTransform ReferenceFloater::loupeScale(CGFloat factor) const {
  const CGAffineTransform t = transform();
  const CGFloat g = std::hypot(t.a, t.c);
  const CGFloat s = g > 0 ? factor / g : factor;
  return CGAffineTransformMakeScale(s, s);
}

void ReferenceFloater::onLongPress(UIGestureRecognizer& recognizer) {
  // The recogniser also reports changes and the end of the press; only its start sets up the
  // loupe.
  if (recognizer.state() != UIGestureRecognizerStateBegan) return;
  colorPickingEnabled_ = true;
  previousColor_.reset();
  if (!colorSampleView_) {
    colorSampleView_ = std::make_shared<ColorSampleView>(CGRectMake(0, 0, kLoupeSide, kLoupeSide));
    // The loupe must not take touches meant for the picture beneath it.
    colorSampleView_->setUserInteractionEnabled(false);
  }
  const CGPoint p = recognizer.locationInView(sharedView());
  // Called once the loupe exists, so it already shows the right colour when it fades in.
  colorPick(p);
  colorSampleView_->setCenter(p);
  addSubview(colorSampleView_);
  colorSampleView_->setTransform(loupeScale(0.25));
  colorSampleView_->setAlpha(0);
  std::weak_ptr<ColorSampleView> loupe = colorSampleView_;
  const CGAffineTransform full = loupeScale(1);
  UIView::animateWithDuration(kLoupeSeconds, [loupe, full] {
    if (auto l = loupe.lock()) {
      l->setAlpha(1);
      l->setTransform(full);
    }
  });
}

void ReferenceFloater::onTap(UIGestureRecognizer& recognizer) {
  if (recognizer.state() != UIGestureRecognizerStateEnded) return;
  // A tap while picking is on ends that mode and announces it with no object, so other floaters
  // turn their picking off as well.
  if (colorPickingEnabled_) {
    colorPickingEnabled_ = false;
    post_sample_note(IMColorSampleCapturedNotification);
  }
  // Read before the pick, because colorPick hands the new colour to colorPickBlock_.
  previousColor_ = tool_current_color();
  colorPick(recognizer.locationInView(sharedView()));
}

void ReferenceFloater::endColorPicking(CGPoint point) {
  // Does nothing unless picking is on, so a repeated call neither posts again nor restarts the
  // fade.
  if (!colorPickingEnabled_) return;
  post_sample_note(IMColorSampleEndNotification);
  colorPick(point);
  colorPickingEnabled_ = false;
  auto loupe = colorSampleView_;
  if (!loupe) return;
  // Shrinks from the loupe's current transform, which already allows for the picture's scale.
  const CGAffineTransform quarter = CGAffineTransformScale(loupe->transform(), 0.25, 0.25);
  std::weak_ptr<ColorSampleView> weak = loupe;
  UIView::animateWithDuration(
      kLoupeSeconds,
      [weak, quarter] {
        if (auto l = weak.lock()) {
          l->setTransform(quarter);
          l->setAlpha(0);
        }
      },
      [weak](bool) {
        // A long press that began meanwhile shows the loupe again.
        if (auto l = weak.lock(); l && l->alpha() == 0) l->removeFromSuperview();
      });
}

// ---- stacking ----

void ReferenceFloater::onThreeFingerTap(UIGestureRecognizer& recognizer) {
  if (recognizer.state() != UIGestureRecognizerStateEnded) return;
  auto parent = superview();
  if (!parent) return;
  // Subviews run from back to front, so front() is the rearmost. The tap toggles: a picture not at
  // the back goes there, and one already there comes to the top.
  const auto& siblings = parent->subviews();
  if (!siblings.empty() && siblings.front().get() != this)
    parent->sendSubviewToBack(sharedView());
  else
    parent->bringSubviewToFront(sharedView());
}

bool ReferenceFloater::pointInside(CGPoint point, const std::shared_ptr<UIEvent>& event) const {
  const auto parent = superview();
  const auto* desktop = dynamic_cast<const IMDesktopView*>(parent.get());
  const auto canvas = desktop ? desktop->sketchView() : nullptr;
  // With the canvas above the picture, points over the canvas are refused, leaving just the parts
  // that stick out beyond it touchable. The position comparison relies on both being in the same
  // sibling list, which the shared superview ensures.
  if (canvas && canvas->superview() == parent) {
    const auto& siblings = parent->subviews();
    const auto mine = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
    const auto its = std::find(siblings.begin(), siblings.end(), canvas);
    const CGPoint p = convertPointToView(point, canvas);
    if (mine < its && CGRectContainsPoint(canvas->bounds(), p)) return false;
  }
  return UIImageView::pointInside(point, event);
}

// ---- the palette ----

std::vector<std::shared_ptr<UIColor>> ReferenceFloater::sortedByHue(std::vector<std::shared_ptr<UIColor>> colors) {
  const auto hue = [](const std::shared_ptr<UIColor>& c) {
    float h = 0, s = 0, v = 0;
    color_to_hsv(*c, &h, &s, &v);
    return h;
  };
  // A stable sort keeps colours of equal hue in the order they were extracted.
  std::stable_sort(colors.begin(), colors.end(), [&](const auto& a, const auto& b) { return hue(a) < hue(b); });
  return colors;
}

void ReferenceFloater::extractPalette(const std::shared_ptr<UIImage>& image) {
  // The palette is computed off the main thread and delivered on it. The blocks hold the image but
  // not the floater, so the result arrives even if the floater has gone. An empty result skips
  // sorting and is still passed on.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [image] {
    auto colors = ColorThief::getPaletteColorsFrom(image, kPaletteColors, kPaletteQuality, kPaletteIgnoresWhite);
    if (colors) colors = sortedByHue(std::move(*colors));
    dispatch_async(dispatch_get_main_queue(), [colors = std::move(colors)]() mutable {
      ColorPanelViewController::setReferenceColors(std::move(colors));
    });
  });
}

#pragma once
// A picture from the photo library floating over the drawing desktop as a
// reference: the picture on white paper with a soft shadow, moved, scaled
// (1/32 to 64 times its opening size) and turned with the fingers, sent
// under the canvas or back on top with a three-finger tap, and a source of
// colours: a long press starts picking (a loupe follows the finger), a tap
// picks once. Picks read the framed bitmap's own pixels, so a colour is
// exactly the pixel under the finger. When it opens, a palette of the
// picture (17 colours, every tenth pixel, white left out) is extracted on a
// global queue, sorted by rising hue and handed to the colour panels on the
// main queue.
//
//   auto floater = ReferenceFloater::make(image);   // starts the palette
//   floater->setColorPickBlock([](const auto& color) { ... });
//   desktopView->addSubview(floater);
//
// Main thread only (the palette's work excepted).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_context.h"
#include "platform/uikit/UIImageView.h"

class ColorSampleView;
class NSNotification;
class UIColor;
class UIGestureRecognizer;

class ReferenceFloater : public UIImageView {
 public:
  using ColorPickBlock = std::function<void(const std::shared_ptr<UIColor>& color)>;

  static constexpr int kPaletteColors = 17, kPaletteQuality = 10;
  static constexpr bool kPaletteIgnoresWhite = true;
  static constexpr int kFrameMargin = 20, kPaperMargin = 10;
  static constexpr CGFloat kShadowOffsetX = 2.5, kShadowOffsetY = -2.5, kShadowBlur = 10;
  static constexpr CGFloat kMinScale = 1.0 / 32, kMaxScale = 64;
  static constexpr CGFloat kLoupeSide = 128;
  static constexpr double kLoupeSeconds = 0.2;

  // The floater with its recognisers and observers; starts the palette.
  static std::shared_ptr<ReferenceFloater> make(const std::shared_ptr<UIImage>& image);
  explicit ReferenceFloater(const std::shared_ptr<UIImage>& image);
  ~ReferenceFloater() override;
  std::string className() const override { return "ReferenceFloater"; }

  // The framed picture: (w + 40) × (h + 40) pixels for an upright picture
  // of w × h, premultiplied alpha first, 32-bit little-endian.
  const CGContextRef& bitmap() const { return bitmap_; }
  // (0, 0, s × bitmap width, s × bitmap height), s = 0.5 on a tablet, else 0.25.
  CGRect nativeBounds() const;
  bool colorPickingEnabled() const { return colorPickingEnabled_; }
  const ColorPickBlock& colorPickBlock() const { return colorPickBlock_; }
  void setColorPickBlock(ColorPickBlock block) { colorPickBlock_ = std::move(block); }
  CGAffineTransform originalTransform() const { return originalTransform_; }
  void setOriginalTransform(CGAffineTransform t) { originalTransform_ = t; }
  CGPoint lastTouchPos() const { return lastTouchPos_; }
  const std::shared_ptr<UIColor>& previousColor() const { return previousColor_; }
  const std::shared_ptr<ColorSampleView>& colorSampleView() const { return colorSampleView_; }

  // ---- colours ----
  // The bitmap's pixel under `point` (this view's bounds; clamped to the
  // bitmap), shown in the loupe and given to the pick block; nil without
  // a bitmap.
  std::shared_ptr<UIColor> colorPick(CGPoint point);
  // While picking: announces the end, picks at `point`, stops picking and
  // fades the loupe out.
  void endColorPicking(CGPoint point);
  void onLongPress(UIGestureRecognizer& recognizer);
  void onTap(UIGestureRecognizer& recognizer);
  // Sends the floater under everything when it is not already there,
  // else brings it on top.
  void onThreeFingerTap(UIGestureRecognizer& recognizer);

  // ---- moving, scaling and turning ----
  // The touches' increment from their begin points (superview
  // coordinates), measured from this view's centre: one touch moves; two
  // or more (the first two by identity) scale, turn and move.
  CGAffineTransform incrementalTransformWithTouches(const UITouchSet& touches) const;
  // The transform with its scale clamped to [1/32, 64].
  void setConstrainedTransform(CGAffineTransform transform);
  // The gesture re-based: originalTransform followed by the touches'
  // increment becomes the new originalTransform.
  void updateOriginalTransformForTouches(const UITouchSet& touches);
  void cacheBeginPointForTouches(const UITouchSet& touches);
  void removeTouchesFromCache(const UITouchSet& touches);
  // Identity, also as originalTransform.
  void resetTransform();

  // Under the canvas, the parts the canvas covers take no touches.
  bool pointInside(CGPoint point, const std::shared_ptr<UIEvent>& event) const override;
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

  // The palette of `image`, sorted by rising hue, given to the colour
  // panels on the main queue; the work runs on a global queue.
  static void extractPalette(const std::shared_ptr<UIImage>& image);
  // Colours in order of rising hue (equal hues in no particular order).
  static std::vector<std::shared_ptr<UIColor>> sortedByHue(std::vector<std::shared_ptr<UIColor>> colors);

 private:
  void observe();
  void addRecognizers();
  std::shared_ptr<ReferenceFloater> self() { return std::static_pointer_cast<ReferenceFloater>(sharedView()); }
  bool beginPoint(const UITouch& touch, CGPoint* point) const;
  // This view's touches of the event.
  UITouchSet ownTouches(const std::shared_ptr<UIEvent>& event);
  // The loupe's transform at `factor` of the size that keeps it one size on screen.
  CGAffineTransform loupeScale(CGFloat factor) const;

  CGContextRef bitmap_;
  CGAffineTransform originalTransform_ = CGAffineTransformIdentity;
  std::vector<std::pair<const UITouch*, CGPoint>> touchBeginPoints_;
  CGPoint lastTouchPos_{0, 0};
  bool colorPickingEnabled_ = false;
  std::shared_ptr<ColorSampleView> colorSampleView_;
  std::shared_ptr<UIColor> previousColor_;
  ColorPickBlock colorPickBlock_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
};

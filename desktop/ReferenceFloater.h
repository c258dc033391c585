#pragma once
// A picture from the photo library floating over the drawing desktop as a
// reference: the picture in a white frame, shown at a quarter of its pixel
// size on a phone and half on a tablet. When it opens, a palette of the
// picture's colours (17 asked for, every tenth pixel, white left out) is
// extracted on a background queue, sorted by rising hue and handed to the
// colour panels on the main queue, where the "Reference" row shows it.
//
//   auto floater = ReferenceFloater::make(image);   // starts the palette
//   desktopView->addSubview(floater);
//
// Built so far: the framed picture, its opening size, picking switched on
// and off by the colour-sample notifications, and the palette. Moving,
// scaling, turning and picking by touch come with the desktop's picture
// button. Main thread only (the palette's work excepted).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cg/cg_context.h"
#include "platform/uikit/UIImageView.h"

class UIColor;

class ReferenceFloater : public UIImageView {
 public:
  static constexpr int kPaletteColors = 17, kPaletteQuality = 10;
  static constexpr bool kPaletteIgnoresWhite = true;
  static constexpr int kFrameMargin = 20, kPaperMargin = 10;

  static std::shared_ptr<ReferenceFloater> make(const std::shared_ptr<UIImage>& image);
  explicit ReferenceFloater(const std::shared_ptr<UIImage>& image);
  ~ReferenceFloater() override;
  std::string className() const override { return "ReferenceFloater"; }

  // The framed picture: (w + 40) × (h + 40) pixels, premultiplied alpha
  // first, 32-bit little-endian.
  const CGContextRef& bitmap() const { return bitmap_; }
  // (0, 0, s × bitmap width, s × bitmap height), s = 0.5 on a tablet, else 0.25.
  CGRect nativeBounds() const;
  bool colorPickingEnabled() const { return colorPickingEnabled_; }

  // The palette of `image`, sorted by rising hue, given to the colour
  // panels on the main queue; the work runs on a global queue.
  static void extractPalette(const std::shared_ptr<UIImage>& image);
  // Colours in order of rising hue (equal hues in no particular order).
  static std::vector<std::shared_ptr<UIColor>> sortedByHue(std::vector<std::shared_ptr<UIColor>> colors);

 private:
  void observe();

  CGContextRef bitmap_;
  bool colorPickingEnabled_ = false;
};

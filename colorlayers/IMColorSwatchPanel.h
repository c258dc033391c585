#pragma once
// The floating strip of fixed colour swatches on the drawing screen: 12 on
// a tablet, else 6, each a ColorSwatchItem placed every 40 points (48-point
// items, so neighbours overlap by 8). It is a dock panel: dragged within 64
// points of the top or bottom of the desktop it turns horizontal, near the
// left or right edge vertical again, keeping the finger on the same swatch.
// Its orientation is kept with its position ("dock-orient-<name>", YES
// when horizontal) and restored before the position.
//
//   auto strip = IMColorSwatchPanel::make();
//   desktop->addSubview(strip);
//   strip->setName("colors");
//
// Main thread only.
#include <memory>
#include <string>

#include "panels/IMDockPanel.h"

class ColorSwatchItem;

class IMColorSwatchPanel : public IMDockPanel {
 public:
  static constexpr CGFloat kItemStep = 40, kItemSide = 48, kEdgeZone = 64;
  static constexpr CGFloat kBackgroundAlpha = 0.75;

  // Built, with its swatches, and docked at the right edge (code 5).
  static std::shared_ptr<IMColorSwatchPanel> make();
  IMColorSwatchPanel();
  // Stores the position and orientation (by name).
  ~IMColorSwatchPanel() override;
  std::string className() const override { return "IMColorSwatchPanel"; }

  // 12 on a tablet, else 6.
  static int swatchCount();
  // 40 × count + 8: the strip's length.
  static CGFloat stripLength();
  static std::string orientationKey(const std::string& name) { return "dock-orient-" + name; }

  bool isHorizontal() const { return bounds().size.width > bounds().size.height; }
  std::shared_ptr<ColorSwatchItem> item(int index) const;

  void layoutSubviews() override;
  bool didDragTo(CGPoint point) override;
  // Turn keeping the point (in the superview) over the same swatch.
  void switchToHorizontalOrientation(CGPoint point);
  void switchToVerticalOrientation(CGPoint point);
  void restorePosition() override;
  void savePosition() override;

 private:
  void build();
};

#pragma once
// A dock panel (named "debug-pen", so it comes back where it was left)
// that shows the levels of a greyscale mip chain one under the other, for
// looking at what a pen reads. Each byte v shows as the grey 255 − v, so
// full coverage is black; each level is scaled into a 256-point square.
// The last one made is the class's shared instance (held weakly).
//
//   auto pen = IMDebugPen::make();
//   pen->sizeToFit();                                  // 320 × 480
//   pen->setBytes(levels, 3, 64, 64);                  // 64², 32², 16² bytes
#include <cstdint>
#include <memory>
#include <vector>

#include "panels/IMDockPanel.h"

class UIScrollView;

class IMDebugPen : public IMDockPanel {
 public:
  static constexpr CGFloat kLevelSide = 256, kLevelGap = 5, kLevelStep = kLevelSide + kLevelGap;

  static std::shared_ptr<IMDebugPen> make();
  IMDebugPen();
  std::string className() const override { return "IMDebugPen"; }
  // The last made and still living panel, or null.
  static std::shared_ptr<IMDebugPen> shared();

  CGSize sizeThatFits(CGSize size) const override;
  void layoutSubviews() override;
  // Replaces the levels shown. Level i holds (width >> i) × (height >> i)
  // bytes (never below 1 × 1); a buffer too short for its level shows
  // nothing for it.
  void setBytes(const std::vector<std::vector<uint8_t>>& bytes, int levels, int width, int height);

  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }

 private:
  std::shared_ptr<UIScrollView> scrollView_;
};

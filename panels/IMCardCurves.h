#pragma once
// The curves strip of the brush parameter panels: one `CurvesPreview` per
// brush property with dynamics ("Flow", "Size", "Scatter", "Rotation",
// "Texture", "Movement", "Paint", "Carry", in the brush engine's target
// order) side by side in a horizontally scrolling row. "Texture" and
// "Movement" show only with `hasTexture`, "Paint" and "Carry" only with
// `hasMixing`; hidden previews leave no gap. Made in code, not from a
// layout; its natural size is 320 × 73.
//
//   auto strip = IMCardCurves::initWithFrame(CGRectMake(0, 0, 320, 73));
//   strip->setCurves(settings["curves"]["size"], br_curve_target_size);
//   strip->setUpdateBlock([strip] { save(strip->curvesForType(br_curve_target_size)); });
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "brushes/br_inputs.h"
#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIView.h"

class CurvesPreview;
class UIScrollView;

class IMCardCurves : public UIView {
 public:
  static constexpr CGFloat kWidth = 320, kHeight = 73;
  static constexpr CGFloat kGap = 5;

  // A strip with its eight previews (made through initWithFrame).
  static std::shared_ptr<IMCardCurves> initWithFrame(CGRect frame);
  explicit IMCardCurves(CGRect frame) : UIView(frame) {}
  std::string className() const override { return "IMCardCurves"; }
  CGSize intrinsicContentSize() const override { return {kWidth, kHeight}; }

  // The target's curves dictionary (nil until one is set or built).
  NSAny curvesForType(int target) const;
  // Loads the target's preview; nil stands for the null object.
  void setCurves(const NSAny& curves, int target);
  bool hasMixing() const { return hasMixing_; }
  void setHasMixing(bool has);
  bool hasTexture() const { return hasTexture_; }
  void setHasTexture(bool has);
  const std::function<void()>& updateBlock() const { return updateBlock_; }
  // Given to all eight previews; the owner then reads each target.
  void setUpdateBlock(std::function<void()> block);

  const std::array<std::shared_ptr<CurvesPreview>, br_curve_targets>& previews() const { return previews_; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  void layoutSubviews() override;

 private:
  void build();

  std::array<std::shared_ptr<CurvesPreview>, br_curve_targets> previews_;
  std::shared_ptr<UIScrollView> scrollView_;
  bool hasMixing_ = true;
  bool hasTexture_ = true;
  std::function<void()> updateBlock_;
};

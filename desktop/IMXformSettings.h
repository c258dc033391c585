/*
 * Holds the numbers and switches of one settings popover and reports edits through four callbacks.
 * The opener fills in the values with the setters, installs the blocks and then presents the
 * controller. Controls report to fieldChanged, and each block is typed to receive this object, so
 * a handler reads whatever values it needs through the getters. Nothing here knows about the
 * transform being edited, so converting units and flipping the sign of y are left to the opener.
 */
#pragma once
// The transform tool's settings popover: numeric fields for position
// (canvas pixels, y up), size (percent) and angle (degrees), and switches
// for tiling, snapping and the sampling filter. It keeps plain values
// only; every edit reaches the tool through the blocks its opener installs.
#include <functional>
#include <memory>

#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"

class UIControl;
class UISegmentedControl;
class UISwitch;

class IMXformSettings : public UIViewController, public UITextFieldDelegate {
 public:
  using Block = std::function<void(IMXformSettings& settings)>;
  static constexpr CGFloat kWidth = 200, kHeight = 365;

  static std::shared_ptr<IMXformSettings> make() { return std::make_shared<IMXformSettings>(); }
  std::string className() const override { return "IMXformSettings"; }

  // The setters only store: they run no block and touch no control, so the opener can prefill
  // values without setting off a change.
  float x() const { return x_; }
  void setX(float v) { x_ = v; }
  float y() const { return y_; }
  void setY(float v) { y_ = v; }
  float width() const { return width_; }
  void setWidth(float v) { width_ = v; }
  float height() const { return height_; }
  void setHeight(float v) { height_ = v; }
  float angle() const { return angle_; }
  void setAngle(float v) { angle_ = v; }
  bool tiled() const { return tiled_; }
  void setTiled(bool v) { tiled_ = v; }
  bool snap() const { return snap_; }
  void setSnap(bool v) { snap_ = v; }
  int32_t filter() const { return filter_; }
  void setFilter(int32_t v) { filter_ = v; }

  // A block that is never installed stays an empty std::function, and calling one of those throws.
  // Blocks live as long as this controller, so they should capture their target weakly.
  void setChangeBlock(Block block) { change_ = std::move(block); }
  void setTiledChangedBlock(Block block) { tiledChanged_ = std::move(block); }
  void setSnapChangedBlock(Block block) { snapChanged_ = std::move(block); }
  void setFilterChangedBlock(Block block) { filterChanged_ = std::move(block); }

  // The action of every control.
  void fieldChanged(UIControl& sender);
  bool textFieldShouldReturn(UITextField& field) override;
  void loadView() override;
  void viewDidLoad() override;

  const std::shared_ptr<UITextField>& xField() const { return xField_; }
  const std::shared_ptr<UITextField>& yField() const { return yField_; }
  const std::shared_ptr<UITextField>& widthField() const { return widthField_; }
  const std::shared_ptr<UITextField>& heightField() const { return heightField_; }
  const std::shared_ptr<UITextField>& angleField() const { return angleField_; }
  const std::shared_ptr<UISwitch>& tiledSwitch() const { return tiledSwitch_; }
  const std::shared_ptr<UISwitch>& snapSwitch() const { return snapSwitch_; }
  const std::shared_ptr<UISegmentedControl>& filterSegment() const { return filterSegment_; }

 private:
  float* valueFor(const UITextField& field);

  // These defaults describe no change at all: no offset, 100 percent, no turn. They are what
  // remains when the opener cannot split its transform into fields.
  float x_ = 0, y_ = 0, width_ = 100, height_ = 100, angle_ = 0;
  bool tiled_ = false, snap_ = true;
  int32_t filter_ = 1;
  Block change_, tiledChanged_, snapChanged_, filterChanged_;
  std::shared_ptr<UITextField> xField_, yField_, widthField_, heightField_, angleField_;
  std::shared_ptr<UISwitch> tiledSwitch_, snapSwitch_;
  std::shared_ptr<UISegmentedControl> filterSegment_;
};

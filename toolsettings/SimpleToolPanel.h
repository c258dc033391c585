#pragma once
// What the fixed panels of the simple tools share: a view built in code as
// a column of rows (caption, control, value label), an optional sample
// stroke on top, and controls that follow the settings object when its
// size or opacity changes elsewhere (the stylus buttons). The panel only
// edits the object; the tool's brush writes its file.
#include <memory>
#include <string>
#include <vector>

#include "toolsettings/BrushSettingsPanel.h"

class IMBrushPreview;
class UIControl;
class UILabel;
class UISlider;
class UISwitch;

class SimpleToolPanel : public BrushSettingsPanel {
 public:
  static constexpr CGFloat kWidth = 320;
  static constexpr CGFloat kRowHeight = 40;
  static constexpr CGFloat kPreviewHeight = 80;

  // A slider row: caption button, slider, value label button.
  struct SliderRow {
    std::shared_ptr<UIButton> caption;
    std::shared_ptr<UISlider> slider;
    std::shared_ptr<UIButton> value;
  };
  // A switch row: caption label, switch.
  struct SwitchRow {
    std::shared_ptr<UILabel> caption;
    std::shared_ptr<UISwitch> control;
  };

  SimpleToolPanel(std::shared_ptr<BrushSettingsBase> settings, bool withPreview);
  ~SimpleToolPanel() override;

  // The sample stroke (null for a panel without one).
  const std::shared_ptr<IMBrushPreview>& brushPreview() const { return brushPreview_; }
  // Writes every value label from the current values.
  virtual void updateLabels() {}
  // Sets every control from the current values.
  virtual void updateControls() {}
  // Redraws the sample stroke, if there is one.
  void redrawPreview();

  void loadView() override;
  void viewDidLoad() override;

 protected:
  // Builds the rows (in loadView), with the helpers below.
  virtual void buildRows() = 0;
  // A row of a caption button, a slider over min..max and a value label
  // button; the slider's value changes call `changed`.
  SliderRow addSliderRow(const std::string& caption, std::shared_ptr<UISlider> slider, float min, float max,
                         void (SimpleToolPanel::*changed)());
  // A row of a caption label and a switch calling `changed`.
  SwitchRow addSwitchRow(const std::string& caption, void (SimpleToolPanel::*changed)());
  // A full-width row for any control.
  void addRow(const std::shared_ptr<UIView>& control);
  // Sets the control's action to call `changed` on this panel while it lives.
  void connect(UIControl& control, void (SimpleToolPanel::*changed)());
  // The title of a value label, for both states it shows.
  static void setValueTitle(UIButton& label, const std::string& title);
  // A slider moves only when it does not show the value already.
  static void moveSlider(UISlider& slider, float value);
  // "%0.0f%%" of value x 100, and "%0.1f" of the value.
  static std::string percent(float value);
  static std::string tenths(float value);

 private:
  void observeSettings();

  bool withPreview_;
  CGFloat nextRowTop_ = 0;
  std::shared_ptr<IMBrushPreview> brushPreview_;
  std::shared_ptr<UIView> rows_;
};

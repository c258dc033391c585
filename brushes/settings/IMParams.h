#pragma once
// A pen's parameter panel: a view that builds one control per entry of a
// token list and edits the owner's values dictionary in place (both kept by
// reference). Controls are built on first layout; each control writes its
// key and then calls the update block.
//
//   auto params = std::make_shared<IMParams>(pen->getParameters(), pen->getValues());
//   params->setUpdateBlock([] { ... });
//   params->setFrame(CGRectMake(0, 0, 320, 600));
//   params->layoutIfNeeded();                     // the controls now exist
//   params->setValue(NSAny(0.5f), "hardness");    // what a control does
//
// Tokens: "IMParamsSectionBegin" title (string or NSNull), "IMParamsSectionEnd",
// "IMParamsSlider" / "IMParamsSliderExp" / "IMParamsSliderExpInv" label min max
// format key, "IMParamsSwitch" / "IMParamsSwitchLeft" label key,
// "IMParamsSegment" label titles values key, "IMParamsText" label key,
// "IMParamsFont" label key. A slider whose minimum is minus its maximum is
// zero-centred; the exponential kinds move the value along a power curve
// of the slider position (exponent 2, or 1/2 for the inverse kind). Main
// thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIView.h"

class UIControl;
class UILabel;

class IMParams : public UIView {
 public:
  IMParams(NSAny params, NSAny values);
  std::string className() const override { return "IMParams"; }

  const NSAny& params() const { return _params; }
  const NSAny& values() const { return _values; }
  void setUpdateBlock(std::function<void()> block) { _update = std::move(block); }

  // Writes one value as a control does and runs the update block.
  void setValue(NSAny value, std::string_view key);
  // The variable names the token list declares, in order.
  std::vector<std::string> keys() const;

  // One row of the panel: a section title, or a control with its label and,
  // for sliders, the label showing the formatted value.
  struct Row {
    std::string token;  // "IMParamsSectionBegin" for a title
    std::string key;
    std::shared_ptr<UILabel> label;
    std::shared_ptr<UIControl> control;
    std::shared_ptr<UILabel> valueLabel;
    float min = 0, max = 1, exponent = 1;
    bool zeroCentred = false;
    std::string format;
    NSAny items;  // segment values
  };
  const std::vector<Row>& rows() const { return _rows; }
  // The row of a key, or nullptr (before the first layout too).
  const Row* rowForKey(std::string_view key) const;
  // Brings every control in line with the values (after a preset changed them).
  void syncControls();
  // The value text of a slider row: its format with the value (a "%%" format
  // shows the value as a percentage).
  static std::string formatValue(const std::string& format, float value);

  void layoutSubviews() override;

 private:
  void buildControls();
  void addRow(Row row);
  void wire(Row& row);
  void syncRow(Row& row);

  NSAny _params;
  NSAny _values;
  std::function<void()> _update;
  std::vector<Row> _rows;
  bool _built = false;
};

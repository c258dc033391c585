#pragma once
// A parameter panel's model: the token list that describes its controls
// and the values dictionary they edit, kept by reference so that the panel
// changes the owner's live values in place. The panel view (subsystem of
// the tool settings) builds its controls from these on first layout; each
// control writes its key and then calls the update block.
//
//   auto params = std::make_shared<IMParams>(pen->getParameters(), pen->getValues());
//   params->setUpdateBlock([] { ... });
//   params->setValue(NSAny(0.5f), "hardness");   // what a control does
//
// Tokens: "IMParamsSectionBegin" title, "IMParamsSectionEnd", "IMParamsSlider" /
// "IMParamsSliderExp" / "IMParamsSliderExpInv" label min max format key,
// "IMParamsSwitch" / "IMParamsSwitchLeft" label key, "IMParamsSegment" label
// titles values key, "IMParamsText" label key, "IMParamsFont" label key.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ns_any.h"

class IMParams {
 public:
  IMParams(NSAny params, NSAny values) : _params(std::move(params)), _values(std::move(values)) {}

  const NSAny& params() const { return _params; }
  const NSAny& values() const { return _values; }
  void setUpdateBlock(std::function<void()> block) { _update = std::move(block); }

  // Writes one value as a control does and runs the update block.
  void setValue(NSAny value, std::string_view key);
  // The variable names the token list declares, in order.
  std::vector<std::string> keys() const;

 private:
  NSAny _params;
  NSAny _values;
  std::function<void()> _update;
};

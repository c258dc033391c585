#include "brushes/settings/IMParams.h"

#include <cstring>

namespace {

// Operands after each token, the last one being the key (0: no key).
struct TokenShape {
  const char* token;
  int operands;
  bool keyed;
};

constexpr TokenShape kShapes[] = {
    {"IMParamsSectionBegin", 1, false}, {"IMParamsSectionEnd", 0, false}, {"IMParamsSlider", 5, true},
    {"IMParamsSliderExp", 5, true},     {"IMParamsSliderExpInv", 5, true}, {"IMParamsSwitch", 2, true},
    {"IMParamsSwitchLeft", 2, true},    {"IMParamsSegment", 4, true},      {"IMParamsText", 2, true},
    {"IMParamsFont", 2, true},
};

}  // namespace

void IMParams::setValue(NSAny value, std::string_view key) {
  _values.setObject(std::move(value), key);
  if (_update) _update();
}

std::vector<std::string> IMParams::keys() const {
  std::vector<std::string> keys;
  const NSAnyArray& items = _params.arrayItems();
  for (size_t i = 0; i < items.size();) {
    const std::string token = items[i].string();
    const TokenShape* shape = nullptr;
    for (const TokenShape& s : kShapes)
      if (token == s.token) shape = &s;
    if (!shape) {
      ++i;  // an unknown token: skip it alone
      continue;
    }
    if (shape->keyed && i + size_t(shape->operands) < items.size()) keys.push_back(items[i + shape->operands].string());
    i += size_t(shape->operands) + 1;
  }
  return keys;
}

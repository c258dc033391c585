#include "brushes/settings/IMParams.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"

namespace {

// Operands after each token, the last one being the key when keyed.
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

const TokenShape* shape_of(const std::string& token) {
  for (const TokenShape& s : kShapes)
    if (token == s.token) return &s;
  return nullptr;
}

constexpr CGFloat kRowHeight = 44, kTitleHeight = 28, kMargin = 12;

std::shared_ptr<UILabel> label_with(const std::string& text) {
  auto label = UILabel::make();
  label->setText(text);
  return label;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

IMParams::IMParams(NSAny params, NSAny values) : _params(std::move(params)), _values(std::move(values)) {}

void IMParams::setValue(NSAny value, std::string_view key) {
  _values.setObject(std::move(value), key);
  if (_update) _update();
}

std::vector<std::string> IMParams::keys() const {
  std::vector<std::string> keys;
  const NSAnyArray& items = _params.arrayItems();
  for (size_t i = 0; i < items.size();) {
    const TokenShape* shape = shape_of(items[i].string());
    if (!shape) {
      ++i;  // an unknown token: skip it alone
      continue;
    }
    if (shape->keyed && i + size_t(shape->operands) < items.size()) keys.push_back(items[i + shape->operands].string());
    i += size_t(shape->operands) + 1;
  }
  return keys;
}

const IMParams::Row* IMParams::rowForKey(std::string_view key) const {
  for (const Row& row : _rows)
    if (!row.key.empty() && row.key == key) return &row;
  return nullptr;
}

std::string IMParams::formatValue(const std::string& format, float value) {
  // One float conversion at most; every other '%' is literal. The formats
  // come from the pens' token lists, so they are never handed to printf.
  const bool percent = format.find("%%") != std::string::npos;
  std::string out;
  bool converted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    int precision = -1;
    while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '.')) {
      if (format[j] == '.') precision = 0;
      else if (precision >= 0) precision = precision * 10 + (format[j] - '0');
      ++j;
    }
    if (!converted && j < format.size() && format[j] == 'f') {
      char text[64];
      std::snprintf(text, sizeof text, "%.*f", std::clamp(precision < 0 ? 6 : precision, 0, 9),
                    double(percent ? value * 100 : value));
      out += text;
      converted = true;
      i = j;
    } else {
      out += '%';  // a lone '%'
    }
  }
  return out;
}

void IMParams::buildControls() {
  const NSAnyArray& items = _params.arrayItems();
  for (size_t i = 0; i < items.size();) {
    const std::string token = items[i].string();
    const TokenShape* shape = shape_of(token);
    if (!shape) {
      ++i;  // an unknown token: skip it alone
      continue;
    }
    if (i + size_t(shape->operands) >= items.size()) break;  // operands cut short
    const NSAny* op = &items[i + 1];
    Row row;
    row.token = token;
    if (token == "IMParamsSectionBegin") {
      row.label = label_with(op[0].isString() ? op[0].string() : "");
    } else if (starts_with(token, "IMParamsSlider")) {
      row.label = label_with(op[0].string());
      row.min = op[1].floatValue();
      row.max = op[2].floatValue();
      row.format = op[3].string();
      row.key = op[4].string();
      row.zeroCentred = row.min == -row.max && row.max != 0;
      row.exponent = token == "IMParamsSliderExp" ? 2.0f : token == "IMParamsSliderExpInv" ? 0.5f : 1.0f;
      auto slider = UISlider::make();
      if (row.exponent == 1) {
        slider->setMinimumValue(row.min);
        slider->setMaximumValue(row.max);
      }
      row.control = slider;
      row.valueLabel = label_with("");
    } else if (starts_with(token, "IMParamsSwitch")) {
      row.label = label_with(op[0].string());
      row.key = op[1].string();
      row.control = UISwitch::make();
    } else if (token == "IMParamsSegment") {
      row.label = label_with(op[0].string());
      std::vector<std::string> titles;
      for (const NSAny& t : op[1].arrayItems()) titles.push_back(t.string());
      row.items = op[2];
      row.key = op[3].string();
      row.control = std::make_shared<UISegmentedControl>(titles);
    } else if (token == "IMParamsText") {
      row.label = label_with(op[0].string());
      row.key = op[1].string();
      row.control = UITextField::make();
    } else if (token == "IMParamsFont") {
      row.label = label_with(op[0].string());
      row.key = op[1].string();
      row.control = UIButton::buttonWithType(UIButtonTypeSystem);
    }
    if (row.label) addRow(std::move(row));
    i += size_t(shape->operands) + 1;
  }
  for (Row& row : _rows) wire(row);
  syncControls();
}

void IMParams::addRow(Row row) {
  addSubview(row.label);
  if (row.control) addSubview(row.control);
  if (row.valueLabel) addSubview(row.valueLabel);
  _rows.push_back(std::move(row));
}

void IMParams::wire(Row& row) {
  if (!row.control) return;
  const std::string key = row.key;
  const size_t index = size_t(&row - _rows.data());
  if (auto slider = std::dynamic_pointer_cast<UISlider>(row.control)) {
    slider->addTarget(nullptr, [this, index](UIControl& c, const auto&) {
      Row& r = _rows[index];
      float v = static_cast<UISlider&>(c).value();
      if (r.exponent != 1) v = r.min + (r.max - r.min) * std::pow(std::clamp(v, 0.0f, 1.0f), r.exponent);
      setValue(NSAny(v), r.key);
      r.valueLabel->setText(formatValue(r.format, v));
    }, UIControlEventValueChanged);
  } else if (std::dynamic_pointer_cast<UISwitch>(row.control)) {
    row.control->addTarget(nullptr, [this, key](UIControl& c, const auto&) {
      setValue(NSAny(static_cast<UISwitch&>(c).isOn()), key);
    }, UIControlEventValueChanged);
  } else if (std::dynamic_pointer_cast<UISegmentedControl>(row.control)) {
    row.control->addTarget(nullptr, [this, index](UIControl& c, const auto&) {
      const Row& r = _rows[index];
      const long selected = static_cast<UISegmentedControl&>(c).selectedSegmentIndex();
      const NSAnyArray& values = r.items.arrayItems();
      if (selected >= 0 && size_t(selected) < values.size()) setValue(values[size_t(selected)], r.key);
    }, UIControlEventValueChanged);
  } else if (std::dynamic_pointer_cast<UITextField>(row.control)) {
    row.control->addTarget(nullptr, [this, key](UIControl& c, const auto&) {
      setValue(NSAny(static_cast<UITextField&>(c).text()), key);
    }, UIControlEventEditingChanged);
  }
  // The font button's picker belongs to the settings screen; it stores its
  // choice through setValue like every other control.
}

void IMParams::syncRow(Row& row) {
  const NSAny& v = _values[row.key];
  if (auto slider = std::dynamic_pointer_cast<UISlider>(row.control)) {
    const float value = v.floatValue();
    float position = value;
    if (row.exponent != 1 && row.max != row.min)
      position = std::pow(std::clamp((value - row.min) / (row.max - row.min), 0.0f, 1.0f), 1 / row.exponent);
    slider->setValue(position);
    row.valueLabel->setText(formatValue(row.format, value));
  } else if (auto sw = std::dynamic_pointer_cast<UISwitch>(row.control)) {
    sw->setOn(v.boolValue());
  } else if (auto seg = std::dynamic_pointer_cast<UISegmentedControl>(row.control)) {
    const NSAnyArray& values = row.items.arrayItems();
    long selected = -1;
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i] == v) selected = long(i);
    seg->setSelectedSegmentIndex(selected);
  } else if (auto field = std::dynamic_pointer_cast<UITextField>(row.control)) {
    field->setText(v.isString() ? v.string() : "");
  } else if (auto button = std::dynamic_pointer_cast<UIButton>(row.control)) {
    button->setTitle(v.isString() ? v.string() : "", UIControlStateNormal);
  }
}

void IMParams::syncControls() {
  for (Row& row : _rows)
    if (row.control) syncRow(row);
}

void IMParams::layoutSubviews() {
  UIView::layoutSubviews();
  if (!_built) {
    _built = true;
    buildControls();
  }
  const CGFloat width = bounds().size.width - 2 * kMargin;
  CGFloat y = 0;
  for (Row& row : _rows) {
    if (!row.control) {
      row.label->setFrame(CGRectMake(kMargin, y, width, kTitleHeight));
      y += kTitleHeight;
      continue;
    }
    const bool left = row.token == "IMParamsSwitchLeft";
    const CGFloat labelWidth = std::floor(width * 0.4);
    const CGFloat controlX = kMargin + (left ? 0 : labelWidth);
    const CGFloat valueWidth = row.valueLabel ? 56 : 0;
    row.label->setFrame(CGRectMake(left ? kMargin + 64 : kMargin, y, labelWidth, kRowHeight));
    row.control->setFrame(CGRectMake(controlX, y + 6, left ? 52 : width - labelWidth - valueWidth, kRowHeight - 12));
    if (row.valueLabel) row.valueLabel->setFrame(CGRectMake(kMargin + width - valueWidth, y, valueWidth, kRowHeight));
    y += kRowHeight;
  }
}

#include "util/control_helpers.h"


bool control_is_on(const std::shared_ptr<UISwitch>& sw) { return sw && sw->isOn(); }
void control_set_on(const std::shared_ptr<UISwitch>& sw, bool on) {
  if (sw) sw->setOn(on);
}
float control_get_value(const std::shared_ptr<UISlider>& slider) { return slider ? slider->value() : 0; }
void control_set_value(const std::shared_ptr<UISlider>& slider, float value) {
  if (slider && slider->value() != value) slider->setValue(value);
}
std::string control_get_text(const std::shared_ptr<UILabel>& label) { return label ? label->text() : std::string(); }
void control_set_text(const std::shared_ptr<UILabel>& label, const std::string& text) {
  if (label) label->setText(text);
}
void control_set_title(const std::shared_ptr<UIButton>& button, const std::string& title) {
  if (!button) return;
  button->setTitle(title, UIControlStateNormal);
  button->setTitle(title, UIControlStateHighlighted);
}
std::string control_get_text(const std::shared_ptr<UITextField>& field) { return field ? field->text() : std::string(); }
void control_set_text(const std::shared_ptr<UITextField>& field, const std::string& text) {
  if (field) field->setText(text);
}
long control_get_selected_index(const std::shared_ptr<UISegmentedControl>& control) {
  return control ? control->selectedSegmentIndex() : UISegmentedControlNoSegment;
}
void control_set_selected_index(const std::shared_ptr<UISegmentedControl>& control, long index) {
  if (control) control->setSelectedSegmentIndex(index);
}

#pragma once
// One-line getters and setters for standard controls (screen and window
// sizes are in util/screen.h).
#include <memory>
#include <string>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"

bool control_is_on(const std::shared_ptr<UISwitch>& sw);
void control_set_on(const std::shared_ptr<UISwitch>& sw, bool on);
float control_get_value(const std::shared_ptr<UISlider>& slider);
// Sets the value only when it differs from the current one.
void control_set_value(const std::shared_ptr<UISlider>& slider, float value);
std::string control_get_text(const std::shared_ptr<UILabel>& label);
void control_set_text(const std::shared_ptr<UILabel>& label, const std::string& text);
std::string control_get_text(const std::shared_ptr<UITextField>& field);
void control_set_text(const std::shared_ptr<UITextField>& field, const std::string& text);
long control_get_selected_index(const std::shared_ptr<UISegmentedControl>& control);
void control_set_selected_index(const std::shared_ptr<UISegmentedControl>& control, long index);
// The title for the normal and the highlighted state.
void control_set_title(const std::shared_ptr<UIButton>& button, const std::string& title);

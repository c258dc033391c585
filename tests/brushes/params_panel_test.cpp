// The pens' parameter panel: controls built from a token list on first
// layout, each writing its key into the live values and telling the owner.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "brushes/pens/PenBristlesLegacy.h"
#include "brushes/pens/PenMagnetic.h"
#include "brushes/pens/pen_table.h"
#include "brushes/settings/IMParams.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"

namespace {

NSAny tokens() {
  return NSAny::array({"IMParamsSectionBegin", "Shape",
                       "IMParamsSlider", "Spacing", 0, 10, "%0.0f%%", "spacing",
                       "IMParamsSliderExp", "Rate", 0, 0.1, "%0.1f%%", "rate",
                       "IMParamsSlider", "Tilt", -2, 2, "%0.1f", "tilt",
                       "IMParamsSwitchLeft", "Dry", "dry",
                       "IMParamsSegment", "Mode", NSAny::array({"Line", "Tube"}), NSAny::array({0, 1}), "mode",
                       "IMParamsSectionEnd",
                       "IMParamsSectionBegin", NSAny::null(),
                       "IMParamsText", "Text", "text",
                       "IMParamsFont", "Font", "font",
                       "IMParamsSectionEnd"});
}

class ParamsPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    values = NSAny::dictionary({{"spacing", 0.5f}, {"rate", 0.025f}, {"tilt", 0.0f}, {"dry", true},
                                {"mode", 1}, {"text", "Ink"}, {"font", "Helvetica"}});
    panel = std::make_shared<IMParams>(tokens(), values);
    panel->setUpdateBlock([this] { ++updates; });
    panel->setFrame(CGRectMake(0, 0, 320, 400));
  }
  template <class T>
  std::shared_ptr<T> control(const char* key) {
    const IMParams::Row* row = panel->rowForKey(key);
    return row ? std::dynamic_pointer_cast<T>(row->control) : nullptr;
  }
  NSAny values;
  std::shared_ptr<IMParams> panel;
  int updates = 0;
};

TEST_F(ParamsPanel, ControlsAppearOnFirstLayoutShowingTheValues) {
  EXPECT_TRUE(panel->rows().empty());
  panel->layoutIfNeeded();
  ASSERT_EQ(panel->rows().size(), 9u);  // two titles, seven controls
  EXPECT_EQ(panel->keys(), (std::vector<std::string>{"spacing", "rate", "tilt", "dry", "mode", "text", "font"}));
  EXPECT_FLOAT_EQ(control<UISlider>("spacing")->value(), 0.5f);
  EXPECT_NEAR(control<UISlider>("rate")->value(), 0.5f, 1e-5);  // √(0.025 / 0.1)
  EXPECT_TRUE(panel->rowForKey("tilt")->zeroCentred);
  EXPECT_TRUE(control<UISwitch>("dry")->isOn());
  EXPECT_EQ(control<UISegmentedControl>("mode")->selectedSegmentIndex(), 1);
  EXPECT_EQ(control<UITextField>("text")->text(), "Ink");
  EXPECT_EQ(panel->rowForKey("spacing")->valueLabel->text(), "50%");
  // Every row lies inside the panel, one under another.
  CGFloat bottom = 0;
  for (const IMParams::Row& row : panel->rows()) {
    EXPECT_GE(row.label->frame().origin.y, bottom - 1e-6);
    bottom = row.label->frame().origin.y + row.label->frame().size.height;
  }
  EXPECT_LE(bottom, 400);
  EXPECT_EQ(updates, 0);
}

TEST_F(ParamsPanel, EachControlWritesItsKeyAndTellsTheOwner) {
  panel->layoutIfNeeded();
  auto rate = control<UISlider>("rate");
  rate->setValue(1);
  rate->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_NEAR(values["rate"].floatValue(), 0.1f, 1e-6);  // the live dictionary
  auto dry = control<UISwitch>("dry");
  dry->setOn(false);
  dry->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_FALSE(values["dry"].boolValue());
  auto mode = control<UISegmentedControl>("mode");
  mode->setSelectedSegmentIndex(0);
  mode->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(values["mode"].intValue(), 0);
  auto text = control<UITextField>("text");
  text->setText("Hello");
  text->sendActionsForControlEvents(UIControlEventEditingChanged);
  EXPECT_EQ(values["text"].string(), "Hello");
  EXPECT_EQ(updates, 4);
  // A preset writes the dictionary; syncing brings the controls along.
  values.setObject(7.0f, "spacing");
  panel->syncControls();
  EXPECT_FLOAT_EQ(control<UISlider>("spacing")->value(), 7);
}

TEST_F(ParamsPanel, FormatsShowValuesSafely) {
  const struct {
    const char* format;
    float value;
    const char* text;
  } cases[] = {{"%0.0f%%", 0.6f, "60%"}, {"%0.1f%%", 0.013f, "1.3%"}, {"%0.0f%", 4, "4%"},
               {"%0.1f", 2.5f, "2.5"}, {"%s%n%0.2f", 1, "%s%n1.00"}, {"", 3, ""}};
  for (const auto& c : cases) EXPECT_EQ(IMParams::formatValue(c.format, c.value), c.text) << c.format;
}

TEST_F(ParamsPanel, ShortOrUnknownTokensAreSkipped) {
  auto broken = std::make_shared<IMParams>(
      NSAny::array({"IMParamsBogus", "IMParamsSwitch", "On", "on", "IMParamsSlider", "Cut", 0}), NSAny::dictionary());
  broken->setFrame(CGRectMake(0, 0, 200, 200));
  broken->layoutIfNeeded();
  ASSERT_EQ(broken->rows().size(), 1u);
  EXPECT_EQ(broken->rows()[0].key, "on");
}

TEST_F(ParamsPanel, EveryPenPanelBuilds) {
  // Every control of every pen (the magnetic pen too) gets a row, and the
  // pen holds a value for its key.
  std::vector<std::shared_ptr<Pen>> pens;
  for (int64_t i = 0; i < PenAlgorithmCount; ++i) pens.push_back(pen_create(i));
  pens.push_back(std::make_shared<PenMagnetic>());
  for (size_t i = 0; i < pens.size(); ++i) {
    auto params = std::make_shared<IMParams>(pens[i]->getParameters(), pens[i]->getValues());
    params->setFrame(CGRectMake(0, 0, 320, 1600));
    params->layoutIfNeeded();
    EXPECT_FALSE(params->keys().empty()) << i;
    for (const std::string& key : params->keys()) {
      EXPECT_NE(params->rowForKey(key), nullptr) << i << " " << key;
      EXPECT_FALSE(pens[i]->getValues()[key].isNil()) << i << " " << key;
    }
  }
  EXPECT_EQ(std::make_shared<IMParams>(PenBristlesLegacy().getParameters(), NSAny::dictionary())->keys().size(), 18u);
}

}  // namespace

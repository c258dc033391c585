// The simple tools' panels over their settings objects: the panel the tool
// gets, captions and value labels from the current values, controls that
// edit the object, and controls that follow size and opacity changed
// elsewhere (the stylus buttons).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "brushes/settings/BrushBlurSettings.h"
#include "brushes/settings/BrushFillSettings.h"
#include "brushes/settings/BrushPixelsSettings.h"
#include "brushes/settings/BrushSketchySettings.h"
#include "brushes/settings/BrushSmoothSettings.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"
#include "tests/toolsettings/tool_panel_fixture.h"
#include "panels/IMSuperSlider.h"
#include "toolsettings/BrushBlurSettingsPanel.h"
#include "toolsettings/BrushFillSettingsPanel.h"
#include "toolsettings/BrushPixelsSettingsPanel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "toolsettings/SmoothingSettingsPanel.h"

namespace {

// Drives each panel from both sides: a control is moved and the settings object is read, or the
// settings are changed and the controls are read. Each test gets a panel from panelFor, reaches
// the settings through the panel's own accessor, and checks captions and value labels on the way.
// Moving a control takes two calls in order, first setting its value, then sending
// UIControlEventValueChanged, and the panel's reaction is read after the second.
class SimplePanelsTest : public ToolSettingsPanelTest {
 protected:
  template <class Panel, class Settings>
  std::shared_ptr<Panel> panelFor() {
    // The base class name has to be spelled out, because this template hides the inherited
    // panelFor and an unqualified call would find only the version without parameters.
    return ToolSettingsPanelTest::panelFor<Panel, Settings>(true);
  }
  // Returns the caption for the normal state after checking that the highlighted state shows the
  // same text, so a label refreshed for one state only is reported. EXPECT_EQ does not stop the
  // helper, so the normal title comes back even on a mismatch. The button must not be null.
  static std::string title(const std::shared_ptr<UIButton>& b) {
    EXPECT_EQ(b->titleForState(UIControlStateNormal), b->titleForState(UIControlStateHighlighted));
    return b->titleForState(UIControlStateNormal);
  }
};

TEST_F(SimplePanelsTest, ANewSmoothPanelShowsItsDefaults) {
  auto panel = panelFor<SmoothingSettingsPanel, BrushSmoothSettings>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->className(), "BrushSmoothSettings");
  // Sizes are written with one decimal and fractions as whole percents, so the defaults of size 1,
  // opacity 1 and fall off 0 read 1.0, 100% and 0%.
  EXPECT_EQ(title(panel->sizeRow().value), "1.0");
  EXPECT_EQ(title(panel->opacityRow().value), "100%");
  EXPECT_EQ(title(panel->fallOffRow().value), "0%");
  EXPECT_EQ(panel->fallOffRow().caption->titleForState(UIControlStateNormal), "Fall off");
  EXPECT_EQ(panel->interStrokeRow().caption->text(), "Smooth across strokes");
  EXPECT_EQ(panel->sizeRow().slider->minimumValue(), 0.5f);
  EXPECT_EQ(panel->sizeRow().slider->maximumValue(), 4.0f);
  EXPECT_FALSE(panel->interStrokeRow().control->isOn());
  EXPECT_TRUE(panel->brushPreview());
}

// The panel class is the one used for the smooth tool, now over the sketchy settings. The slider's
// range comes from the settings object: the maximum is 8 here and 4 there, which leaves room for
// the 6.5 set below.
TEST_F(SimplePanelsTest, SmoothingControlsEditTheSettings) {
  auto panel = panelFor<SmoothingSettingsPanel, BrushSketchySettings>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->className(), "BrushSketchySettings");
  EXPECT_EQ(panel->sizeRow().slider->maximumValue(), 8.0f);
  auto settings = panel->smoothing();
  struct Move {
    const SimpleToolPanel::SliderRow& row;
    float value;
    const char* label;
  };
  for (const Move& m : {Move{panel->sizeRow(), 6.5f, "6.5"}, Move{panel->opacityRow(), 0.25f, "25%"},
                        Move{panel->fallOffRow(), 0.6f, "60%"}}) {
    m.row.slider->setValue(m.value);
    m.row.slider->sendActionsForControlEvents(UIControlEventValueChanged);
    // The label is read straight after the action with no run loop turn between, so the panel has
    // to rewrite it while handling the event.
    EXPECT_EQ(title(m.row.value), m.label);
  }
  // Exact float comparison is deliberate: the slider's value must arrive unrounded, not be rebuilt
  // from the text of the label.
  EXPECT_EQ(settings->size(), 6.5f);
  EXPECT_EQ(settings->opacity(), 0.25f);
  EXPECT_EQ(settings->fallOff(), 0.6f);
  panel->interStrokeRow().control->setOn(true);
  panel->interStrokeRow().control->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_TRUE(settings->interStroke());
}

TEST_F(SimplePanelsTest, ControlsFollowTheStylusButtons) {
  auto panel = panelFor<SmoothingSettingsPanel, BrushSmoothSettings>();
  ASSERT_TRUE(panel);
  panel->smoothing()->onStylusSizeIncrease();  // one step of 1 below size 15
  panel->smoothing()->onStylusOpacityDecrease();
  // Drained before the controls are read, so that an update queued by the stylus calls has run.
  // The size starts at 1, and one step of 1 puts the slider at 2.
  im_run_loop_drain();
  EXPECT_EQ(panel->sizeRow().slider->value(), 2.0f);
  EXPECT_EQ(title(panel->sizeRow().value), "2.0");
  EXPECT_EQ(panel->opacityRow().slider->value(), panel->smoothing()->opacity());
  // The size of an opacity step is not fixed here. The slider has to agree with the settings, and
  // the label only has to have left 100%.
  EXPECT_NE(title(panel->opacityRow().value), "100%");
}

// Counts the calls a blur brush gets when its settings are applied, so a test can tell one
// notification from several.
struct ApplyCounter : BrushBlurSettingsDelegate {
  void onSettingsApply() override { ++applied; }
  int applied = 0;
};

TEST_F(SimplePanelsTest, FillPanelHasNoSizeAndNoPreview) {
  auto panel = panelFor<BrushFillSettingsPanel, BrushFillSettings>();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->brushPreview());
  // The fill tool has no size control, so the panel's size label stays null. Code that works on
  // panels in general has to allow for that.
  EXPECT_FALSE(panel->sizeTextLabel());
  EXPECT_EQ(title(panel->opacityRow().value), "100%");
  EXPECT_EQ(title(panel->thresholdRow().value), "75%");
  EXPECT_EQ(panel->thresholdRow().caption->titleForState(UIControlStateNormal), "Threshold");
  EXPECT_EQ(panel->allLayersRow().caption->text(), "Consider all layers");
  EXPECT_TRUE(panel->allLayersRow().control->isOn());
  panel->thresholdRow().slider->setValue(0.3f);
  panel->thresholdRow().slider->sendActionsForControlEvents(UIControlEventValueChanged);
  // The switch starts on, so turning it off is the change that shows the action reached the
  // settings.
  panel->allLayersRow().control->setOn(false);
  panel->allLayersRow().control->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(panel->fill()->threshold(), 0.3f);
  EXPECT_EQ(title(panel->thresholdRow().value), "30%");
  EXPECT_FALSE(panel->fill()->allLayers());
}

TEST_F(SimplePanelsTest, BlurSizeSliderTellsTheBrushOfTheNewSize) {
  auto panel = panelFor<BrushBlurSettingsPanel, BrushBlurSettings>();
  ASSERT_TRUE(panel);
  auto brush = std::make_shared<ApplyCounter>();
  // The counter is attached after the panel is built, so whatever building the panel does to the
  // settings is not counted.
  panel->blur()->setDelegate(brush);
  // The row hands out its slider under a more general type. The cast checks that the blur panel
  // really uses an IMSuperSlider and gives access to exponent().
  auto size = std::dynamic_pointer_cast<IMSuperSlider>(panel->sizeRow().slider);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->exponent(), 2.2);
  EXPECT_EQ(size->maximumValue(), 1024.0f);
  EXPECT_EQ(size->value(), 50.0f);  // the plain value, not the exponent mapping
  EXPECT_TRUE(std::dynamic_pointer_cast<IMSuperSlider>(panel->strengthRow().slider));
  EXPECT_EQ(title(panel->sizeRow().value), "50.0");
  EXPECT_EQ(title(panel->strengthRow().value), "25%");
  EXPECT_EQ(panel->motionRow().caption->text(), "Motion");
  size->setValue(300);
  size->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(panel->blur()->size(), 300.0f);
  // One slider event gives exactly one apply. If refreshing the row set the size a second time,
  // the count would be 2.
  EXPECT_EQ(brush->applied, 1);
  EXPECT_EQ(title(panel->sizeRow().value), "300.0");
  panel->motionRow().control->setOn(true);
  panel->motionRow().control->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_TRUE(panel->blur()->motion());
}

TEST_F(SimplePanelsTest, PixelSizeSegmentsAndCustomSizes) {
  struct Case {
    float size;
    long segment;
  };
  // The eight powers of two from 1 to 128 have segments 0 to 7, the index being the exponent: 8 is
  // 2 to the power 3, so segment 3. Any other size tried here gets segment 8, whether it lies
  // between two powers (3, 12.5) or above the last one (256).
  for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{4, 2}, Case{8, 3}, Case{16, 4}, Case{32, 5}, Case{64, 6},
                        Case{128, 7}, Case{3, 8}, Case{12.5f, 8}, Case{256, 8}})
    EXPECT_EQ(BrushPixelsSettingsPanel::segmentForSize(c.size), c.segment) << c.size;
  struct Text {
    const char* text;
    std::optional<float> size;
  };
  // The leading number is taken and clamped to 1 to 4096, with blanks before it and letters after
  // it ignored, so " 7px" gives 7. Text without a number gives no size, and so does 0. A negative
  // number is not refused in that way: -5 is raised to 1.
  for (const Text& t : {Text{"abc", std::nullopt}, Text{"0", std::nullopt}, Text{"", std::nullopt},
                        Text{"-5", 1.0f}, Text{"5000", 4096.0f}, Text{"12.5", 12.5f}, Text{" 7px", 7.0f}})
    EXPECT_EQ(BrushPixelsSettingsPanel::customSize(t.text), t.size) << t.text;

  auto panel = panelFor<BrushPixelsSettingsPanel, BrushPixelsSettings>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->sizeSegments()->numberOfSegments(), 9u);
  EXPECT_EQ(panel->sizeSegments()->selectedSegmentIndex(), 2);  // size 4
  // Segment 5 stands for 2 to the power 5, so the settings must read 32.
  panel->sizeSegments()->setSelectedSegmentIndex(5);
  panel->sizeSegments()->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(panel->pixels()->size(), 32.0f);
  // 3 is not a power of two, so the selection moves to segment 8. No control event is sent; the
  // change in the settings alone moves it.
  panel->pixels()->setSize(3);  // from elsewhere: the control follows
  EXPECT_EQ(panel->sizeSegments()->selectedSegmentIndex(), 8);
}

TEST_F(SimplePanelsTest, PixelShapeSetsTheThreeDRow) {
  auto panel = panelFor<BrushPixelsSettingsPanel, BrushPixelsSettings>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->shapeLabel()->titleForState(UIControlStateNormal), "Shape");
  EXPECT_EQ(title(panel->insetRow().value), "0%");
  struct Case {
    long index;
    int shape;
    bool threeD;
  };
  // The order matters. Of these shapes only 0 enables the 3D row, so the row is seen disabled,
  // enabled and disabled again. The last case clears the selection with -1, and the shape must
  // stay at the 4 set by the case before it.
  for (const Case& c : {Case{2, 2, false}, Case{0, 0, true}, Case{4, 4, false}, Case{-1, 4, false}}) {
    panel->shapeSegments()->setSelectedSegmentIndex(c.index);
    panel->shapeSegments()->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(panel->pixels()->shape(), c.shape) << c.index;
    EXPECT_EQ(panel->threedRow().slider->isEnabled(), c.threeD) << c.index;
    // The slider, its value label and the left caption are switched together; a row with only some
    // of them enabled fails here.
    EXPECT_EQ(panel->threedRow().value->isEnabled(), c.threeD) << c.index;
    EXPECT_EQ(panel->threedLabelLeft()->isEnabled(), c.threeD) << c.index;
  }
  panel->pressureInsetRow().control->setOn(true);
  panel->pressureInsetRow().control->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_TRUE(panel->pixels()->pressureInset());
}

}  // namespace

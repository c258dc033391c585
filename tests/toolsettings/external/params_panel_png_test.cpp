// A parameter panel as a person sees it on a phone: a five-tab list shaped
// like the stamp brush's, with every kind of control, drawn after a tab
// change, after a switch hid rows and with an enum popover open; PIL opens
// every picture. And the kinds the controls store, read back by Python
// from the values written as JSON.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panels/IMButton.h"
#include "panels/IMIconStrip.h"
#include "panels/IMSlider.h"
#include "panels/IMSliderGroup.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_json.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "tests/toolsettings/external/dark_theme_fixture.h"
#include "toolsettings/IMParams.h"
#include "util/UIColorAdditions.h"
#include "toolsettings/IMParamsEnumTableViewController.h"

namespace {

using namespace inkmoor_test;

// The panel's description is one flat list in which a control's name is followed by its own
// arguments, so a missing argument would shift the meaning of what comes after it. Begin and End
// tokens nest sections inside tabs. A ShowWhenEq entry gives the row's key, the key it watches and
// the value that shows it, and here stands ahead of the rows it governs. In the Blend list a null
// value marks a heading: Basic heads Normal 0 and Multiply 1, Light heads Screen 7 and Add 8.
NSAny brush_like_tokens() {
  return NSAny::array({
      "IMParamsTabBegin", "Stroke", "stroke",
      "IMParamsSectionBegin", "Stroke", "IMParamsSectionTip", "How paint leaves the brush",
      "IMParamsSliderExp", "Flow", 0, 1, "%0.0f%%", "flow",
      "IMParamsSlider", "Spacing", 0.01, 4, "%0.0f%%", "spacing",
      "IMParamsSliderExpInv", "Jitter", 0, 1, "%0.2f", "jitter",
      "IMParamsSlider", "Tilt", -1, 1, "%0.2f", "tilt",
      "IMParamsSectionEnd",
      "IMParamsShowWhenEq", "grain.scale", "useGrain", true,
      "IMParamsShowWhenEq", "grainBlend", "useGrain", true,
      "IMParamsSectionBegin", "Blend",
      "IMParamsSegment", "Mode", NSAny::array({"Paint", "Erase", "Smudge"}), NSAny::array({0, 1, 2}), "mode",
      "IMParamsEnumList", "Blend", NSAny::array({"Basic", "Normal", "Multiply", "Light", "Screen", "Add"}),
      NSAny::array({NSAny::null(), 0, 1, NSAny::null(), 7, 8}), "blend",
      "IMParamsSwitch", "Use grain", "useGrain",
      "IMParamsSliderExp", "Scale", 0, 1, "%0.0f%%", "grain.scale",
      "IMParamsSegment", "Grain", NSAny::array({"Over", "Under"}), NSAny::array({0, 1}), "grainBlend",
      "IMParamsSectionEnd",
      "IMParamsTabEnd",
      "IMParamsTabBegin", "Shape", "shape",
      "IMParamsSectionBegin", "Shape",
      "IMParamsImagePattern", "Tip", "tip",
      "IMParamsSwitchLeft", "Invert", "invert",
      "IMParamsLabel", "The tip turns with the stroke.",
      "IMParamsSpacer",
      "IMParamsSlider", "Angle", 0, 360, "%0.0f", "angle",
      "IMParamsSectionEnd",
      "IMParamsTabEnd",
      "IMParamsTabBegin", "Dynamics", "dynamics",
      "IMParamsSectionBegin", "Pressure",
      "IMParamsCurves", "curves",
      "IMParamsSectionEnd",
      "IMParamsTabEnd",
      "IMParamsTabBegin", "Text", "text",
      "IMParamsSectionBegin", NSAny::null(),
      "IMParamsText", "Name", "name",
      "IMParamsTextBox", "Notes", "notes",
      "IMParamsFont", "Font", "font",
      "IMParamsSectionEnd",
      "IMParamsTabEnd",
      "IMParamsTabBegin", "About", "about",
      "IMParamsSectionBegin", "Sharing",
      "IMParamsTags", "Tags", "tags",
      "IMParamsSectionEnd",
      "IMParamsTabEnd",
  });
}

// Start values under the keys of the token list. A dotted key leads into a nested dictionary, so
// grain.scale is the scale entry inside grain. Grain starts switched on, so its two dependent rows
// begin visible, and blend 1 is Multiply.
NSAny brush_like_values() {
  return NSAny::dictionary({
      {"flow", 0.6f}, {"spacing", 0.15f}, {"jitter", 0.3f}, {"tilt", -0.4f}, {"mode", 0}, {"blend", 1},
      {"useGrain", true}, {"grain", NSAny::dictionary({{"scale", 0.5f}})}, {"grainBlend", 1}, {"tip", NSAny::null()},
      {"invert", false}, {"angle", 45.0f}, {"curves", NSAny::null()}, {"name", "Soft round"},
      {"notes", "A soft round brush\nfor washes."}, {"font", "DejaVu Sans"},
      {"tags", NSAny::array({"soft", "round"})},
  });
}

// Holds a phone-sized window with an empty controller, into which a test puts its panel through
// show, and a touch injector that drives the controls through that window.
class ParamsPanelPng : public DarkThemeTest {
 protected:
  void SetUp() override {
    DarkThemeTest::SetUp();
    // The profile is set before the window is made, because the window takes its size from the
    // main screen.
    im_device_set_profile(im_device_phone());
    window_ = UIWindow::make(UIScreen::mainScreen()->bounds());
    window_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    controller_ = std::make_shared<UIViewController>();
    controller_->view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    window_->setRootViewController(controller_);
    window_->makeKeyAndVisible();
    injector_ = std::make_unique<UITouchInjector>(window_);
  }
  void TearDown() override {
    // The window is hidden before the base class drains the run loop and drops the application
    // object.
    window_->setHidden(true);
    DarkThemeTest::TearDown();
  }
  // Layout comes after the run loop, so that frames changed by timers or queued blocks are up to
  // date when a picture is taken or a tap is aimed.
  void settle(double seconds) {
    im_run_loop_run_for(seconds);
    window_->layoutIfNeeded();
  }
  // Taps the middle of a view, converted to window coordinates. The release is stamped 0.05 s
  // after the press, and settling for 0.06 s carries the clock past that moment.
  void tap(const std::shared_ptr<UIView>& view) {
    CGRect r = view->convertRectToView(view->bounds(), nullptr);
    CGPoint p{CGRectGetMidX(r), CGRectGetMidY(r)};
    injector_->down(1, p, im_clock_now());
    injector_->up(1, p, im_clock_now() + 0.05);
    settle(0.06);
  }
  // Leaves 40 points free at the top, and creates the controls once the panel has its frame and
  // sits in the window. The values are handed over as an NSAny that still refers to the caller's
  // dictionary, so edits made in the panel can be read back there.
  std::shared_ptr<IMParams> show(NSAny values) {
    auto panel = IMParams::initWithParams(brush_like_tokens(), std::move(values));
    CGRect b = controller_->view()->bounds();
    panel->setFrame(CGRectMake(0, 40, b.size.width, b.size.height - 40));
    controller_->view()->addSubview(panel);
    panel->createControls();
    settle(0.05);
    return panel;
  }
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> controller_;
  std::unique_ptr<UITouchInjector> injector_;
};

TEST_F(ParamsPanelPng, FiveTabsOnAPhone) {
  NSAny values = brush_like_values();
  auto panel = show(values);
  ASSERT_EQ(panel->tabs().size(), 5u);
  std::string pictures;
  auto picture = [&](const char* name) {
    const std::string path = outputPath(std::string("params-panel-") + name + ".png");
    // A failed assertion here leaves just the lambda, not the test. The path is then not added,
    // and the line count compared at the end comes out short.
    ASSERT_TRUE(UIViewWritePNG(window_, path, 2));
    pictures += path + " ";
  };
  picture("stroke");
  // The switch hides the grain rows.
  tap(panel->switchFor("useGrain"));
  settle(0.3);
  // The slider is hidden itself, whereas the segmented control is hidden through the row that
  // contains it, so its superview is checked.
  EXPECT_TRUE(panel->slidersFor("grain.scale").at(0)->isHidden());
  EXPECT_TRUE(panel->segmentFor("grainBlend")->superview()->isHidden());
  picture("grain-off");
  // The enum popover over the panel.
  tap(panel->enumButtonFor("blend"));
  // Gives the popover time to open before the picker is looked up and drawn.
  settle(0.5);
  ASSERT_NE(panel->enumPicker(), nullptr);
  picture("enum-popover");
  panel->enumPicker()->dismissViewControllerAnimated(false);
  settle(0.5);
  // Another tab.
  tap(panel->tabStrip()->boxes()[3]);
  EXPECT_EQ(panel->tabStrip()->selected(), "Text");
  picture("text-tab");
  tap(panel->tabStrip()->boxes()[1]);
  picture("shape-tab");

  std::string out;
  // Each picture is compared in size with the first, so a screen drawn at another size would print
  // False. More than 8 distinct colours rules out an empty one.
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "    im = Image.open(p); im.load()\n"
      "    print(im.mode, im.size == Image.open(sys.argv[1]).size, len(set(im.convert('RGB').getdata())) > 8)\n",
      pictures, &out);
  ASSERT_EQ(rc, 0) << out;
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += "RGBA True True\n";
  EXPECT_EQ(out, expected);
}

// Changes four controls of different kinds and checks both the value and its type after a trip
// through JSON, so that a switch stored as 0 or a choice stored as 2.0 would fail.
TEST_F(ParamsPanelPng, StoredKindsSurviveJson) {
  NSAny values = brush_like_values();
  auto panel = show(values);
  auto flow = panel->slidersFor("flow").at(0);
  flow->slider()->setValue(0.5);
  // The slider's position is set from code, so the test calls the change handler itself to have
  // the new value stored. The segmented control below is handled the same way.
  flow->handleSliderChange();
  tap(panel->switchFor("useGrain"));
  panel->segmentFor("mode")->setSelectedSegmentIndex(2);
  panel->onSegmentChange(*panel->segmentFor("mode"));
  tap(panel->enumButtonFor("blend"));
  settle(0.5);
  ASSERT_NE(panel->enumPicker(), nullptr);
  // Section 1, row 1, both counted from 0, is the second entry under Light: Add, whose value is 8.
  panel->enumPicker()->didSelectRowAtIndexPath(*panel->enumPicker()->tableView(), {1, 1});
  settle(0.5);
  TempDir dir;
  const std::string path = (dir / "values.json").string();
  // Writes the test's own dictionary, which holds the edits because the panel works on the same
  // one.
  ASSERT_TRUE(ns_data_write_to_file(NSJSONSerialization::dataWithJSONObject(values, 0), path, true));
  std::string out;
  int rc = runPython(
      "import sys, json\n"
      "v = json.load(open(sys.argv[1]))\n"
      "for k in ('flow', 'useGrain', 'mode', 'blend'):\n"
      "    print(k, type(v[k]).__name__, v[k] if k != 'flow' else round(v[k], 4))\n",
      path, &out);
  ASSERT_EQ(rc, 0) << out;
  // Slider position 0.5 is stored as 0.2176, which is 0.5 to the power 2.2, so this slider kind is
  // not linear. The tap turned useGrain from true to false, and segment index 2 stored the third
  // value, 2.
  EXPECT_EQ(out, "flow float 0.2176\nuseGrain bool False\nmode int 2\nblend int 8\n");
}

}  // namespace

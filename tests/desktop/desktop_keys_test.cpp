// The hardware keyboard on the drawing screen, pressed through the
// application as a keyboard does: the 18 commands and their titles, what
// each asks for, no command while text is typed or another controller is
// up, the chat floater keeping single keys for itself, and brush sizes
// stepped within their limits.
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "brushes/settings/BrushSelectSettings.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "desktop/IMDesktopNotifications.h"
#include "live/IMChatFloater.h"
#include "panels/KeyboardBar.h"
#include "platform/uikit/UIKeyCommand.h"
#include "tests/desktop/desktop_screen_fixture.h"
#include "util/community_address.h"

namespace desktop_keys_test {
namespace {

using desktop_screen_fixture::DesktopControllerTest;

constexpr unsigned kCmd = UIKeyModifierCommand;
constexpr unsigned kShift = UIKeyModifierShift;

// A key whose action posts none of these leaves the record empty; that is how the tool keys, which
// act on the canvas directly, show up below.
const char* const kHeard[] = {IMAppActionUndoNotification,       IMAppActionRedoNotification,
                              IMAppDesktopNotification,          IMAppToggleColorPanelNotification,
                              IMAppToggleLayerPanelNotification, IMSelectOperationNotification,
                              IMAppToolsShowNotification,        IMAppFlipCanvasNotification};

// Listens to the notifications keys can cause and sends presses through the application, so a
// press takes the responder route and not a shortcut into the screen.
class KeysTest : public DesktopControllerTest {
 protected:
  void SetUp() override {
    DesktopControllerTest::SetUp();
    for (const char* name : kHeard) {
      tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
          name, NSAny(), [this, name](const NSNotification& n) {
            // A string object is added after the name, so a copy is recorded as the desktop
            // notification's name followed by " Copy", and a cut by " Cut". Other objects are left
            // out.
            heard_.push_back(std::string(name) + (n.object().isString() ? " " + n.object().string() : ""));
          }));
    }
  }
  void TearDown() override {
    // The callbacks use this fixture, so they are removed before the base class takes the screen
    // down.
    for (auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t);
    DesktopControllerTest::TearDown();
  }
  // Nothing open over the screen, which holds the keyboard; then the key.
  bool press(const std::string& input, unsigned flags) {
    // A popover or controller left by an earlier press would disable the commands, so both are
    // cleared before the key is sent.
    screen_->popoverKill();
    while (auto shown = screen_->presentedViewController()) {
      screen_->dismissViewControllerAnimated(false);
      // If dismissing leaves the same controller in place, the loop stops here instead of spinning
      // for ever.
      if (screen_->presentedViewController() == shown) break;
    }
    screen_->becomeFirstResponder();
    // Cleared last, so that nothing posted while closing things is credited to the key. The return
    // value says whether the key was handled.
    heard_.clear();
    return UIApplication::sharedApplication()->handleKeyInput(input, flags);
  }

  std::vector<NSNotificationObserverToken> tokens_;
  std::vector<std::string> heard_;
};

// The order is checked as well as the content, and keys that differ just in their modifiers, such
// as "V" with and without Cmd, must stay separate commands.
TEST_F(KeysTest, EighteenCommandsInOrderWithTheirTitles) {
  const std::tuple<const char*, unsigned, const char*> expected[] = {
      {"Z", kCmd, "Undo"},
      {"Z", kCmd | kShift, "Redo"},
      {"X", kCmd, "Cut"},
      {"C", kCmd, "Copy"},
      {"V", kCmd, "Paste"},
      {"B", 0, "Switch to Brush tool"},
      {"E", 0, "Switch to Eraser tool"},
      {"[", 0, "Decrease brush size 5%"},
      {"]", 0, "Increase brush size 5%"},
      {"[", kShift, "Decrease brush size 10%"},
      {"]", kShift, "Increase brush size 10%"},
      {"V", 0, "Transform layer or selection"},
      {"C", 0, "Open Color panel"},
      {"L", 0, "Open Layer panel"},
      {"S", 0, "Switch to Select tool"},
      {"D", kCmd, "Deselect current selection"},
      {" ", 0, "Toggle Shortcut bar"},
      {"F", 0, "Flip canvas"},
  };
  const auto commands = screen_->keyCommands();
  // An ASSERT, because the loop below indexes both lists with one counter.
  ASSERT_EQ(commands.size(), std::size(expected));
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(commands[i]->input(), std::get<0>(expected[i]));
    EXPECT_EQ(commands[i]->modifierFlags(), std::get<1>(expected[i]));
    EXPECT_EQ(commands[i]->discoverabilityTitle(), std::get<2>(expected[i]));
  }
}

// A key either posts a notification and leaves the tool alone, or changes the tool and posts none
// of the watched names.
TEST_F(KeysTest, EachKeyAsksForItsAction) {
  struct Case {
    const char* input;
    unsigned flags;
    std::vector<std::string> heard;
    int64_t tool;  // -1: unchanged
  };
  // The tool rows run 2, 7, 0, so each one asks for a tool other than the current one. "B" comes
  // last: its 0 is then a real change from 7.
  const Case cases[] = {
      {"Z", kCmd, {IMAppActionUndoNotification}, -1},
      {"Z", kCmd | kShift, {IMAppActionRedoNotification}, -1},
      {"C", kCmd, {std::string(IMAppDesktopNotification) + " Copy"}, -1},
      {"X", kCmd, {std::string(IMAppDesktopNotification) + " Cut"}, -1},
      {"C", 0, {IMAppToggleColorPanelNotification}, -1},
      {"L", 0, {IMAppToggleLayerPanelNotification}, -1},
      {"D", kCmd, {std::string(IMSelectOperationNotification) + " clear"}, -1},
      {" ", 0, {IMAppToolsShowNotification}, -1},
      {"F", 0, {IMAppFlipCanvasNotification}, -1},
      {"E", 0, {}, 2},
      {"S", 0, {}, 7},
      {"B", 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.flags));
    // Read before the press, so a row marked -1 can show that the tool stayed as it was.
    const int64_t before = screen_->sketchView()->tool();
    EXPECT_TRUE(press(c.input, c.flags));
    EXPECT_EQ(heard_, c.heard);
    EXPECT_EQ(screen_->sketchView()->tool(), c.tool < 0 ? before : c.tool);
  }
  // Cmd+Option+C is neither copy nor the colour panel.
  EXPECT_FALSE(press("C", kCmd | UIKeyModifierAlternate));
  EXPECT_TRUE(heard_.empty());
  EXPECT_FALSE(screen_->presentedViewController());
  // "V" alone opens the transform tool.
  EXPECT_TRUE(press("V", 0));
  EXPECT_TRUE(screen_->presentedViewController());
}

// Puts up three obstacles in turn and takes each away again; the commands must vanish with it and
// return afterwards.
TEST_F(KeysTest, NoCommandWhileTextIsTypedOrAnotherControllerIsUp) {
  auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 100, 30));
  screen_->view()->addSubview(field);
  field->becomeFirstResponder();
  EXPECT_TRUE(screen_->keyCommands().empty());
  // Sent straight to the application, because press() would make the screen first responder and
  // take the focus from the field.
  EXPECT_FALSE(UIApplication::sharedApplication()->handleKeyInput("B", 0));
  field->resignFirstResponder();
  field->removeFromSuperview();

  {
    // The bar is never added to a view: while it exists there are no commands, and they are back
    // once this block has released it.
    auto bar = KeyboardBar::make();
    EXPECT_TRUE(screen_->keyCommands().empty());
  }
  EXPECT_FALSE(screen_->keyCommands().empty());
  screen_->presentViewController(std::make_shared<UIViewController>(), false);
  EXPECT_TRUE(screen_->keyCommands().empty());
  screen_->dismissViewControllerAnimated(false);
  EXPECT_EQ(screen_->keyCommands().size(), 18u);
}

// With the floater on the screen a plain letter counts as handled but doesn't reach the canvas,
// while Cmd+Z still asks for an undo.
TEST_F(KeysTest, TheChatFloaterKeepsSingleKeysButNotUndo) {
  community_set_base_address("http://chat.invalid");  // its chat page never leaves the machine
  auto floater = IMChatFloater::initWithFrame(CGRectMake(0, 0, 320, 240));
  floater->setSketch(screen_->sketchView());
  screen_->view()->addSubview(floater);
  // Tool 2 is what "E" selects, so a "B" that slipped through would show as a change to 0.
  screen_->sketchView()->setTool(2);
  EXPECT_TRUE(press("B", 0));
  EXPECT_EQ(screen_->sketchView()->tool(), 2);
  EXPECT_TRUE(press("Z", kCmd));
  EXPECT_EQ(heard_, std::vector<std::string>{IMAppActionUndoNotification});
  floater->removeFromSuperview();
  community_set_base_address("");
}

// A step is a share of the current size, and the result is held between the brush's minimum and
// maximum.
TEST_F(KeysTest, BrushSizeStepsStayWithinTheLimits) {
  // Selects the brush first, so the settings fetched next are the ones its size keys change.
  ASSERT_TRUE(press("B", 0));
  auto settings = screen_->sketchView()->getBrushSettings();
  ASSERT_TRUE(settings);
  struct Case {
    const char* input;
    unsigned flags;
    // Handed to setSize() as it stands, so it is a size in the same units as the limits.
    float start;  // share of the way from the minimum to the maximum
    float expected;
  };
  const float lo = settings->sizeMin(), hi = settings->sizeMax();
  ASSERT_LT(lo, hi);
  // With a maximum of 100, 95 plus 10 % would be 104.5 and is held at 100, while 50 becomes 52.5
  // with "]" and 45 with Shift+"[". At the minimum a further 5 % down changes nothing.
  const Case cases[] = {
      {"[", 0, lo, lo},                              // at the minimum: stays
      {"]", kShift, 0.95f * hi, hi},                 // 95 %, +10 %: the maximum
      {"]", 0, hi / 2, hi / 2 * 1.05f},              // within: 5 % up
      {"[", kShift, hi / 2, hi / 2 * 0.9f},          // within: 10 % down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    settings->setSize(c.start);
    EXPECT_TRUE(press(c.input, c.flags));
    // Allows for float rounding, as the steps are products such as hi / 2 * 1.05.
    EXPECT_FLOAT_EQ(settings->size(), c.expected);
  }
}

}  // namespace
}  // namespace desktop_keys_test

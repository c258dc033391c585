// Stylus buttons by mode and by source, the panel's state-mask keys, the
// touch and gesture rules in every state, and what the panel's changes
// write to the user defaults.
#include "brushes/settings/BrushSettingsBase.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "tests/app/stylus_fixture.h"

namespace {

class StylusButtonsTest : public StylusAdapterTest {
 protected:
  void SetUp() override {
    StylusAdapterTest::SetUp();
    for (const char* name : {IMAppActionUndoNotification, IMAppActionRedoNotification, IMStylusSizeIncrease,
                             IMStylusSizeDecrease, IMStylusOpacityIncrease, IMStylusOpacityDecrease})
      NSNotificationCenter::defaultCenter()->addObserver(
          observer_, name, NSAny(), [this, name](const NSNotification& note) {
            posted_.push_back(name);
            EXPECT_TRUE(note.object().isNil());
          });
  }
  void setMode(const char* mode) {
    NSAny scope = stylus_->uiScope();
    scope.setObject(NSAny(mode), "buttonMode");
  }
  std::vector<std::string> posted_;
};

TEST_F(StylusButtonsTest, EveryModePostsItsCommandForBothButtons) {
  const struct {
    const char* mode;
    const char* first;
    const char* second;
  } kModes[] = {{"undo", IMAppActionUndoNotification, IMAppActionRedoNotification},
                {"size", IMStylusSizeIncrease, IMStylusSizeDecrease},
                {"alpha", IMStylusOpacityIncrease, IMStylusOpacityDecrease},
                {"eraser", nullptr, nullptr},
                {"", nullptr, nullptr}};
  for (const auto& m : kModes) {
    SCOPED_TRACE(m.mode);
    setMode(m.mode);
    posted_.clear();
    toasts_.clear();
    stylus_->handleButtonPress(0);
    stylus_->handleButtonPress(1);
    if (m.first)
      EXPECT_EQ(posted_, (std::vector<std::string>{m.first, m.second}));
    else
      EXPECT_TRUE(posted_.empty());
    EXPECT_TRUE(toasts_.empty());
  }
}

TEST_F(StylusButtonsTest, ToggleTouchFlipsTheSettingWithEitherButton) {
  setMode("toggle_touch");
  NSUserDefaults::standardUserDefaults()->setObject(NSAny("kept"), "stylus-ignore-touches");
  stylus_->handleButtonPress(1);
  EXPECT_TRUE(stylus_->ignoreTouchesSetting());
  EXPECT_TRUE(stylus_->uiScope()["ignoreTouches"].boolValue());
  stylus_->handleButtonPress(0);
  EXPECT_FALSE(stylus_->ignoreTouchesSetting());
  EXPECT_EQ(toasts_, (std::vector<std::string>{"Ignore touches", "Allow touches"}));
  EXPECT_TRUE(posted_.empty());
  // The flip is not stored.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("stylus-ignore-touches").stringValue(), "kept");
}

TEST_F(StylusButtonsTest, ButtonsOfEveryFamilyReachTheirIndex) {
  setMode("undo");
  const struct {
    const char* key;
    StylusFamily family;
    int64_t state;
    int button;         // pressed on the stylus
    const char* posts;  // nullptr: nothing
  } kCases[] = {
      {"jot", StylusFamily::Jot, IMStylusStateJot, 0, IMAppActionUndoNotification},
      {"jot", StylusFamily::Jot, IMStylusStateJot, 1, IMAppActionRedoNotification},
      {"pogo", StylusFamily::Pogo, IMStylusStatePogo, 1, IMAppActionRedoNotification},
      {"wacom", StylusFamily::Wacom, IMStylusStateWacom, 0, IMAppActionUndoNotification},
      {"wacom", StylusFamily::Wacom, IMStylusStateWacom, 1, IMAppActionRedoNotification},
      {"wacom", StylusFamily::Wacom, IMStylusStateWacom, 2, nullptr},
      {"jaja", StylusFamily::Jaja, IMStylusStateJaja, 0, IMAppActionUndoNotification},
      {"jaja", StylusFamily::Jaja, IMStylusStateJaja, 1, IMAppActionRedoNotification},
      {"sonarpen", StylusFamily::SonarPen, IMStylusStateSonarPen, 0, IMAppActionUndoNotification},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.button));
    choose(c.key);
    auto s = simulated(c.family, "Stylus");
    s->switchOn();
    ASSERT_TRUE(waitFor([&] { return stylus_->state() == c.state; }));
    settle();
    posted_.clear();
    s->setButton(c.button, true);
    s->setButton(c.button, false);  // a release does nothing
    if (c.posts) {
      ASSERT_TRUE(waitFor([&] { return !posted_.empty(); }));
    }
    settle();
    EXPECT_EQ(posted_, c.posts ? std::vector<std::string>{c.posts} : std::vector<std::string>{});
    s->switchOff();
    settle();
    reset();
  }
}

TEST_F(StylusButtonsTest, PanelKeysAndTouchRulesFollowTheState) {
  const char* const kKeys[] = {"canIgnoreTouches", "showBattery",    "showButtons",
                               "showPressure",     "showHandedness", "twoButtons"};
  // Per state 0..6: the six keys, then ignoreTouches and ignoreGestures
  // with both settings on, and whether a finger touch is the stylus.
  const struct {
    int64_t state;
    bool keys[6];
    bool ignoreTouches, ignoreGestures;
  } kStates[] = {
      {0, {1, 0, 0, 0, 0, 0}, 0, 0}, {1, {0, 0, 1, 1, 0, 1}, 0, 1}, {2, {1, 1, 1, 0, 1, 1}, 1, 1},
      {3, {1, 0, 0, 0, 0, 0}, 1, 1}, {4, {0, 1, 1, 1, 0, 0}, 0, 1}, {5, {0, 1, 1, 1, 1, 1}, 0, 1},
      {6, {1, 0, 1, 1, 0, 0}, 1, 1},
  };
  const auto events = play("event 1\ntouch 1 began 10 10\ntouch 2 began 50 50 type=pencil\n");
  const auto finger = injector_->touch(1);
  const auto pencil = injector_->touch(2);
  for (const auto& s : kStates) {
    SCOPED_TRACE(s.state);
    stylus_->setState(s.state);
    stylus_->presentViewController();
    for (int k = 0; k < 6; ++k) EXPECT_EQ(stylus_->uiScope()[kKeys[k]].boolValue(), s.keys[k]) << kKeys[k];
    stylus_->setIgnoreTouches(true);
    stylus_->setIgnoreGestures(true);
    EXPECT_EQ(stylus_->ignoreTouches(), s.ignoreTouches);
    EXPECT_EQ(stylus_->ignoreGestures(), s.ignoreGestures);
    // Only the SonarPen's ignore-touches setting stops gestures by itself.
    stylus_->setIgnoreGestures(false);
    EXPECT_EQ(stylus_->ignoreGestures(), s.state == IMStylusStateSonarPen);
    stylus_->setIgnoreTouches(false);
    EXPECT_FALSE(stylus_->ignoreTouches());
    EXPECT_FALSE(stylus_->touchIsStylus(*finger));
    EXPECT_EQ(stylus_->touchIsStylus(*pencil), s.state != IMStylusStateNone);
    stylus_->deck()->dismissed()();
  }
  injector_->cancel(1, 2);
  injector_->cancel(2, 2);
}

TEST_F(StylusButtonsTest, ThePanelWritesItsChangesToTheDefaults) {
  const struct {
    int64_t state;
    const char* key;
    NSAny value;
    const char* defaultKey;
    NSAny stored;
  } kChanges[] = {
      {0, "buttonMode", NSAny("size"), "stylus-button-mode", NSAny("size")},
      {0, "handedness", NSAny("left"), "stylus-hand", NSAny("left")},
      {0, "sensitivity", NSAny(150.0f), "stylus-sensitivity-2", NSAny(150.0f)},
      // Stored as what the query then answers: off unless the Jot, the
      // pencil or the SonarPen is active.
      {0, "ignoreTouches", NSAny(true), "stylus-ignore-touches", NSAny(false)},
      {3, "ignoreTouches", NSAny(true), "stylus-ignore-touches", NSAny(true)},
  };
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.key);
    NSUserDefaults::resetStandardUserDefaults();
    stylus_->setState(c.state);
    auto page = stylus_->presentViewController();
    page->deck()->update(std::string("{{") + c.key + "}}", c.value);
    im_run_loop_drain();
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey(c.defaultKey).isEqual(c.stored))
        << NSUserDefaults::standardUserDefaults()->objectForKey(c.defaultKey).description();
    page->dismissed()();
    EXPECT_FALSE(stylus_->deck());
    stylus_->setIgnoreTouches(false);
  }
  EXPECT_FLOAT_EQ(stylus_->sensitivity(), 150);
}

}  // namespace

// Finger taps and the quick pinch run the actions chosen in the settings,
// only when they are meant: not after a slide, not on an empty history,
// not for a slow or shallow pinch.
#include <cmath>

#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopView.h"
#include "desktop/ZoomStatus.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPencilInteraction.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "tests/desktop/desktop_touch_fixture.h"
#include "util/transform.h"

namespace {

// Records what the actions announce: the toast durations, and how often the eraser is toggled. The
// tests play finger scripts on the desktop view and compare these records afterwards.
class DesktopGesturesTest : public DesktopTouchTest {
 protected:
  void SetUp() override {
    DesktopTouchTest::SetUp();
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(observer_, IMAppDesktopNotification, NSAny(),
                        [this](const NSNotification& n) { durations_.push_back(n.object()["duration"].doubleValue()); });
    center->addObserver(observer_, IMAppToggleEraserNotification, NSAny(), [this](const NSNotification&) { erasers_++; });
  }
  // Tells the view about the change directly, so the new setting is in force before the next
  // touch.
  void set(const char* key, const char* word) {
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(word), key);
    desktop_->defaultsChanged();
  }
  // Other recognisers fail the cast and are skipped; the counts keep the order in which the view
  // holds its recognisers.
  std::vector<int> tapTouchCounts() const {
    std::vector<int> counts;
    for (const auto& g : desktop_->gestureRecognizers())
      if (auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(g)) counts.push_back(int(tap->numberOfTouchesRequired()));
    return counts;
  }
  // The zoom display is measured while two fingers rest on the view, then they are lifted so the
  // next call starts without touches.
  CGFloat hudHeight() {
    script("d1 100 150 & d2 300 150");
    const CGFloat h = desktop_->zoomStatus()->view()->bounds().size.height;
    script("u1 100 150 & u2 300 150");
    return h;
  }
  std::vector<double> durations_;
  int erasers_ = 0;
};

TEST_F(DesktopGesturesTest, TurningATapOffRemovesItsRecogniserAndItsHudLine) {
  EXPECT_EQ(tapTouchCounts(), (std::vector<int>{2, 3, 4}));
  const CGFloat full = hudHeight();
  // Three hint lines of 12 points plus 50 make 86. With the two-finger tap turned off it is 74.
  EXPECT_EQ(full, 12 * 3 + 50);
  const auto before = desktop_->gestureRecognizers();
  set("tap_hold_delay", "0.7");  // any other setting leaves them as they are
  // The lists hold pointers, so equality means the very same recognisers, not new ones with equal
  // settings.
  EXPECT_EQ(desktop_->gestureRecognizers(), before);
  set("gesture-two", "none");
  EXPECT_EQ(tapTouchCounts(), (std::vector<int>{3, 4}));
  EXPECT_EQ(hudHeight(), full - 12);
  // The first hint is emptied and the others keep their places: the three-finger text stays at
  // index 1 instead of moving up.
  EXPECT_EQ(desktop_->zoomStatus()->hintLabel(0)->text(), "");
  EXPECT_EQ(desktop_->zoomStatus()->hintLabel(1)->text(), "three finger tap to redo");
}

// The steps left in the history tell an undo from a slide: a stroke makes 1, the tap brings it to
// 0, and the 5-point slide leaves it at 1.
TEST_F(DesktopGesturesTest, ATwoFingerTapUndoesWithAMessage) {
  const struct {
    const char* name;
    bool stroke;
    std::string tap;
    size_t steps;
    std::vector<std::string> messages;
  } cases[] = {
      {"a tap undoes the stroke", true, "d1 100 150 & d2 200 150; u1 100 150 & u2 200 150", 0, {"Undo Pen"}},
      {"a 5-point slide is a transform", true, "d1 100 150 & d2 200 150; m1 105 150 & m2 205 150; u1 105 150 & u2 205 150",
       1, {}},
      {"an empty history shows nothing", false, "d1 100 150 & d2 200 150; u1 100 150 & u2 200 150", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sketch and the identity transform remove the stroke and any movement the row before
    // left behind.
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
    canvas_->setTransform(CGAffineTransformIdentity);
    turn();
    if (c.stroke) script("d1 20 30; m1 60 30; m1 100 30; u1 100 30");
    // Cleared after the stroke, so just what the tap itself announces is compared.
    messages_.clear();
    durations_.clear();
    script(c.tap);
    EXPECT_EQ(steps(), c.steps);
    EXPECT_EQ(messages_, c.messages);
    if (!c.messages.empty()) {
      EXPECT_EQ(durations_, std::vector<double>{0.5});
    }
    EXPECT_EQ(desktop_->inputState(), IMDesktopView::kIdle);
  }
}

// Three pinches start alike and differ in how long they last or how far apart the fingers end. The
// start gap is 200, so an end gap of 60 is scale 0.3 and one of 120 is scale 0.6.
TEST_F(DesktopGesturesTest, OnlyAQuickDeepPinchRunsItsAction) {
  set("gesture-pinch", "eraser");
  const struct {
    const char* name;
    double wait;   // before the fingers lift
    double endGap; // the fingers' distance when they lift (from 200)
    int erasers;
  } cases[] = {{"quick and deep", 0, 60, 1}, {"after 0.2 s", 0.2, 60, 0}, {"at scale 0.6", 0, 120, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    erasers_ = 0;
    // Half the gap on either side of x = 200: for 60 the fingers lift at 170 and 230.
    const double h = c.endGap / 2;
    // The gap goes from 200 to 160 to 100, already scale 0.5. In the 0.6 row the fingers open
    // again to 120, so it is the scale at the lift that must count, not the smallest one reached.
    script("d1 100 150 & d2 300 150; m1 120 150 & m2 280 150; m1 150 150 & m2 250 150");
    if (c.wait > 0) script("w" + std::to_string(c.wait));
    script("m1 " + std::to_string(200 - h) + " 150 & m2 " + std::to_string(200 + h) + " 150");
    script("u1 " + std::to_string(200 - h) + " 150 & u2 " + std::to_string(200 + h) + " 150");
    EXPECT_EQ(erasers_, c.erasers);
    EXPECT_EQ(desktop_->inputState(), IMDesktopView::kIdle);
  }
}

// Both rows end at the fitting scale, but the turn of 30 degrees is removed just when the zoom was
// already close to it.
TEST_F(DesktopGesturesTest, ZoomToFitNearTheFitResetsTheTurnAsWell) {
  set("gesture-two", "zoom");
  const float fit = desktop_->zoomToFitScale();  // 1.25 for 320 x 240 in 400 x 300
  const struct {
    // The first row starts at 1.25 + 0.05 = 1.30 and loses its turn; the second starts at 2.0, far
    // from the fit, and keeps it.
    double zoom;
    double angleAfter;  // degrees
  } cases[] = {{fit + 0.05, 0}, {2.0, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    canvas_->setTransform(CGAffineTransformRotate(CGAffineTransformMakeScale(c.zoom, c.zoom), 30 * M_PI / 180));
    script("d1 150 120 & d2 170 120; u1 150 120 & u2 170 120");
    // Thirty steps of 1/120 second give the animation a quarter of a second to finish before the
    // transform is read.
    for (int i = 0; i < 30; i++) {
      clock_->advance(1.0 / 120);
      turn();
    }
    EXPECT_NEAR(transform_get_scale(canvas_->transform()), fit, 1e-4);
    EXPECT_NEAR(transform_get_angle(canvas_->transform()) * 180 / M_PI, c.angleAfter, 1e-3);
  }
}

// Each preference must post its own notification and no other of the three; Ignore must post none.
TEST_F(DesktopGesturesTest, ThePencilsDoubleTapRunsTheUsersChoice) {
  std::vector<std::string> posted;
  for (const char* name : {IMAppToggleEraserNotification, IMAppTogglePrevToolNotification,
                           IMAppToggleColorPanelNotification})
    NSNotificationCenter::defaultCenter()->addObserver(observer_, name, NSAny(),
                                                       [&posted, name](const NSNotification&) { posted.push_back(name); });
  const struct {
    UIPencilPreferredAction action;
    const char* posts;
  } cases[] = {{UIPencilPreferredActionSwitchEraser, IMAppToggleEraserNotification},
               {UIPencilPreferredActionSwitchPrevious, IMAppTogglePrevToolNotification},
               {UIPencilPreferredActionShowColorPalette, IMAppToggleColorPanelNotification},
               {UIPencilPreferredActionIgnore, nullptr}};
  for (const auto& c : cases) {
    posted.clear();
    UIPencilInteraction::setPreferredTapAction(c.action);
    // One interaction answers in every row, Ignore included, so the empty list there can't come
    // from a tap that reached nobody.
    EXPECT_EQ(UIPencilInteraction::simulateDoubleTap(), 1);
    EXPECT_EQ(posted, c.posts ? std::vector<std::string>{c.posts} : std::vector<std::string>{}) << int(c.action);
  }
  // The preference is static and outlives this test, so it isn't left at Ignore for the tests that
  // follow.
  UIPencilInteraction::setPreferredTapAction(UIPencilPreferredActionSwitchEraser);
}

}  // namespace

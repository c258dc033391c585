// The canvas on a simulated external display: the screen mode it picks,
// how the view there is turned and sized for each canvas orientation, what
// it draws, and when it is attached and let go.
#include <cmath>
#include <numbers>

#include "canvas/IMExternalScreen.h"
#include "platform/base/im_clock.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace external_test {

// Connects simulated screens to a canvas and checks the external view it creates. The tests write
// the mode to the defaults, then connect a screen and create a canvas in either order, and read
// the view, its window or its presented texture. A virtual clock, installed before any canvas
// exists, lets a test step through the delayed attach without waiting. Teardown destroys the
// canvas before it disconnects the screens, so those disconnections no longer reach it, and gives
// the real clock back last.
class ExternalTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    SketchViewHost::analyticsEvent() = [this](const std::string& name, const NSAny&) { events_.push_back(name); };
  }
  void TearDown() override {
    canvas_.reset();
    // Some tests have already disconnected their screens, so a screen may be disconnected a second
    // time here.
    for (const auto& s : connected_) UIScreen::disconnectScreen(s);
    SketchViewHost::analyticsEvent() = nullptr;
    SketchViewTest::TearDown();
    im_clock_set(nullptr);
  }
  void setMode(const char* mode) { NSUserDefaults::standardUserDefaults()->setObject(mode, "external_screen_mode"); }
  // A display of `points` at scale 1 offering these modes (its own size first).
  std::shared_ptr<UIScreen> connect(CGSize points, std::vector<CGSize> modes = {}) {
    auto screen = std::make_shared<UIScreen>(points, 1);
    // The screen's own size is already its first mode; these are appended in order, which matters
    // where the first match wins.
    for (CGSize m : modes) screen->addMode(std::make_shared<UIScreenMode>(m));
    connected_.push_back(screen);
    UIScreen::connectScreen(screen);
    return screen;
  }
  // Hides the fixture's function of the same name: this one looks for an exact analytics event
  // name, not for text within log lines.
  bool logged(const std::string& name) const { return std::find(events_.begin(), events_.end(), name) != events_.end(); }

  std::shared_ptr<ImVirtualClock> clock_;
  std::vector<std::shared_ptr<UIScreen>> connected_;
  std::vector<std::string> events_;
};

TEST_F(ExternalTest, ModeChoiceExactSizeElseFirstLargeEnoughElseLargest) {
  // The main screen's mode is 320 x 240 pixels.
  struct Case {
    // In the first case the exact size wins although a larger mode comes earlier. In the second
    // nothing is exact, and 1024 x 768 is the first with both sides large enough, ahead of the
    // closer 640 x 480. In the third none is large enough, so 300 x 200 wins with 60,000 pixels.
    std::vector<CGSize> modes;
    CGSize chosen;
  } cases[] = {
      {{{1920, 1080}, {320, 240}, {640, 480}}, {320, 240}},
      {{{200, 100}, {1024, 768}, {640, 480}}, {1024, 768}},
      {{{200, 100}, {300, 200}, {100, 300}, {150, 200}}, {300, 200}},
  };
  setMode("match_orientation");
  canvas_ = SketchView::create();
  for (const auto& c : cases) {
    auto screen = std::make_shared<UIScreen>(CGSizeMake(c.modes[0].width, c.modes[0].height), 1);
    // Only the listed modes: the constructor's own mode is the first of them.
    for (size_t i = 1; i < c.modes.size(); ++i) screen->addMode(std::make_shared<UIScreenMode>(c.modes[i]));
    connected_.push_back(screen);
    UIScreen::connectScreen(screen);
    ASSERT_TRUE(canvas_->externalView());
    EXPECT_EQ(canvas_->externalScreen(), screen);
    const CGSize got = screen->currentMode()->size();
    EXPECT_EQ(got.width, c.chosen.width);
    EXPECT_EQ(got.height, c.chosen.height);
    UIScreen::disconnectScreen(screen);
    // The view must be gone as soon as the screen is, so that the next case starts without one.
    EXPECT_FALSE(canvas_->externalView());
  }
  EXPECT_TRUE(logged("externalScreen"));
}

TEST_F(ExternalTest, RotationTableFollowsTheCanvas) {
  const double half = std::numbers::pi / 2, pi = std::numbers::pi;
  // Canvas 320 x 240 on a 1000 x 500 display.
  const float upright = std::min(1000.0f / 320, 500.0f / 240), sideways = std::min(1000.0f / 240, 500.0f / 320);
  // In fill_screen the wide canvas is laid sideways at every angle listed, whereas
  // match_orientation follows the canvas's own turn. A mode name that is not known still attaches
  // the display.
  struct Case {
    const char* mode;
    double canvasAngle;  // of the canvas view's transform
    double angle;        // of the external view
    float scale;
  } cases[] = {
      {"fill_screen", 0, half, sideways},       {"fill_screen", pi, -half, sideways},
      {"fill_screen", -half, -half, sideways},  {"fill_screen", half, half, sideways},
      {"match_orientation", 0, 0, upright},     {"match_orientation", pi, pi, upright},
      {"match_orientation", -half, -half, sideways}, {"whatever", half, half, sideways},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.canvasAngle));
    setMode(c.mode);
    canvas_ = SketchView::create();
    canvas_->setTransform(CGAffineTransformMakeRotation(c.canvasAngle));
    connect(CGSizeMake(1000, 500));
    const auto view = canvas_->externalView();
    ASSERT_TRUE(view);
    const CGAffineTransform t = view->transform();
    // For a pure rotation, atan2(b, a) gives back the angle, between -pi and pi.
    EXPECT_NEAR(std::atan2(t.b, t.a), c.angle, 1e-6);
    // Bounds are measured before the rotation. Sideways they are 500 x 375, which covers 375 x 500
    // on the display and so uses its full height.
    EXPECT_NEAR(view->bounds().size.width, 320 * c.scale, 1e-3);
    EXPECT_NEAR(view->bounds().size.height, 240 * c.scale, 1e-3);
    EXPECT_EQ(view->center().x, 500);
    EXPECT_EQ(view->center().y, 250);
    // The canvas goes before its screen, and the next case creates a new one under its own mode.
    canvas_.reset();
    UIScreen::disconnectScreen(connected_.back());
  }
  // Turning the canvas afterwards turns the display with it.
  setMode("match_orientation");
  canvas_ = SketchView::create();
  canvas_->setTransform(CGAffineTransformIdentity);
  connect(CGSizeMake(1000, 500));
  ASSERT_TRUE(canvas_->externalView());
  canvas_->setTransform(CGAffineTransformMakeRotation(pi));
  const CGAffineTransform turned = canvas_->externalView()->transform();
  EXPECT_NEAR(std::atan2(turned.b, turned.a), pi, 1e-6);
}

TEST_F(ExternalTest, DisplayShowsTheWholeCanvasScaledAfterEveryFrame) {
  setMode("match_orientation");
  canvas_ = SketchView::create();
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 160, 240), 0xffff0000u);
  canvas_->setNeedsDisplay();
  // Draws a frame before the display exists, so that attaching it has something to show at once.
  turn();
  connect(CGSizeMake(640, 480));
  const auto layer = canvas_->externalView()->metalLayer();
  const uint64_t first = layer->presentedCount();
  EXPECT_GE(first, 1u);
  // A change of 2 x 2 pixels must still present one complete frame on the display.
  canvas_->setNeedsDisplayInRect(CGRectMake(300, 200, 2, 2));
  turn();
  EXPECT_EQ(layer->presentedCount(), first + 1);
  const auto texture = layer->lastPresentedTexture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 640u);  // the canvas at scale 2, not the changed rectangle
  EXPECT_EQ(texture->height(), 480u);
  const auto at = [&](uint32_t x, uint32_t y) {
    uint32_t px = 0;
    texture->getBytes(&px, 4, MTLRegionMake2D(x, y, 1, 1), 0);
    return px;
  };
  // At scale 2, display pixel (100, 240) shows canvas pixel (50, 120), which is red, and (540,
  // 240) shows (270, 120), which is clear and appears white.
  EXPECT_EQ(at(100, 240), 0xffff0000u);
  EXPECT_EQ(at(540, 240), 0xffffffffu);
  EXPECT_TRUE(layer->saveLastPresentedPNG((home_.path() / "external.png").string()));
}

TEST_F(ExternalTest, ModeOnAttachesTwoSecondsAfterStartAndDetachesOnDisconnect) {
  setMode("fill_screen");
  // The screen is there before the canvas, which leads to the delayed attach; a screen connected
  // later is attached at once.
  auto screen = connect(CGSizeMake(800, 600));
  canvas_ = SketchView::create();
  clock_->advance(1.9);
  // Advancing the clock only moves the time; the turn runs whatever has come due. At 1.9 seconds
  // nothing has, at 2.1 the attach has.
  turn();
  EXPECT_FALSE(canvas_->externalView());
  clock_->advance(0.2);
  turn();
  ASSERT_TRUE(canvas_->externalView());
  EXPECT_EQ(canvas_->externalWindow()->screen(), screen);
  UIScreen::disconnectScreen(screen);
  EXPECT_FALSE(canvas_->externalView());
  EXPECT_FALSE(canvas_->externalWindow());
  // Turning the mode off drops the display when the application comes back.
  UIScreen::connectScreen(screen);
  ASSERT_TRUE(canvas_->externalView());
  setMode("disabled");
  // The changed default is acted on when this notification arrives, so the test posts it by hand.
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification);
  EXPECT_FALSE(canvas_->externalView());
  EXPECT_FALSE(logged("mirroredScreen"));
}

TEST_F(ExternalTest, ModeOffReportsAMirroringScreenAndNeverAttaches) {
  auto screen = connect(CGSizeMake(800, 600));
  screen->setMirroredScreen(UIScreen::mainScreen());
  // No mode was set and the fixture starts with fresh defaults, so the external display counts as
  // off.
  canvas_ = SketchView::create();
  EXPECT_TRUE(logged("mirroredScreen"));
  // Three seconds is past the two-second attach delay, so a pending attach would have shown
  // itself. The screen connected afterwards covers the immediate route.
  clock_->advance(3);
  turn();
  connect(CGSizeMake(640, 480));
  EXPECT_FALSE(canvas_->externalView());
}

}  // namespace external_test

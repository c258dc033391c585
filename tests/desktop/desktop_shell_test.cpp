// The drawing screen inside the shell: made from the device's layout,
// resuming an unfinished recording at launch and in the foreground, the
// stylus read-out toggled by a long press, and the community web view
// taking the screen's place from a toast's link or an activity request.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/AppDelegate.h"
#include "app/IMDebugStylusView.h"
#include "app/IMStylus.h"
#include "community/IMNetwork.h"
#include "desktop/IMDesktopScreenHost.h"
#include "live/IMVideoRecorder.h"
#include "platform/base/im_clock.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIToastCenter.h"
#include "platform/uikit/UITouchInjector.h"
#include "tests/desktop/desktop_screen_fixture.h"

namespace desktop_shell_test {
namespace {

using desktop_screen_fixture::DesktopControllerTest;

class DesktopShellTest : public DesktopControllerTest {
 protected:
  // Takes the shell apart before the base class checks that its screen is released. The delegate
  // is cleared first, the shell's drawing screen unloads its canvas while the shell still exists,
  // and the fixture's own screen becomes the root again.
  void TearDown() override {
    if (shell_) {
      UIApplication::sharedApplication()->setDelegate(nullptr);
      if (auto drawing = shell_->drawingScreen()) drawing->unloadSketchView();
      window_->setRootViewController(screen_);
      shell_.reset();
    }
    // Freeing the recorder leaves the recorded parts on disk, so they are cleared separately;
    // otherwise a later test could resume them.
    IMVideoRecorder::free();
    IMVideoRecorder::clearUnfinished();
    // The host is shared by the whole process; assigning a fresh one drops what
    // installDrawingScreenHost put there.
    IMDesktopScreenHost::shared() = IMDesktopScreenHost();
    im_device_reset_profile();
    DesktopControllerTest::TearDown();
  }
  static void profile(bool pad, const char* version) {
    // Starts from the current profile, so fields not set here keep their values.
    ImDeviceProfile p = im_device_profile();
    p.idiom = pad ? ImDeviceIdiom::Pad : ImDeviceIdiom::Phone;
    p.family = pad ? "iPad" : "iPhone";
    p.systemVersion = version;
    im_device_set_profile(p);
  }
  // A shell of its own (not the process's) whose drawing screen is the root.
  std::shared_ptr<IMDesktopViewController> shellScreen() {
    shell_ = std::make_shared<AppDelegate>();
    // The shell gets the fixture's window, so its drawing screen replaces screen_ as the root;
    // screen_ itself stays alive through the fixture.
    shell_->setWindow(window_);
    UIApplication::sharedApplication()->setDelegate(shell_);
    shell_->showDrawingScreen();
    auto drawing = shell_->drawingScreen();
    // Called by hand, as the base fixture does for its own screen.
    drawing->viewWillAppear(false);
    im_run_loop_drain();
    return drawing;
  }
  // Null when nothing is presented or when what is presented is not an alert, so it serves for
  // checks both ways.
  static std::shared_ptr<UIAlertController> alertOn(const std::shared_ptr<UIViewController>& controller) {
    return std::dynamic_pointer_cast<UIAlertController>(controller->presentedViewController());
  }
  // Stays null in tests that never call shellScreen, and TearDown then skips the shell's part.
  std::shared_ptr<AppDelegate> shell_;
};

TEST_F(DesktopShellTest, TheLayoutFollowsTheDevice) {
  struct Case {
    bool pad;
    const char* version;
    const char* layout;
  };
  // A tablet gets the same layout at 15.0 and 8.0. For a phone the version decides: 9.0 gives the
  // iPhoneX layout and 8.4 the plain one.
  const Case cases[] = {{true, "15.0", "IMDesktopViewController_iPad"},
                        {true, "8.0", "IMDesktopViewController_iPad"},
                        {false, "9.0", "IMDesktopViewController_iPhoneX"},
                        {false, "8.4", "IMDesktopViewController_iPhone"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    profile(c.pad, c.version);
    EXPECT_EQ(AppDelegate::drawingScreenLayoutName(), c.layout);
  }
  // Relies on the profile left by the last row of the table, a phone at 8.4, so reordering the
  // rows would change the layout expected here.
  EXPECT_EQ(shellScreen()->nibName(), "IMDesktopViewController_iPhone");
}

// Parts of a recording left behind by a process that ended: the launch's
// last step over the drawing screen resumes it and says so; a later return
// to the foreground resumes it quietly. Neither happens while another
// screen is the root.
TEST_F(DesktopShellTest, AnUnfinishedRecordingResumesAtLaunchAndInTheForeground) {
  // The screen is made before the part exists, so the resume checked below comes from the
  // foreground call and not from showing the screen.
  auto drawing = shellScreen();
  // The unnamed stream is closed at the end of the statement, so the part is fully written before
  // anything looks for it.
  std::ofstream(NSTemporaryDirectory() + "/Recording0.mov") << "part";
  NSUserDefaults::standardUserDefaults()->setFloat(0.25f, "recResSize");  // as the recording was started
  auto app = UIApplication::sharedApplication();
  shell_->drawingScreenEntersForeground(true);
  EXPECT_TRUE(IMVideoRecorder::isRecording());
  auto alert = alertOn(drawing);
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Recording resumed") << alert->message();
  // The alert is closed and given time to leave, so the later check for no alert cannot trip over
  // this one.
  drawing->dismissViewControllerAnimated(false);
  im_run_loop_run_for(0.5);

  // Stops recording but keeps the part, which is what lets the return to the foreground resume it
  // again.
  IMVideoRecorder::free();
  ASSERT_FALSE(IMVideoRecorder::isRecording());
  app->raiseEnterBackground();
  app->raiseEnterForeground();
  EXPECT_TRUE(IMVideoRecorder::isRecording());
  EXPECT_FALSE(alertOn(drawing));

  IMVideoRecorder::free();
  // The part and the shell are still there; only the root differs, so it alone explains why the
  // same pair of events resumes nothing.
  window_->setRootViewController(screen_);
  app->raiseEnterBackground();
  app->raiseEnterForeground();
  EXPECT_FALSE(IMVideoRecorder::isRecording());
}

TEST_F(DesktopShellTest, TheStylusReadOutTogglesAndShowsTheAdaptersFigures) {
  AppDelegate::installDrawingScreenHost();
  auto view = screen_->view();
  // The recognizer's action is empty: the test sets its state by hand and passes it to the screen
  // itself.
  auto press = std::make_shared<UILongPressGestureRecognizer>(view, [](UIGestureRecognizer&) {});
  // Searches the subviews afresh on each call, so the count reflects what is on the view at that
  // moment.
  const auto readouts = [&] {
    std::vector<std::shared_ptr<IMDebugStylusView>> found;
    for (const auto& sub : view->subviews())
      if (auto readout = std::dynamic_pointer_cast<IMDebugStylusView>(sub)) found.push_back(readout);
    return found;
  };
  press->setState(UIGestureRecognizerStateChanged);
  screen_->onShowDebugStylus(*press);
  EXPECT_TRUE(readouts().empty());  // only a press that begins
  press->setState(UIGestureRecognizerStateBegan);
  screen_->onShowDebugStylus(*press);
  ASSERT_EQ(readouts().size(), 1u);
  auto readout = readouts()[0];
  EXPECT_EQ(readout->frame().size.width, 160);
  EXPECT_EQ(readout->frame().size.height, 75);
  EXPECT_EQ(readout->center().x, CGRectGetMidX(view->bounds()));
  EXPECT_EQ(readout->center().y, CGRectGetMidY(view->bounds()));
  auto stylus = IMStylus::shared();
  stylus->setPressure(0.456f);
  stylus->setTilt(0.25f);
  im_run_loop_run_for(0.1);
  // 0.456 is 45.6 percent, shown without decimals as 46.
  EXPECT_EQ(readout->rawPressureValue()->text(), "46%");
  char pressure[16];
  // The adapter's pressure may differ from the raw value set above, so the expected text is built
  // from what the adapter returns.
  std::snprintf(pressure, sizeof pressure, "%0.0f%%", 100.0 * stylus->pressure());
  EXPECT_EQ(readout->pressureValue()->text(), pressure);
  EXPECT_EQ(readout->tiltValue()->text(), "25%");
  // Held by the test so it can still be asked, after the read-out has left the view, whether it
  // was stopped.
  auto timer = readout->timer();
  ASSERT_TRUE(timer);
  screen_->onShowDebugStylus(*press);
  EXPECT_TRUE(readouts().empty());
  EXPECT_FALSE(timer->isValid());
  screen_->onShowDebugStylus(*press);
  ASSERT_EQ(readouts().size(), 1u);
  // The first read-out is still held here, so a different pointer really means that a new one was
  // made.
  EXPECT_NE(readouts()[0], readout);
  EXPECT_TRUE(readouts()[0]->timer()->isValid());
  readouts()[0]->removeFromSuperview();
  // The stylus is shared, so its pressure and tilt are set back for later tests.
  stylus->setPressure(1.0f);
  stylus->setTilt(0);
}

// The web view that takes the screen's place: the key window's root, in a
// navigation controller, at `page`; closing it puts the screen back.
void expectWebViewAt(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<IMDesktopViewController>& screen,
                     const std::string& page) {
  auto nav = std::dynamic_pointer_cast<UINavigationController>(window->rootViewController());
  ASSERT_TRUE(nav);
  auto web = std::dynamic_pointer_cast<IMWebViewController>(nav->topViewController());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->startPage(), IMNetwork::urlStringWithPath("") + page);
  EXPECT_TRUE(IMWebViewController::isOpen());
  EXPECT_TRUE(screen->sketchView()) << "the drawing screen stays alive behind it";
  ASSERT_TRUE(web->closeBlock());
  // The first call fetches the block and the second runs it, which should make the screen the root
  // again.
  web->closeBlock()();
  EXPECT_EQ(window->rootViewController(), screen);
}

TEST_F(DesktopShellTest, AToastsLinkOrAnActivityOpensTheWebViewInTheScreensPlace) {
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMAppDesktopNotification,
      NSAny::dictionary({{"message", NSAny("New comment")}, {"link", NSAny("/sketch/77")}, {"duration", NSAny(5.0)}}));
  auto toasts = UIToastCenter::toastsOnView(screen_->view());
  ASSERT_EQ(toasts.size(), 1u);
  // The toast's centre is in the view's coordinates, while the injected touches are given in the
  // window's.
  const CGPoint at = screen_->view()->convertPointToView(toasts[0]->center(), window_);
  UITouchInjector finger(window_);
  finger.down(1, at, im_clock_now());
  // Lifts at the same point 0.05 s later, short and still enough to count as a tap.
  finger.up(1, at, im_clock_now() + 0.05);
  expectWebViewAt(window_, screen_, "/sketch/77");

  struct Case {
    NSAny activity;
    const char* page;
  };
  // A number becomes a sketch's page, so 42 gives /sketch/42; a string is used as the path itself;
  // nil and an empty dictionary both fall back to /activity.
  const Case cases[] = {{NSAny(int64_t(42)), "/sketch/42"}, {NSAny("/forum/post/9"), "/forum/post/9"},
                        {NSAny(), "/activity"}, {NSAny::dictionary(), "/activity"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    screen_->viewOnlineActivity(c.activity);
    // Also closes the web view and checks that the screen is back, so each round starts from the
    // same root.
    expectWebViewAt(window_, screen_, c.page);
  }
}

}  // namespace
}  // namespace desktop_shell_test

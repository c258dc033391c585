// Screen broadcast and recording over the scripted recording platform: the
// mode sheet sets camera and microphone, the broadcast tells its start,
// pause, resume and stop in toasts on the main thread (also when the
// platform answers on a worker thread), the user's refusal stays silent,
// a broadcast the service ended keeps its address until it is stopped,
// and the camera preview follows a drag exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "live/IMRecorder.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/replaykit/ReplayKit.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"
#include "tests/media/media_probe.h"

namespace screen_recorder_test {
namespace {

using media_test::waitFor;

// Plays a user, a broadcast service and the system against IMRecorder, with a scripted ReplayKit
// behind it. SetUp makes recording available, gives the recorder a screen to present on and
// collects its toasts from the notification centre into toasts_. pickMode() goes through the mode
// sheet to the service picker, and the tests then act on the picker, the controller or the
// preview. Results may arrive later through the main queue, so the tests wait with runUntil(),
// which drains that queue on each poll. The recorder and the script are shared by the whole
// process, so they are reset before and after each test.
class ScreenRecorder : public testing::Test {
 protected:
  void SetUp() override {
    im_replaykit_reset();
    ReplayKitScript available;
    available.available = true;
    im_replaykit_set_script(available);
    IMRecorder::reset();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 768, 1024));
    window_->makeKeyAndVisible();
    screen_ = std::make_shared<UIViewController>();
    window_->setRootViewController(screen_);
    // Captures the fixture, as the observer below does, so TearDown has to undo both before the
    // fixture goes.
    IMRecorder::drawingScreen() = [this] { return screen_; };
    token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        IMAppDesktopNotification, NSAny(), [this](const NSNotification& note) {
          // Checked in the observer itself, because by the time a test reads toasts_ the posting
          // thread is no longer known.
          EXPECT_TRUE(im_is_main_thread());
          EXPECT_EQ(note.object()["duration"].doubleValue(), 6.0);
          toasts_.push_back(note.object()["message"].string());
        });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(token_);
    IMRecorder::drawingScreen() = nullptr;
    IMRecorder::reset();
    im_replaykit_reset();
    // A presented controller may itself present another, as the picker does with its error alert,
    // so this repeats until the screen is bare.
    while (screen_->presentedViewController()) {
      screen_->dismissViewControllerAnimated(false);
      im_run_loop_drain();
    }
    im_run_loop_run_for(0.3);
    window_.reset();
    UIApplication::setSharedApplication(nullptr);
    im_device_reset_profile();
  }
  bool runUntil(const std::function<bool()>& done) {
    return waitFor([&] {
      // Draining inside the poll is what runs the work queued for the main thread; merely waiting
      // would hold up the very answer waited for.
      im_run_loop_drain();
      return done();
    });
  }
  std::shared_ptr<UIAlertController> alert() const {
    // Null both when nothing is presented and when it is something other than an alert, such as
    // the picker.
    return std::dynamic_pointer_cast<UIAlertController>(screen_->presentedViewController());
  }
  // Chooses `option` of the mode sheet and waits for the service picker.
  std::shared_ptr<RPBroadcastActivityViewController> pickMode(const std::string& option) {
    IMRecorder::startBroadcasting();
    auto sheet = alert();
    EXPECT_TRUE(sheet);
    // EXPECT_TRUE does not leave the method and ASSERT_TRUE cannot be used in one that returns a
    // value, so a missing sheet is handled here.
    if (!sheet) return nullptr;
    EXPECT_EQ(sheet->title(), "Choose broadcast mode");
    EXPECT_TRUE(sheet->tapActionWithTitle(option));
    std::shared_ptr<RPBroadcastActivityViewController> picker;
    EXPECT_TRUE(runUntil([&] {
      // The cast stays null while the mode sheet is still the presented controller, so the wait
      // ends only at the picker.
      picker = std::dynamic_pointer_cast<RPBroadcastActivityViewController>(screen_->presentedViewController());
      return picker != nullptr;
    }));
    return picker;
  }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> screen_;
  NSNotificationObserverToken token_;
  std::vector<std::string> toasts_;
};

TEST_F(ScreenRecorder, ABroadcastTellsItsStepsOnTheMainThread) {
  // The second round has the platform answer off the main queue; the toasts must come in the same
  // order and still on the main thread.
  for (bool onMain : {true, false}) {
    SCOPED_TRACE(onMain);
    // Changes one flag in a copy of the current script, which keeps the availability set in SetUp.
    ReplayKitScript script = im_replaykit_script();
    script.handlersOnMainQueue = onMain;
    im_replaykit_set_script(script);
    toasts_.clear();
    auto picker = pickMode("Screen Only");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_FALSE(RPScreenRecorder::sharedRecorder()->isCameraEnabled());
    EXPECT_TRUE(IMRecorder::isMicEnabled());
    picker->userPicksService();
    // Waits for the toast as well as the flag, so that the start message is already first in the
    // list when pausing adds its own.
    ASSERT_TRUE(runUntil([&] { return IMRecorder::isBroadcasting() && !toasts_.empty(); }));
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_EQ(IMRecorder::broadcastUrl(), script.broadcastURL);
    IMRecorder::pauseBroadcast();
    // Read straight after the call: the paused state must change at once, while the toasts may
    // come later and are awaited together below.
    EXPECT_TRUE(IMRecorder::isBroadcastingPaused());
    IMRecorder::resumeBroadcast();
    EXPECT_FALSE(IMRecorder::isBroadcastingPaused());
    IMRecorder::stopBroadcasting();
    ASSERT_TRUE(runUntil([&] { return toasts_.size() == 4; }));
    EXPECT_EQ(toasts_, (std::vector<std::string>{"Livestream has started!", "Livestream paused.",
                                                 "Livestream resumed.", "Livestream has stopped."}));
    EXPECT_EQ(IMRecorder::broadcastUrl(), "");
    EXPECT_FALSE(IMRecorder::isBroadcasting());
  }
}

TEST_F(ScreenRecorder, ABroadcastTheServiceEndedKeepsItsAddressUntilStopped) {
  auto picker = pickMode("Screen Only");
  ASSERT_TRUE(picker);
  auto controller = picker->userPicksService();
  ASSERT_TRUE(runUntil([&] { return IMRecorder::isBroadcasting() && toasts_.size() == 1; }));
  controller->serviceEnds(NSError::errorWithDomain("test", 3, "The service ended."));
  // The toast and the alert are separate results, so both are awaited before either is checked.
  ASSERT_TRUE(runUntil([&] { return toasts_.size() == 2 && alert(); }));
  EXPECT_EQ(toasts_.back(), "Livestream has stopped.");
  EXPECT_EQ(alert()->message(), "The service ended.");
  EXPECT_FALSE(IMRecorder::isBroadcasting());
  EXPECT_EQ(IMRecorder::broadcastUrl(), im_replaykit_script().broadcastURL);
  // The broadcast is already over, yet stopping it still clears the address and adds a third
  // toast.
  IMRecorder::stopBroadcasting();
  ASSERT_TRUE(runUntil([&] { return toasts_.size() == 3; }));
  EXPECT_EQ(IMRecorder::broadcastUrl(), "");
}

TEST_F(ScreenRecorder, TheUsersRefusalIsSilentAndOtherErrorsShowAnAlert) {
  auto picker = pickMode("Screen & Camera");
  ASSERT_TRUE(picker);
  picker->userDeclines();
  ASSERT_TRUE(runUntil([&] { return !screen_->presentedViewController(); }));
  // One more drain gives a late alert its chance to appear before its absence is checked.
  im_run_loop_drain();
  EXPECT_FALSE(alert());
  picker = pickMode("Screen & Camera");
  ASSERT_TRUE(picker);
  picker->userFails(NSError::errorWithDomain("test", 7, "The service is down."));
  ASSERT_TRUE(runUntil([&] {
    // The error is shown on top of the picker, so it is looked up there; alert() would find the
    // picker on the screen and return null.
    auto a = std::dynamic_pointer_cast<UIAlertController>(picker->presentedViewController());
    return a && a->title() == "Error" && a->message() == "The service is down.";
  }));
  EXPECT_TRUE(toasts_.empty());
  // "Cancel" does nothing.
  while (screen_->presentedViewController()) {
    screen_->dismissViewControllerAnimated(false);
    im_run_loop_drain();
  }
  IMRecorder::startBroadcasting();
  ASSERT_TRUE(alert());
  alert()->tapActionWithTitle("Cancel");
  // Nothing signals that a picker will not come, so the test allows 0.3 s for one to appear.
  im_run_loop_run_for(0.3);
  EXPECT_FALSE(std::dynamic_pointer_cast<RPBroadcastActivityViewController>(screen_->presentedViewController()));
}

TEST_F(ScreenRecorder, TheCameraPreviewFollowsADragExactly) {
  auto picker = pickMode("Screen & Camera");
  ASSERT_TRUE(picker);
  EXPECT_TRUE(IMRecorder::cameraWanted());
  EXPECT_TRUE(IMRecorder::isCameraEnabled());
  picker->userPicksService();
  ASSERT_TRUE(runUntil([&] { return IMRecorder::cameraPreview() != nullptr; }));
  auto preview = IMRecorder::cameraPreview();
  EXPECT_EQ(preview->superview(), screen_->view());
  // Puts the preview's centre at a known place under the finger, so the touch lands on it and the
  // end position can be compared exactly.
  preview->setCenter(CGPointMake(300, 400));
  UITouchInjector in(window_);
  double t = 1;
  in.down(1, CGPointMake(300, 400), t += 0.01);
  // Four equal steps: the first reaches (307.5, 395) and the last (330, 380), where the finger
  // lifts.
  for (int i = 1; i <= 4; ++i) in.move(1, CGPointMake(300 + 30.0 * i / 4, 400 - 20.0 * i / 4), t += 0.01);
  in.up(1, CGPointMake(330, 380), t += 0.01);
  im_run_loop_drain();
  // The centre must move by the full 30 and -20 points; a drag that lost its first few points to a
  // threshold would end short.
  EXPECT_EQ(preview->center().x, 330);
  EXPECT_EQ(preview->center().y, 380);
  IMRecorder::enableCamera(false);
  EXPECT_FALSE(IMRecorder::cameraPreview());
  // The local pointer keeps the view alive, so its removal from the screen can be checked after
  // the recorder has let go of it.
  EXPECT_FALSE(preview->superview());
}

TEST_F(ScreenRecorder, WithoutAServiceStartingABroadcastSaysSo) {
  im_replaykit_reset();  // nothing available
  EXPECT_FALSE(IMRecorder::isAvailable());
  IMRecorder::startBroadcasting();
  ASSERT_TRUE(alert());
  alert()->tapActionWithTitle("Screen Only");
  // The mode sheet is an alert controller too, so the title is what tells the error from the
  // sheet.
  ASSERT_TRUE(runUntil([&] { return alert() && alert()->title() == "Error"; }));
  EXPECT_EQ(alert()->message(), "Screen broadcasting is not available.");
  EXPECT_FALSE(IMRecorder::isBroadcasting());
}

TEST_F(ScreenRecorder, OlderSystemsOfferNeitherRecordingNorCamera) {
  // Both switches are turned on first, so a false answer below can only come from the system
  // version.
  RPScreenRecorder::sharedRecorder()->setMicrophoneEnabled(true);
  RPScreenRecorder::sharedRecorder()->setCameraEnabled(true);
  const struct {
    const char* version;
    bool recording, camera;
  } cases[] = {{"8.4", false, false}, {"9.3", true, false}, {"10.0", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Only the version changes in the copied profile; TearDown puts the default profile back.
    ImDeviceProfile profile = im_device_profile();
    profile.systemVersion = c.version;
    im_device_set_profile(profile);
    EXPECT_EQ(IMRecorder::isAvailable(), c.recording);
    EXPECT_EQ(IMRecorder::isMicEnabled(), c.recording);
    EXPECT_EQ(IMRecorder::isCameraEnabled(), c.camera);
  }
}

TEST_F(ScreenRecorder, ARecordingEndsInItsPreview) {
  IMRecorder::beginRecording();
  ASSERT_TRUE(IMRecorder::isRecording());
  EXPECT_TRUE(IMRecorder::isMicEnabled());
  IMRecorder::finishRecording();
  std::shared_ptr<RPPreviewViewController> preview;
  ASSERT_TRUE(runUntil([&] {
    preview = std::dynamic_pointer_cast<RPPreviewViewController>(screen_->presentedViewController());
    return preview != nullptr;
  }));
  EXPECT_EQ(preview->modalPresentationStyle(), UIModalPresentationFullScreen);
  preview->userFinishes({"share"});
  ASSERT_TRUE(runUntil([&] { return !screen_->presentedViewController(); }));

  // The refusal goes first because it must leave no alert; the other code leaves one on the
  // screen, which would spoil the check if the order were turned round.
  for (long code : {RPRecordingErrorUserDeclined, -5807L}) {
    ReplayKitScript script = im_replaykit_script();
    script.startRecordingError = NSError::errorWithDomain(RPRecordingErrorDomain, code, "Recording failed.");
    im_replaykit_set_script(script);
    IMRecorder::beginRecording();
    im_run_loop_run_for(0.2);
    EXPECT_EQ(alert() != nullptr, code != RPRecordingErrorUserDeclined) << code;
    if (alert()) {
      EXPECT_EQ(alert()->message(), "Recording failed.");
    }
  }
}

}  // namespace
}  // namespace screen_recorder_test

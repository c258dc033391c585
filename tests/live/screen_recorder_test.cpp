// The screen recorder on a system without one: nothing is available or
// running, starting a broadcast says so, and pause and resume only tell
// the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "live/IMRecorder.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

namespace screen_recorder_test {
namespace {

TEST(ScreenRecorder, AnswersNotAvailableAndTellsTheUser) {
  EXPECT_FALSE(IMRecorder::isAvailable());
  EXPECT_FALSE(IMRecorder::isRecording());
  EXPECT_FALSE(IMRecorder::isBroadcasting());
  EXPECT_FALSE(IMRecorder::isBroadcastingPaused());
  EXPECT_EQ(IMRecorder::broadcastUrl(), "");
  IMRecorder::enableCamera(true);
  IMRecorder::enableMic(true);
  EXPECT_TRUE(IMRecorder::cameraWanted());
  EXPECT_FALSE(IMRecorder::isCameraEnabled());
  EXPECT_FALSE(IMRecorder::isMicEnabled());
  IMRecorder::updateCameraView();
  IMRecorder::enableCamera(false);
  EXPECT_FALSE(IMRecorder::cameraWanted());

  std::vector<std::pair<std::string, double>> toasts;
  auto center = NSNotificationCenter::defaultCenter();
  auto token = center->addObserverForName(IMAppDesktopNotification, NSAny(), [&](const NSNotification& note) {
    toasts.emplace_back(note.object()["message"].string(), note.object()["duration"].doubleValue());
  });
  IMRecorder::pauseBroadcast();
  IMRecorder::resumeBroadcast();
  IMRecorder::stopBroadcasting();
  center->removeObserver(token);
  EXPECT_EQ(toasts, (std::vector<std::pair<std::string, double>>{{"Livestream paused.", 6.0},
                                                                   {"Livestream resumed.", 6.0}}));

  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  auto window = UIWindow::make(CGRectMake(0, 0, 400, 600));
  window->makeKeyAndVisible();
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  IMRecorder::startBroadcasting();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(root->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error");
  EXPECT_FALSE(IMRecorder::isBroadcasting());
  root->dismissViewControllerAnimated(false);
  im_run_loop_run_for(0.5);
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
}  // namespace screen_recorder_test

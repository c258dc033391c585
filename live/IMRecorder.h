#pragma once
// Screen recording and screen broadcast for the drawing screen, over the
// platform's screen recorder. Progress reaches the user as toasts over the
// drawing screen; errors (except the user's refusal) as an "Error" alert.
// The platform may call back on any thread: every handler hops to the main
// queue before it shows, presents or dismisses anything. Class operations:
// main thread only.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/replaykit/ReplayKit.h"

class UIGestureRecognizer;
class UIView;
class UIViewController;

// The platform's callbacks of one picker, broadcast or preview, and the
// camera preview's drag.
class IMRecorderDelegate : public RPBroadcastActivityViewControllerDelegate,
                           public RPBroadcastControllerDelegate,
                           public RPPreviewViewControllerDelegate,
                           public std::enable_shared_from_this<IMRecorderDelegate> {
 public:
  void broadcastActivityViewControllerDidFinish(RPBroadcastActivityViewController& picker,
                                                const std::shared_ptr<RPBroadcastController>& controller,
                                                const NSErrorPtr& error) override;
  void broadcastControllerDidFinishWithError(RPBroadcastController& controller, const NSErrorPtr& error) override;
  void broadcastControllerDidUpdateServiceInfo(RPBroadcastController&, const NSAny&) override {}
  void previewControllerDidFinish(RPPreviewViewController& controller) override;
  void previewControllerDidFinishWithActivityTypes(RPPreviewViewController& controller,
                                                   const std::set<std::string>& activityTypes) override;
  void onCameraViewPan(UIGestureRecognizer& gesture);
};

class IMRecorder {
 public:
  // The toasts' texts, shown for kToastSeconds.
  static constexpr const char* kStartedMessage = "Livestream has started!";
  static constexpr const char* kStoppedMessage = "Livestream has stopped.";
  static constexpr const char* kPausedMessage = "Livestream paused.";
  static constexpr const char* kResumedMessage = "Livestream resumed.";
  static constexpr double kToastSeconds = 6.0;

  static bool isAvailable();
  static bool isRecording();
  static void beginRecording();
  static void finishRecording();
  static void startBroadcasting();
  static void stopBroadcasting();
  static bool isBroadcasting();
  static bool isBroadcastingPaused();
  static void pauseBroadcast();
  static void resumeBroadcast();
  static std::string broadcastUrl();
  static void enableCamera(bool enabled);
  static void enableMic(bool enabled);
  static bool isCameraEnabled();
  static bool isMicEnabled();
  static void updateCameraView();

  // Whether the camera's picture is wanted with a broadcast (off at launch).
  static bool cameraWanted();
  // The camera preview while it is shown.
  static std::shared_ptr<UIView> cameraPreview();
  // The drawing screen, or null when it is not the window's root; unless
  // set, the key window's root controller when it is the drawing screen.
  static std::function<std::shared_ptr<UIViewController>()>& drawingScreen();
  // Forgets the process-wide state (between tests).
  static void reset();

 private:
  friend class IMRecorderDelegate;
  static void broadcastStarted(const NSErrorPtr& error);
};

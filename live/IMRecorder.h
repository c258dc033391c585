#pragma once
// Screen recording and screen broadcast for the drawing screen. This
// system offers no screen recorder, broadcast service or camera preview:
// every query answers "not available" ("" for the address), starting a
// broadcast explains that it cannot start, and pause and resume only tell
// the user, as they do when no broadcast is running.
#include <string>

class IMRecorder {
 public:
  // The texts of the toasts (shown for kToastSeconds).
  static constexpr const char* kPausedMessage = "Livestream paused.";
  static constexpr const char* kResumedMessage = "Livestream resumed.";
  static constexpr double kToastSeconds = 6.0;

  static bool isAvailable() { return false; }
  static bool isRecording() { return false; }
  static bool isBroadcasting() { return false; }
  static bool isBroadcastingPaused() { return false; }
  static bool isCameraEnabled() { return false; }
  static bool isMicEnabled() { return false; }
  static std::string broadcastUrl() { return ""; }

  // Shows the error of a broadcast service that cannot be offered.
  static void startBroadcasting();
  static void pauseBroadcast();
  static void resumeBroadcast();
  // Nothing runs, so nothing is finished.
  static void stopBroadcasting() {}
  // Whether the camera's picture is wanted with a broadcast (off at launch).
  static void enableCamera(bool enabled);
  static bool cameraWanted();
  // No microphone to switch here.
  static void enableMic(bool /*enabled*/) {}
  // Places the camera preview on the drawing screen; without a preview
  // from the recorder, nothing is shown.
  static void updateCameraView();
};

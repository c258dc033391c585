// The screen recorder of a system without one: a clear error on starting,
// the messages of pause and resume, and the wanted-camera switch.
#include "live/IMRecorder.h"

#include "canvas/SketchView.h"  // IMAppDesktopNotification
#include "panels/IMAlertController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

bool g_cameraWanted = false;

void toast(const char* message) {
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMAppDesktopNotification, NSAny::dictionary({{"message", NSAny::string(NSLocalizedString(message, ""))},
                                                   {"duration", NSAny::real(IMRecorder::kToastSeconds)}}));
}

}  // namespace

void IMRecorder::startBroadcasting() {
  IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                    NSLocalizedString("Screen broadcasting is not available on this system.", ""));
}

void IMRecorder::pauseBroadcast() { toast(kPausedMessage); }

void IMRecorder::resumeBroadcast() { toast(kResumedMessage); }

void IMRecorder::enableCamera(bool enabled) {
  g_cameraWanted = enabled;
  updateCameraView();
}

bool IMRecorder::cameraWanted() { return g_cameraWanted; }

void IMRecorder::updateCameraView() {
  // The recorder offers no camera preview, so none is kept or shown.
}

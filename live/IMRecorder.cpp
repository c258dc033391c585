// The screen recorder's process-wide state: the running broadcast's
// controller (kept until stopBroadcasting, even after the service ended
// it), the one delegate object, the wanted camera and its preview.
#include "live/IMRecorder.h"

#include "canvas/SketchView.h"  // IMAppDesktopNotification
#include "canvas/SketchViewHost.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"

namespace {

// One instance lives behind state(); its fields are read and written without a lock, so platform
// callbacks reach them through onMain.
struct RecorderState {
  std::shared_ptr<RPBroadcastController> controller;
  // Owns the delegate handed to the picker, preview or broadcast. A new picker or preview replaces
  // it.
  std::shared_ptr<IMRecorderDelegate> delegate;
  bool cameraWanted = false;
  std::shared_ptr<UIView> cameraPreview;
  // Centre of the camera preview when the current drag began.
  CGPoint panStart = CGPointZero;
  std::function<std::shared_ptr<UIViewController>()> drawingScreen;
};

RecorderState& state() {
  static RecorderState s;
  return s;
}

double systemVersion() { return UIDevice::currentDevice()->systemVersionValue(); }

std::shared_ptr<RPScreenRecorder> recorder() { return RPScreenRecorder::sharedRecorder(); }

// Runs `block` on the main queue: at once when already there.
void onMain(std::function<void()> block) {
  // On the main thread the block has finished before onMain returns; from another thread it runs
  // later, so callers can't count on either order.
  if (im_is_main_thread()) return block();
  dispatch_async(dispatch_get_main_queue(), std::move(block));
}

void toast(const char* message) {
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMAppDesktopNotification, NSAny::dictionary({{"message", NSAny::string(NSLocalizedString(message, ""))},
                                                   {"duration", NSAny::real(IMRecorder::kToastSeconds)}}));
}

// A null error is accepted and gives an alert with an empty body, which happens when the platform
// delivers neither a result nor an error.
void errorAlert(const NSErrorPtr& error) {
  IMAlertController::alertWithTitle(NSLocalizedString("Error", ""), error ? error->localizedDescription() : "");
}

std::shared_ptr<UIViewController> windowRoot() {
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  return window ? window->rootViewController() : nullptr;
}

// A hook that has been set decides alone: if it returns null, the key window isn't tried.
// Otherwise the root controller counts as the drawing screen by its class name.
std::shared_ptr<UIViewController> drawingScreenNow() {
  if (state().drawingScreen) return state().drawingScreen();
  auto root = windowRoot();
  return root && root->className() == "IMDesktopViewController" ? root : nullptr;
}

void removeCameraPreview() {
  if (state().cameraPreview) state().cameraPreview->removeFromSuperview();
  state().cameraPreview.reset();
}

}  // namespace

// --- queries ----------------------------------------------------------------

bool IMRecorder::isAvailable() { return systemVersion() >= 9 && recorder()->isAvailable(); }
// The version test comes first so that an older system returns false without the recorder being
// touched.
bool IMRecorder::isRecording() { return systemVersion() >= 9 && recorder()->isRecording(); }
// Having a controller isn't enough, since it stays stored after the service has ended the
// broadcast; the controller itself is asked.
bool IMRecorder::isBroadcasting() { return state().controller && state().controller->isBroadcasting(); }
bool IMRecorder::isBroadcastingPaused() { return state().controller && state().controller->isPaused(); }
bool IMRecorder::isCameraEnabled() { return systemVersion() >= 10 && recorder()->isCameraEnabled(); }
bool IMRecorder::isMicEnabled() { return systemVersion() >= 9 && recorder()->isMicrophoneEnabled(); }
// This is the stored wish, which can differ from isCameraEnabled, the recorder's own state.
bool IMRecorder::cameraWanted() { return state().cameraWanted; }
std::shared_ptr<UIView> IMRecorder::cameraPreview() { return state().cameraPreview; }

std::string IMRecorder::broadcastUrl() {
  auto url = state().controller ? state().controller->broadcastURL() : nullptr;
  return url ? url->absoluteString() : "";
}

// Returns the stored hook by reference, so callers assign to it; assigning an empty function
// brings back the key window lookup.
std::function<std::shared_ptr<UIViewController>()>& IMRecorder::drawingScreen() { return state().drawingScreen; }

void IMRecorder::reset() {
  // Must precede the overwrite below, which would drop the pointer needed to detach the preview
  // from its superview.
  removeCameraPreview();
  // The hook is moved out and put back, so it survives the reset while the rest returns to its
  // defaults.
  auto screen = std::move(state().drawingScreen);
  state() = RecorderState{};
  state().drawingScreen = std::move(screen);
}

// --- screen recording -------------------------------------------------------

void IMRecorder::beginRecording() {
  recorder()->setMicrophoneEnabled(true);
  recorder()->startRecordingWithHandler([](const NSErrorPtr& error) {
    onMain([error] {
      // A refusal by the user ends quietly like a success; other errors are both logged and shown.
      if (!error || error->code() == RPRecordingErrorUserDeclined) return;
      SketchViewHost::logEvent("recorder", NSAny::dictionary({{"error", NSAny::string(error->localizedDescription())}}));
      errorAlert(error);
    });
  });
}

void IMRecorder::finishRecording() {
  recorder()->stopRecordingWithHandler([](const std::shared_ptr<RPPreviewViewController>& preview, const NSErrorPtr&) {
    onMain([preview] {
      // The handler's error is ignored; a missing preview is what counts as failure, and it is
      // logged without an alert.
      if (!preview) return SketchViewHost::logEvent("recorder", NSAny::dictionary({{"error", "nil preview"}}));
      // Stored in the state so that the delegate outlives this block; previewControllerDidFinish
      // releases it.
      state().delegate = std::make_shared<IMRecorderDelegate>();
      preview->setPreviewControllerDelegate(state().delegate);
      preview->setModalPresentationStyle(UIModalPresentationFullScreen);
      if (auto root = windowRoot()) root->presentViewController(preview, true);
    });
  });
}

void IMRecorderDelegate::previewControllerDidFinish(RPPreviewViewController& controller) {
  // Takes a share of the controller, because the reference alone might not stay valid until the
  // block runs on the main queue.
  auto preview = std::static_pointer_cast<UIViewController>(controller.shared_from_this());
  onMain([preview] {
    preview->dismissViewControllerAnimated(true);
    // This may destroy the very object whose method is running, so the block captures no `this`
    // and touches no member.
    state().delegate.reset();
  });
}

void IMRecorderDelegate::previewControllerDidFinishWithActivityTypes(RPPreviewViewController&,
                                                                     const std::set<std::string>&) {
  onMain([] { SketchViewHost::logEvent("recorder", NSAny::dictionary({{"action", "shared"}})); });
}

// --- broadcast --------------------------------------------------------------

void IMRecorder::startBroadcasting() {
  // Logged before the question is asked, so requests that end in Cancel are counted too.
  SketchViewHost::logEvent("recorder", NSAny::dictionary({{"action", "broadcast"}}));
  IMAlertController::promptOptionsWithTitle(
      NSLocalizedString("Choose broadcast mode", ""),
      NSLocalizedString("You can include a view of your camera with the livestream if you want. Which mode would "
                        "you like?",
                        ""),
      {NSLocalizedString("Screen & Camera", ""), NSLocalizedString("Screen Only", ""), NSLocalizedString("Cancel", "")},
      false, 1, nullptr, [](int32_t option) {
        // The option is the position in the list above: 0 is screen with camera, 1 is screen
        // alone, 2 is Cancel. Reordering the titles means changing these tests.
        if (option == 2) return;
        // Kept for updateCameraView, which reads it once the broadcast has started.
        state().cameraWanted = option == 0;
        recorder()->setCameraEnabled(state().cameraWanted);
        recorder()->setMicrophoneEnabled(true);
        RPBroadcastActivityViewController::loadWithHandler(
            [](const std::shared_ptr<RPBroadcastActivityViewController>& picker, const NSErrorPtr& error) {
              onMain([picker, error] {
                if (error || !picker) return errorAlert(error);
                state().delegate = std::make_shared<IMRecorderDelegate>();
                picker->setDelegate(state().delegate);
                picker->setModalPresentationStyle(UIModalPresentationFormSheet);
                // Without a drawing screen the picker isn't presented and the request ends here.
                if (auto screen = drawingScreenNow())
                  screen->presentViewController(picker, true);
              });
            });
      });
}

void IMRecorderDelegate::broadcastActivityViewControllerDidFinish(
    RPBroadcastActivityViewController& picker, const std::shared_ptr<RPBroadcastController>& controller,
    const NSErrorPtr& error) {
  auto sheet = std::static_pointer_cast<UIViewController>(picker.shared_from_this());
  // Keeps the delegate alive across the hop to the main queue, even if the state has replaced it
  // by then; the same object then serves the broadcast.
  auto self = shared_from_this();
  onMain([sheet, controller, error, self] {
    // A refusal closes the sheet without an alert.
    if (error && error->code() == RPRecordingErrorUserDeclined) return sheet->dismissViewControllerAnimated(true);
    if (error || !controller) return errorAlert(error);
    state().controller = controller;
    controller->setDelegate(self);
    // The broadcast starts in the completion of the dismissal, so the sheet is gone before the
    // start's toast or alert appears.
    sheet->dismissViewControllerAnimated(true, [controller] {
      controller->startBroadcastWithHandler(
          [](const NSErrorPtr& e) { onMain([e] { IMRecorder::broadcastStarted(e); }); });
    });
  });
}

// Last step of the start, run on the main queue. The preview is attached here rather than when the
// mode is chosen, so a failed start adds none.
void IMRecorder::broadcastStarted(const NSErrorPtr& error) {
  if (error) return errorAlert(error);
  toast(kStartedMessage);
  updateCameraView();
}

void IMRecorderDelegate::broadcastControllerDidFinishWithError(RPBroadcastController&, const NSErrorPtr& error) {
  onMain([error] {
    toast(IMRecorder::kStoppedMessage);
    // Looks at the preview again: it is taken down if the recorder no longer offers one. The
    // controller stays stored until stopBroadcasting.
    IMRecorder::updateCameraView();
    if (error) errorAlert(error);
  });
}

void IMRecorder::stopBroadcasting() {
  // A local share keeps the controller alive while the finish is requested. Without a controller
  // nothing happens, not even a toast.
  auto controller = state().controller;
  if (!controller) return;
  controller->finishBroadcastWithHandler([](const NSErrorPtr&) {
    onMain([] {
      toast(kStoppedMessage);
      // State is released in the handler, not before, so the broadcast keeps its controller and
      // delegate while finishing. The handler's error doesn't prevent this.
      state().controller.reset();
      state().delegate.reset();
      removeCameraPreview();
    });
  });
}

void IMRecorder::pauseBroadcast() {
  if (state().controller) state().controller->pauseBroadcast();
  toast(kPausedMessage);
}

void IMRecorder::resumeBroadcast() {
  if (state().controller) state().controller->resumeBroadcast();
  toast(kResumedMessage);
}

// --- camera -----------------------------------------------------------------

void IMRecorder::enableCamera(bool enabled) {
  state().cameraWanted = enabled;
  // The camera is switched before updateCameraView asks the recorder for its preview view.
  recorder()->setCameraEnabled(enabled);
  if (enabled) {
    updateCameraView();
  } else {
    removeCameraPreview();
  }
}

void IMRecorder::enableMic(bool enabled) { recorder()->setMicrophoneEnabled(enabled); }

// Brings the screen in line with the wish and can be called repeatedly. The preview needs the
// wish, a view from the recorder and a drawing screen; if one is lacking, the old preview is
// removed.
void IMRecorder::updateCameraView() {
  if (systemVersion() < 9) return;
  auto preview = state().cameraWanted ? recorder()->cameraPreviewView() : nullptr;
  auto screen = drawingScreenNow();
  if (!preview || !screen) return removeCameraPreview();
  // Already on screen: adding it again would also attach a second pan recognizer.
  if (state().cameraPreview == preview && preview->superview()) return;
  state().cameraPreview = preview;
  screen->view()->addSubview(preview);
  // The delegate may have been released, for instance after a recording's preview closed, and the
  // drag needs one.
  if (!state().delegate) state().delegate = std::make_shared<IMRecorderDelegate>();
  // The handler holds the delegate weakly, so once that is gone a drag does nothing.
  std::weak_ptr<IMRecorderDelegate> weak = state().delegate;
  preview->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>(
      state().delegate, [weak](UIGestureRecognizer& g) {
        if (auto d = weak.lock()) d->onCameraViewPan(g);
      }));
}

void IMRecorderDelegate::onCameraViewPan(UIGestureRecognizer& gesture) {
  auto view = gesture.view();
  if (!view) return;
  if (gesture.state() == UIGestureRecognizerStateBegan) state().panStart = view->center();
  const CGPoint t = static_cast<UIPanGestureRecognizer&>(gesture).translationInView(view->superview());
  // The translation is counted from the start of the drag, so it is added to the saved centre, not
  // the current one, which would add earlier movement again. A start at (100, 80) with a
  // translation of (30, -10) gives (130, 70).
  view->setCenter(CGPointMake(state().panStart.x + t.x, state().panStart.y + t.y));
}

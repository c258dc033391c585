// The main menu's capture words: the time-lapse recording (options dialog
// first, export screen last), the screen broadcast and the live stream with
// its chat floater. The screen keeps no capture state of its own: the
// recorders and the stream answer for themselves, and the chat floater is
// the one among this screen's subviews.
#include <memory>
#include <string>

#include "canvas/SketchView.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopViewController.h"
#include "live/IMChatFloater.h"
#include "live/IMRecorder.h"
#include "live/IMVideoRecorder.h"
#include "live/LiveStream.h"
#include "live/RecorderExport.h"
#include "live/RecorderOptions.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "util/image.h"

namespace {

bool capture_on_tablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// Without `object` the notification carries nil, and a receiver may read that as a meaning of its
// own: onChatShow takes nil as "toggle", so the capture words pass an explicit true or false to
// it.
void capture_post(const char* name, const NSAny& object = NSAny()) {
  NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
}

// Every word here needs a branch in runCaptureWord or runBroadcastWord, because the registered
// blocks drop the false that an unknown word returns. The entries are string literals, so a block
// can keep the bare pointer for as long as it lives.
const char* const kCaptureWords[] = {"upload",          "record-start",     "record-pause",    "record-resume",
                                     "record-stop",     "broadcast-start",  "broadcast-pause", "broadcast-resume",
                                     "broadcast-stop",  "prompt-broadcast", "livestream-start", "livestream-stop"};

}  // namespace

void IMDesktopViewController::menuRegisterCaptureWords(const std::shared_ptr<IMDeck>& deck,
                                                       const std::weak_ptr<IMDeckController>& page) {
  std::weak_ptr<IMDesktopViewController> weak = self();
  for (const char* word : kCaptureWords) {
    // The block holds screen and page weakly, so the deck keeps neither alive. `shown` stays
    // locked during the call, which keeps the raw page pointer valid even when the word closes the
    // menu; a page already gone arrives as nullptr.
    deck->registerBlock([weak, page, word] {
      auto screen = weak.lock();
      auto shown = page.lock();
      if (screen) screen->runCaptureWord(word, shown.get());
    }, word);
  }
}

// The result tells whether the word was known, not whether the recorder or stream did what was
// asked. `page` matters to "prompt-broadcast" alone.
bool IMDesktopViewController::runCaptureWord(const std::string& word, IMDeckController* page) {
  if (word == "upload") {
    ioMenuOnOnlineUpload();
  } else if (word == "record-start") {
    ioMenuOnRecordStart();
  } else if (word == "record-pause") {
    IMVideoRecorder::pause();
    ioMenuOnRecordPause();
  } else if (word == "record-resume") {
    // The canvas may have been unloaded, which leaves sketchView_ empty, so it is restored before
    // the recorder receives it.
    ensureSketchView();
    IMVideoRecorder::resumeWithView(sketchView_);
    ioMenuOnRecordResume();
  } else if (word == "record-stop") {
    // The recording is stopped before the export screen opens on it.
    IMVideoRecorder::stopCurrent();
    ioMenuOnRecordDone();
  } else if (word.rfind("broadcast-", 0) == 0) {
    return runBroadcastWord(word);
  } else if (word == "prompt-broadcast") {
    menuPromptBroadcast(page);
  } else if (word == "livestream-start") {
    popoverKill();
    // The floater is requested before the stream starts. The explicit true leaves one that is
    // already open in place, where a nil object would remove it.
    capture_post(IMAppChatShowNotification, NSAny(true));
    capture_post(IMStreamStartNotification);
  } else if (word == "livestream-stop") {
    // The floater ends the stream, so one is shown for the request.
    popoverKill();
    capture_post(IMAppChatShowNotification, NSAny(true));
    capture_post(IMStreamStopNotification);
    // Hiding comes last: sent before the stop request, it would take away the floater that has to
    // handle it.
    capture_post(IMAppChatShowNotification, NSAny(false));
  } else {
    return false;
  }
  return true;
}

// The word is resolved before anything changes: "broadcast-stop" closes the popover and then
// stops, while an unlisted word such as "broadcast-x" returns false and leaves an open menu alone.
bool IMDesktopViewController::runBroadcastWord(const std::string& word) {
  void (*call)() = nullptr;
  if (word == "broadcast-start") call = IMRecorder::startBroadcasting;
  if (word == "broadcast-pause") call = IMRecorder::pauseBroadcast;
  if (word == "broadcast-resume") call = IMRecorder::resumeBroadcast;
  if (word == "broadcast-stop") call = IMRecorder::stopBroadcasting;
  if (!call) return false;
  popoverKill();
  call();
  return true;
}

void IMDesktopViewController::menuPromptBroadcast(IMDeckController* page) {
  std::weak_ptr<IMDesktopViewController> weak = self();
  std::shared_ptr<UIViewController> from = page ? page->sharedController() : self();
  const std::vector<std::string> options = {NSLocalizedString("Inkmoor", ""), NSLocalizedString("Other...", "")};
  IMAlertController::promptOptionsWithTitle("", NSLocalizedString("Broadcast to", ""), options, true, 0, from,
                                            [weak](int32_t choice) {
    auto screen = weak.lock();
    // Only 0 and 1 match the two options; with any other index nothing starts and the popover
    // stays open.
    if (choice < 0 || choice > 1 || !screen) return;
    screen->popoverKill();
    // The menu goes with the popover: the word runs from this screen.
    const std::string word = choice == 0 ? "livestream-start" : "broadcast-start";
    dispatch_async(dispatch_get_main_queue(), [weak, word] {
      if (auto s = weak.lock()) s->runCaptureWord(word, nullptr);
    });
  });
}

// A 2048 x 1536 canvas turned a quarter gives 1536 x 2048. Without a canvas the result is zero, so
// callers run ensureSketchView first.
CGSize IMDesktopViewController::recordingCanvasSize() const {
  if (!sketchView_) return CGSizeZero;
  const CGSize size = sketchView_->getCanvasSize();
  return orientation_swaps_axes(sketchView_->currentOrientation()) ? CGSizeMake(size.height, size.width) : size;
}

void IMDesktopViewController::ioMenuOnRecordStart() {
  popoverKill();
  ensureSketchView();
  auto options = std::make_shared<RecorderOptions>();
  options->setCanvasSize(recordingCanvasSize());
  std::weak_ptr<IMDesktopViewController> weak = self();
  // The block runs when the user begins, well after the dialog opened, so the canvas is ensured
  // again. The weak reference keeps the presented options from holding the screen that presents
  // them.
  options->setBeginBlock([weak](float scale) {
    auto screen = weak.lock();
    if (!screen) return;
    screen->ensureSketchView();
    // A current recorder is reused. After creation it is asked for again, and if there is still
    // none, nothing starts but the dialog closes all the same.
    if (!IMVideoRecorder::currentRecorder()) IMVideoRecorder::createWithView(screen->sketchView_);
    if (auto recorder = IMVideoRecorder::currentRecorder()) recorder->startWithSize(scale, false, false);
    screen->dismissViewControllerAnimated(false);
  });
  auto nav = UINavigationController::make(options);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  nav->setPreferredContentSize(RecorderOptions::kPreferredSize);
  presentViewController(nav, true);
}

void IMDesktopViewController::ioMenuOnRecordDone() {
  popoverKill();
  ensureSketchView();
  auto screen = RecorderExport::initWithNibName(capture_on_tablet() ? RecorderExport::kPadLayout
                                                                    : RecorderExport::kPhoneLayout);
  // The export screen reports back through recorderResumeRecording or recorderExportFinished, and
  // both dismiss it.
  screen->setDelegate(std::static_pointer_cast<RecorderExportDelegate>(self()));
  screen->setSketchView(sketchView_);
  auto nav = UINavigationController::make(screen);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->setModalPresentationStyle(UIModalPresentationFullScreen);
  nav->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  // This property exists from system 13 on; it blocks dismissal by gesture, so closing is left to
  // the delegate calls.
  if (UIDevice::currentDevice()->systemVersionValue() >= 13) nav->setModalInPresentation(true);
  presentViewController(nav, true);
}

// The recorder was already paused by runCaptureWord; only the menu is left to close.
void IMDesktopViewController::ioMenuOnRecordPause() { ioMenuClose(); }

void IMDesktopViewController::ioMenuOnRecordResume() { ioMenuClose(); }

void IMDesktopViewController::recorderResumeRecording() {
  dismissViewControllerAnimated(false);
  ensureSketchView();
  IMVideoRecorder::resumeWithView(sketchView_);
}

void IMDesktopViewController::recorderExportFinished() { dismissViewControllerAnimated(true); }

// The floater is looked up among the subviews at each call, so there is no flag to fall out of
// step when it is removed elsewhere.
void IMDesktopViewController::onChatShow(const NSNotification& note) {
  std::shared_ptr<IMChatFloater> shown;
  for (const auto& sub : view()->subviews()) {
    if (auto floater = std::dynamic_pointer_cast<IMChatFloater>(sub)) shown = floater;
  }
  const NSAny object = note.object();
  // With nil, a shown floater gives false and is removed, and a missing one gives true and is
  // added. An explicit value that matches the present state changes nothing, so repeated requests
  // never stack a second floater.
  const bool wanted = object.isNil() ? !shown : object.boolValue();
  if (shown && !wanted) return shown->removeFromSuperview();
  if (shown || !wanted) return;
  ensureSketchView();
  auto floater = IMChatFloater::initWithFrame(CGRectMake(0, 0, 320, 240));
  floater->setSketch(sketchView_);
  floater->setParentViewController(self());
  view()->addSubview(floater);
}

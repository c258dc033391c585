// The export of the joined video to the photo library, and leaving the
// screen. "Final.mov" is written afresh by every export and left in the
// temporary folder; the parts are deleted only when the person is done
// (after saving, or when discarding is confirmed), so a failed export or
// save can be tried again or the recording resumed. "Final.mov" is held
// from the start of an export until it is saved or the export failed.
#include "live/IMVideoRecorder.h"
#include "live/RecorderExport.h"
#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "canvas/SketchViewHost.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/media/AVAssetExportSession.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "util/IMTemporaryFiles.h"

namespace {

// An export runs as a chain: exportToPhotosTapped starts an asynchronous session, exportFinished
// judges its result on the main queue, and videoDidFinishSaving handles the photo library's
// answer. exportSession_, progressTimer_ and outputHold_ carry the run from step to step, and
// whichever of the two later steps ends the chain also drops the hold. A successful save puts a
// Done-style button on the right of the bar, and cancelTapped reads that style as leave to skip
// its question. Leaving goes through backTapped, which leaves the parts alone, or
// discardRecording, which clears them.
std::string Ls(const std::string& key) { return NSLocalizedString(key, ""); }

}  // namespace

void RecorderExport::exportToPhotosTapped() {
  if (player_) player_->pause();
  exportSession_ = AVAssetExportSession::exportSessionWithAsset(composition_, AVAssetExportPresetHighestQuality);
  if (!exportSession_) return;
  const std::string path = outputPath();
  outputHold_ = std::make_unique<IMTemporaryFileHold>(path);
  // An export session fails if a file already exists at its output URL, so the result of an
  // earlier export has to go first. On a first export there is nothing to remove, and the outcome
  // is ignored.
  NSFileManager::defaultManager()->removeItemAtPath(path);
  exportSession_->setOutputFileType(AVFileTypeQuickTimeMovie);
  exportSession_->setOutputURL(NSURL::fileURLWithPath(path));
  const auto nav = navigationController();
  ActivityView::showActivityForView(nav ? nav->view() : view(), Ls("Encoding"), true);
  const auto session = exportSession_;
  // The timer holds the session itself, not the screen, so polling ten times a second keeps
  // working without touching any member. That reference lasts until exportFinished stops the
  // timer.
  progressTimer_ = NSTimer::scheduledTimerWithTimeInterval(double(0.1f), true, [session](NSTimer&) {
    ActivityView::setProgress(session->progress());
  });
  // Held weakly so that a long export does not keep a dismissed screen alive; if the screen is
  // gone, the completion does nothing.
  std::weak_ptr<RecorderExport> weak = std::static_pointer_cast<RecorderExport>(shared_from_this());
  session->exportAsynchronouslyWithCompletionHandler([weak] {
    // The session may call its handler on any queue, while exportFinished changes views and
    // members that belong to the main thread.
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto s = weak.lock()) s->exportFinished();
    });
  });
}

void RecorderExport::exportFinished() {
  // Stopped before any outcome is looked at, so no path goes on polling a session that has ended.
  if (progressTimer_) progressTimer_->invalidate();
  progressTimer_.reset();
  if (!exportSession_) return outputHold_.reset();
  // Any status but completed ends the chain here, cancellation included. exportSession_ is kept on
  // this path because reportExportSessionFailure reads its error and status.
  if (exportSession_->status() != AVAssetExportSessionStatusCompleted) {
    outputHold_.reset();
    reportExportSessionFailure();
    ActivityView::removeViewAnimated(true);
    return;
  }
  const std::string path = outputPath();
  // A completed export can still be a video the photo album will not take, so this is asked before
  // saving starts.
  if (!UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(path)) {
    outputHold_.reset();
    IMAlertController::alertWithTitle(Ls("Video error"), Ls("The video could not be exported to your photo album."));
    ActivityView::removeViewAnimated(true);
    return;
  }
  ActivityView::setTitle(Ls("Saving to photos album"));
  std::weak_ptr<RecorderExport> weak = std::static_pointer_cast<RecorderExport>(shared_from_this());
  // The hold is not dropped here: the library still needs the file while it saves, and
  // videoDidFinishSaving lets go of it.
  UISaveVideoAtPathToSavedPhotosAlbum(path, [weak](const NSErrorPtr& error) {
    if (auto s = weak.lock()) s->videoDidFinishSaving(error);
  });
}

// The session's own error wins, with its recovery suggestion as the message. Without one the
// status picks the text, so a cancelled session with no error reads "Video encoding was
// cancelled"; a missing session counts as unknown and gets the general text.
void RecorderExport::reportExportSessionFailure() {
  const NSErrorPtr error = exportSession_ ? exportSession_->error() : nullptr;
  if (error) {
    IMAlertController::alertWithTitle(error->localizedDescription(), error->localizedRecoverySuggestion());
    return;
  }
  const auto status = exportSession_ ? exportSession_->status() : AVAssetExportSessionStatusUnknown;
  const char* message = status == AVAssetExportSessionStatusFailed      ? "Encoding of the video failed"
                        : status == AVAssetExportSessionStatusCancelled ? "Video encoding was cancelled"
                                                                        : "Something went wrong with video encoding";
  IMAlertController::alertWithTitle(Ls("Video error"), Ls(message));
}

void RecorderExport::videoDidFinishSaving(const NSErrorPtr& error) {
  ActivityView::removeViewAnimated(true);
  exportSession_.reset();
  outputHold_.reset();
  // duration_ is invalid until a duration has been set; the log then gets a length of 0.
  const double length = CMTIME_IS_VALID(duration_) ? CMTimeGetSeconds(duration_) : 0;
  if (error) {
    SketchViewHost::logEvent("videoError", NSAny::dictionary({{"domain", NSAny::string(error->domain())},
                                                              {"code", NSAny::integer(error->code())},
                                                              {"length", NSAny(length)},
                                                              {"parts", NSAny::integer(videoParts_)}}));
    // Only this pair of domain and code gets the advice about Photos access; other errors show
    // their own description. Either way the bar button stays as it was, so leaving still asks
    // first.
    if (error->domain() == ALAssetsLibraryErrorDomain && error->code() == -3310) {
      IMAlertController::alertWithTitle(
          Ls("Error"), Ls("There was error exporting to your photos library. Please make sure you have allowed "
                          "Inkmoor access to your Photos from the iOS Settings app and try again."));
    } else {
      IMAlertController::alertWithTitle(Ls("Error"), error->localizedDescription());
    }
    return;
  }
  SketchViewHost::logEvent("videoSave",
                           NSAny::dictionary({{"length", NSAny(length)}, {"parts", NSAny::integer(videoParts_)}}));
  IMAlertController::alertWithTitle("", Ls("Your recording has been saved to your photos library."));
  std::weak_ptr<RecorderExport> weak = std::static_pointer_cast<RecorderExport>(shared_from_this());
  auto done = UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
    if (auto s = weak.lock()) s->cancelTapped();
  });
  // cancelTapped tests this style, not the kind of button, so it must be set for the next tap to
  // leave without asking.
  done->setStyle(UIBarButtonItemStyleDone);
  navigationItem().setRightBarButtonItem(done);
}

// Observers go before the delegate is told, since its answer is to dismiss this screen.
void RecorderExport::backTapped() {
  removeObservers();
  if (auto d = delegate_.lock()) d->recorderResumeRecording();
}

void RecorderExport::cancelTapped() {
  if (player_) player_->pause();
  const auto right = navigationItem().rightBarButtonItem();
  if (right && right->style() == UIBarButtonItemStyleDone) {
    discardRecording();
    return;
  }
  std::weak_ptr<RecorderExport> weak = std::static_pointer_cast<RecorderExport>(shared_from_this());
  IMAlertController::confirmWithTitle("", Ls("Do you really want to discard this recording?"), Ls("Yes"), Ls("No"),
                                      [weak](bool yes) {
                                        auto s = weak.lock();
                                        // The answer comes later, when the screen may be gone.
                                        // "No" changes nothing, though the preview stays paused.
                                        if (s && yes) s->discardRecording();
                                      });
}

// Both ways out of cancelTapped end here. The parts are cleared before the delegate hears that the
// screen is done.
void RecorderExport::discardRecording() {
  removeObservers();
  IMVideoRecorder::clearUnfinished();
  if (auto d = delegate_.lock()) d->recorderExportFinished();
}

// The co-op's document: a HEAD for its length, then a download in an
// ephemeral session that reports progress and imports the file into a new
// save slot before the file goes away.
#include <algorithm>
#include <cstdio>

#include "community/IMNetwork.h"
#include "community/SkCoOpPreview.h"
#include "documents/SketchSaveSlots.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/net/NSURLSession.h"
#include "platform/net/url_error.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"

// The flag is set only once the address has parsed, so a bad address raises the alert and can be
// tried again, while a second call during the length request returns at once.
void SkCoOpPreview::handleDownload() {
  if (downloadRequested_) return;
  auto address = NSURL::URLWithString(documentAddress());
  if (!address) {
    im_log("Co-op %s has no download address", info_.id.c_str());
    failed();
    return;
  }
  downloadRequested_ = true;
  // Both caches are bypassed so that the length comes from the server, and the five second limit
  // keeps a slow HEAD from holding up the download for long.
  NSURLRequest head(address, NSURLRequestReloadIgnoringLocalAndRemoteCacheData, 5);
  head.setHTTPMethod("HEAD");
  head.setValue(IMNetwork::getUserAgent(), "User-Agent");
  // The reply may come after the sheet has gone, so the request holds only a weak pointer and a
  // late answer is dropped.
  std::weak_ptr<SkCoOpPreview> weak = self();
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
      head, [weak](const NSAny&, const std::shared_ptr<NSURLResponse>& response, const NSErrorPtr&) {
        // A failed HEAD does not stop the download: without a response the length is passed on as
        // unknown, and the file is fetched all the same.
        const int64_t length = response ? response->expectedContentLength() : NSURLSessionTransferSizeUnknown;
        // startDownload() changes views and reads presentation state, so it has to run on the main
        // queue.
        dispatch_async(dispatch_get_main_queue(), [weak, length] {
          if (auto preview = weak.lock()) preview->startDownload(length);
        });
      });
  task->resume();
}

void SkCoOpPreview::startDownload(int64_t announcedLength) {
  // Dismissed while the length was asked for: nothing more to do.
  if (!presentingViewController()) return;
  // Stored before the task starts, because didWriteData() falls back on it from the session's
  // callbacks.
  downloadSize_ = announcedLength;
  auto configuration = NSURLSessionConfiguration::ephemeralSessionConfiguration();
  configuration.HTTPAdditionalHeaders().set("User-Agent", IMNetwork::getUserAgent());
  downloadSession_ = NSURLSession::sessionWithConfiguration(configuration, self(), nullptr);
  // The task must be created before finishTasksAndInvalidate(), which lets existing tasks run to
  // their end but bars new ones.
  downloadTask_ = downloadSession_->downloadTaskWithURL(NSURL::URLWithString(documentAddress()));
  downloadTask_->resume();
  // The session lets go of its delegate once this download has ended.
  downloadSession_->finishTasksAndInvalidate();
  fadeOutContent();
}

void SkCoOpPreview::fadeOutContent() {
  auto root = view();
  // This list is taken before the progress views are added below, so only the old content fades.
  std::vector<std::shared_ptr<UIView>> content = root->subviews();
  std::weak_ptr<SkCoOpPreview> weak = self();
  UIView::animateWithDuration(
      0.25,
      [content] {
        for (const auto& v : content) v->setAlpha(0);
      },
      [weak](bool) {
        auto preview = weak.lock();
        if (!preview) return;
        // The subviews are read again and copied, since removing views while walking the live list
        // would upset the loop. Whatever is in the view by now goes, except the bar and its label.
        const std::vector<std::shared_ptr<UIView>> shown = preview->view()->subviews();
        for (const auto& v : shown)
          if (v != preview->progressView_ && v != preview->progressLabel_) v->removeFromSuperview();
      });
  progressView_ = std::make_shared<UIProgressView>(UIProgressViewStyleDefault);
  progressView_->setTintColor(IMStyle::color(kIMStyleAccent));
  progressLabel_ = std::make_shared<UILabel>();
  progressLabel_->setTextColor(IMStyle::color(kIMStyleTextColor));
  root->addSubview(progressView_);
  root->addSubview(progressLabel_);
  root->setNeedsLayout();
}

void SkCoOpPreview::didWriteData(NSURLSession&, NSURLSessionDownloadTask&, int64_t, int64_t totalBytesWritten,
                                 int64_t totalBytesExpectedToWrite) {
  // The total reported by the download itself wins over the one from the HEAD. If both are unknown
  // the value stays negative, and showProgress() takes its empty branch.
  const int64_t total =
      totalBytesExpectedToWrite == NSURLSessionTransferSizeUnknown ? downloadSize_.load() : totalBytesExpectedToWrite;
  std::weak_ptr<SkCoOpPreview> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, totalBytesWritten, total] {
    if (auto preview = weak.lock()) preview->showProgress(totalBytesWritten, total);
  });
}

// Without any known length the bar stays empty and the label says nothing:
// a fraction of an unknown total means nothing.
void SkCoOpPreview::showProgress(int64_t written, int64_t expected) {
  // The bar does not exist until fadeOutContent() has made it.
  if (!progressView_) return;
  if (expected <= 0) {
    progressView_->setProgress(0, false);
    progressLabel_->setText("");
    return;
  }
  // The cap matters when the announced length is too small. With 250 of 1000 bytes the fraction is
  // 0.25 and the label reads "25%"; with 1200 of 1000 it is held at 1 and reads "100%".
  const float fraction = std::min(1.0f, static_cast<float>(written) / static_cast<float>(expected));
  progressView_->setProgress(fraction, false);
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", fraction * 100);
  progressLabel_->setText(text);
  view()->setNeedsLayout();
}

void SkCoOpPreview::didFinishDownloadingToURL(NSURLSession&, NSURLSessionDownloadTask& task,
                                              const std::shared_ptr<NSURL>& location) {
  // Set first, so that didCompleteWithError(), which follows for the same task, does not report a
  // second outcome.
  finished_ = true;
  auto response = task.response();
  const std::string suggested = response ? response->suggestedFilename() : std::string();
  NSAny name = suggested.empty() ? NSAny() : NSAny(suggested);
  // The import has to finish inside this callback, because the session removes its temporary file
  // once the method returns. Only the result travels to the main queue: a string is the new slot's
  // id, and anything else counts as failure.
  NSAny uuid = SketchSaveSlots::importToSlotFromFile(location->path(), NSAny(), name, true, nullptr);
  std::weak_ptr<SkCoOpPreview> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, uuid] {
    auto preview = weak.lock();
    if (!preview) return;
    if (uuid.isString())
      preview->imported(uuid.string());
    else
      preview->failed();
  });
}

// A transport failure ends the download as a refused file does; a cancel
// (the sheet is going) says nothing.
void SkCoOpPreview::didCompleteWithError(NSURLSession&, NSURLSessionTask&, const NSErrorPtr& error) {
  // A successful task also ends here, with a null error.
  if (!error || finished_ || error->code() == NSURLErrorCancelled) return;
  im_log("Co-op download failed: %s", error->localizedDescription().c_str());
  std::weak_ptr<SkCoOpPreview> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto preview = weak.lock()) preview->failed();
  });
}

void SkCoOpPreview::imported(const std::string& uuid) {
  // The notification waits for the dismissal to end, so the slot is loaded once the sheet is out
  // of the way. The block captures the id and not the controller, which may be gone by then.
  dismissViewControllerAnimated(true, [uuid] {
    auto slot = SketchSaveSlots::sharedSlots()->slotWithId(uuid);
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppLoadSaveSlotNotification, NSAny::object(slot));
  });
}

void SkCoOpPreview::failed() {
  IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                    "There was an error downloading or importing the sketch.");
}

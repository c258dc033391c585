// The service's one download: made on a session of its own (nothing shared
// with the application's cookies or cache) whose delegate watches the
// bytes, so a picture too large to attach is stopped while it arrives
// instead of filling the disk first.
#include "extensions/NotificationService.h"

#include <set>

#include "platform/base/im_log.h"
#include "platform/uikit/UTType.h"
#include "platform/usernotifications/UNNotificationAttachment.h"

// Cancels downloads that grow past the limit, and remembers which.
class NotificationServiceDownloads : public NSURLSessionDelegate {
 public:
  void didWriteData(NSURLSession&, NSURLSessionDownloadTask& task, int64_t, int64_t written,
                    int64_t expected) override {
    const auto limit = static_cast<int64_t>(NotificationService::maxImageBytes());
    // The announced size is tested too, so a picture known to be too large stops at the first
    // report. If no size is known and expected is negative, the bytes written decide.
    if (written <= limit && expected <= limit) return;
    {
      std::lock_guard lock(mutex_);
      // The insert fails for a task already recorded, so later reports do not cancel it again.
      if (!tooLarge_.insert(task.taskIdentifier()).second) return;
    }
    // The task is recorded before it is cancelled, so the completion handler can see why it ended.
    // The lock is already released, so a handler run from inside cancel could call wasTooLarge
    // without a deadlock.
    task.cancel();
  }
  bool wasTooLarge(uint64_t task) const {
    std::lock_guard lock(mutex_);
    return tooLarge_.count(task) != 0;
  }

 private:
  mutable std::mutex mutex_;
  // Task identifiers are unique only within one session, so a watcher must not be shared between
  // sessions.
  std::set<uint64_t> tooLarge_;
};

uint64_t NotificationService::maxImageBytes() { return UNNotificationAttachment::kMaxImageBytes; }

NotificationService::NotificationService()
    : downloads_(std::make_shared<NotificationServiceDownloads>()),
      session_(NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::ephemeralSessionConfiguration(),
                                                      downloads_, nullptr)) {}

// A session holds on to its delegate until it is invalidated; this also cancels a download still
// running.
NotificationService::~NotificationService() { session_->invalidateAndCancel(); }

// Reads bestAttemptContent_ without locking or testing it, so the caller must hold mutex_ and have
// content.
std::shared_ptr<NSURL> NotificationService::imageURL() const {
  const NSAny image = bestAttemptContent_->userInfo()["image"];
  auto url = image.isString() ? NSURL::URLWithString(image.stringValue()) : nullptr;
  // Only web addresses with a host pass; a file address, for example, yields null.
  if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) return nullptr;
  return url;
}

void NotificationService::didReceiveNotificationRequest(const std::shared_ptr<UNNotificationRequest>& request,
                                                        ContentHandler contentHandler) {
  std::lock_guard lock(mutex_);
  contentHandler_ = contentHandler;
  bestAttemptContent_ = request && request->content() ? request->content()->mutableCopy() : nullptr;
  if (!bestAttemptContent_) return;
  auto url = imageURL();
  if (!url) return;
  // The handler captures this content and contentHandler instead of the object, so a later request
  // that replaces the members does not change what this download delivers.
  auto content = bestAttemptContent_;
  std::weak_ptr<NotificationServiceDownloads> downloads = downloads_;
  // The handler needs its own task's identifier, but the task exists only once the call below
  // returns. This shared cell is filled afterwards, and its weak pointer avoids a cycle between
  // task and handler.
  auto task = std::make_shared<std::weak_ptr<NSURLSessionDownloadTask>>();
  currentDownloadTask_ = session_->downloadTaskWithURL(
      url, [content, contentHandler, downloads, task](const std::shared_ptr<NSURL>& location,
                                                           const std::shared_ptr<NSURLResponse>&,
                                                           const NSErrorPtr& error) {
        auto watcher = downloads.lock();
        auto self = task->lock();
        const bool tooLarge = watcher && self && watcher->wasTooLarge(self->taskIdentifier());
        downloadEnded(location, error, tooLarge, content, contentHandler);
      });
  *task = currentDownloadTask_;
  // A task is created suspended, so the handler cannot run before the cell above is filled.
  currentDownloadTask_->resume();
}

void NotificationService::downloadEnded(const std::shared_ptr<NSURL>& location, const NSErrorPtr& error,
                                        bool tooLarge, const std::shared_ptr<UNMutableNotificationContent>& content,
                                        const ContentHandler& handler) {
  // Tested first because a cancelled download also arrives with an error, which would hide the
  // real reason in the log.
  if (tooLarge) {
    im_log("download task failed with the image is larger than %llu bytes",
           static_cast<unsigned long long>(maxImageBytes()));
  } else if (error) {
    im_log("download task failed with %s", error->localizedDescription().c_str());
  } else if (location) {
    const std::string type = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "jpg");
    if (!type.empty()) {
      // The hint names the type as JPEG, so it does not depend on the name of the downloaded file.
      const NSAny options = NSAny::dictionary({{UNNotificationAttachmentOptionsTypeHintKey, NSAny::string(type)}});
      if (auto attachment = UNNotificationAttachment::attachmentWithIdentifier("image.jpg", location, options, nullptr)) {
        content->setAttachments({attachment});
      }
    }
  }
  // Reached on every path: when the download or the attachment fails, the content is delivered
  // without the picture.
  if (handler) handler(content);
}

// Cancelling ends the download with an error, and downloadEnded then delivers the content as it
// stands.
void NotificationService::serviceExtensionTimeWillExpire() {
  std::shared_ptr<NSURLSessionDownloadTask> task;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and cancelled outside it, so mutex_ is not held while the cancellation
    // runs.
    task = currentDownloadTask_;
  }
  if (task) task->cancel();
}

UNNotificationServiceExtension::ContentHandler NotificationService::contentHandler() const {
  std::lock_guard lock(mutex_);
  return contentHandler_;
}

std::shared_ptr<UNMutableNotificationContent> NotificationService::bestAttemptContent() const {
  std::lock_guard lock(mutex_);
  return bestAttemptContent_;
}

std::shared_ptr<NSURLSessionDownloadTask> NotificationService::currentDownloadTask() const {
  std::lock_guard lock(mutex_);
  return currentDownloadTask_;
}

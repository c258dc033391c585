#pragma once
// The push notifications' service: when a payload names a picture under
// "image", it downloads the picture and attaches it as "image.jpg" (with
// the JPEG type hint) before the notification is shown; at the time limit
// it cancels the download and the content goes out without the picture.
//
// Only http and https addresses are fetched. A download larger than the
// notification centre accepts for an attachment is stopped as soon as it
// is known to be (its announced length, or the bytes written) and counts
// as failed. Without a usable "image" the service returns without calling
// its handler: the system shows the content at the time limit.
#include <memory>
#include <mutex>

#include "platform/net/NSURLSession.h"
#include "platform/usernotifications/UNNotificationServiceExtension.h"

class NotificationServiceDownloads;

class NotificationService : public UNNotificationServiceExtension {
 public:
  // The largest picture fetched: what an attachment may hold.
  static uint64_t maxImageBytes();

  NotificationService();
  ~NotificationService() override;

  void didReceiveNotificationRequest(const std::shared_ptr<UNNotificationRequest>& request,
                                     ContentHandler contentHandler) override;
  void serviceExtensionTimeWillExpire() override;

  ContentHandler contentHandler() const;
  std::shared_ptr<UNMutableNotificationContent> bestAttemptContent() const;
  std::shared_ptr<NSURLSessionDownloadTask> currentDownloadTask() const;

 private:
  std::shared_ptr<NSURL> imageURL() const;
  static void downloadEnded(const std::shared_ptr<NSURL>& location, const NSErrorPtr& error, bool tooLarge,
                     const std::shared_ptr<UNMutableNotificationContent>& content, const ContentHandler& handler);

  mutable std::mutex mutex_;
  ContentHandler contentHandler_;
  std::shared_ptr<UNMutableNotificationContent> bestAttemptContent_;
  std::shared_ptr<NSURLSessionDownloadTask> currentDownloadTask_;
  std::shared_ptr<NotificationServiceDownloads> downloads_;
  std::shared_ptr<NSURLSession> session_;
};

/*
 * Reads the provider's file whole into memory and writes it to the public Documents folder under a
 * name derived from the format. Both outcomes queue an alert on the main queue and then report to
 * the share sheet directly, so the activity can be finished before its alert appears. Each path
 * through performActivity() calls activityDidFinish() exactly once.
 */
#include "documents/screens/ITunesActivity.h"

#include "documents/Util.h"
#include "documents/screens/SketchProvider.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"

std::shared_ptr<UIImage> ITunesActivity::activityImage() const {
  return imageForIdiom("iTunes76.png", "iTunes60.png");
}

void ITunesActivity::performActivity() {
  // Without a provider, or when its item is not a URL, url stays null and data stays empty, which
  // ends in the failure branch below.
  const auto url = provider_ ? provider_->item().objectAs<NSURL>() : nullptr;
  NSErrorPtr error;
  const NSAny data = url ? ns_data_with_contents_of_file(url->path(), &error) : NSAny();
  const std::string target =
      NSString::stringByAppendingPathComponent(Util::getPublicDocsDir(), SketchProvider::exportFileName(format_));
  // The order matters: the folder is created only once there is data, and the write is tried only
  // once the folder exists.
  const bool sent = data && Util::createPath(Util::getPublicDocsDir()) &&
                    ns_data_write_to_file(data, target, /*atomically=*/true, &error);
  if (!sent) {
    im_log("Sending to iTunes failed: %s", error ? error->localizedDescription().c_str() : "no file to send");
    dispatch_async(dispatch_get_main_queue(), [] {
      IMAlertController::alertWithTitle("Sending failed", "The file could not be copied to the shared Documents folder.");
    });
    activityDidFinish(false);
    return;
  }
  const std::string model = UIDevice::currentDevice()->model();
  dispatch_async(dispatch_get_main_queue(), [model] {
    IMAlertController::alertWithTitle(
        "Sent to iTunes!", ns_format("Connect your %@ to your computer, select it in iTunes then select the Apps tab "
                                     "to see your files.",
                                     model));
  });
  activityDidFinish(true);
}

/*
 * Turns the shared item into a file path and passes it to an exporter installed for the whole
 * process. An item with a file URL is used where it lies; an image or data is first written out
 * under the export name. Without a path or an exporter the activity ends as failed at once,
 * otherwise it ends when the exporter runs its completion.
 */
#include "documents/screens/iCloudDriveActivity.h"

#include <mutex>

#include "documents/Util.h"
#include "documents/screens/SketchProvider.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIImage.h"
#include "util/paths.h"

namespace {
// Guards gExporter, which one thread may replace while another is starting an export.
std::mutex gExporterLock;
iCloudDriveActivity::Exporter gExporter;
}  // namespace

void iCloudDriveActivity::setExporter(Exporter exporter) {
  std::lock_guard lock(gExporterLock);
  gExporter = std::move(exporter);
}

std::shared_ptr<UIImage> iCloudDriveActivity::activityImage() const {
  return imageForIdiom("icloud-drive-76.png", "icloud-drive-60.png");
}

std::string iCloudDriveActivity::fileForItem(const NSAny& item) const {
  if (auto url = item.objectAs<NSURL>()) return url->path();
  const std::string extension = SketchProvider::extensionForFormat(format_);
  NSAny data = item;
  if (auto image = item.objectAs<UIImage>())
    data = extension == "jpg" ? UIImageJPEGRepresentation(image, 0.85) : UIImagePNGRepresentation(image);
  const std::string path =
      NSString::stringByAppendingPathComponent(temporary_directory_path(), SketchProvider::exportFileName(format_));
  NSErrorPtr error;
  // Checked in this order, so nothing is written without data and a folder. The error is still
  // null if an earlier check fails, and the log then says "nothing to write".
  if (!data.isData() || !Util::createPath(temporary_directory_path()) ||
      !ns_data_write_to_file(data, path, /*atomically=*/true, &error)) {
    im_log("iCloud export: cannot write %s: %s", path.c_str(),
           error ? error->localizedDescription().c_str() : "nothing to write");
    return "";
  }
  return path;
}

void iCloudDriveActivity::performActivity() {
  const std::string path = fileForItem(provider_ ? provider_->item() : NSAny());
  Exporter exporter;
  {
    // The exporter is copied under the lock and called after its release, so it can run long or
    // call setExporter without blocking on this mutex.
    std::lock_guard lock(gExporterLock);
    exporter = gExporter;
  }
  if (path.empty() || !exporter) {
    if (!exporter) im_log("iCloud export: no document picker");
    activityDidFinish(false);
    return;
  }
  // The exporter may keep the completion for a while; the weak pointer lets the activity go
  // meanwhile, and the completion then does nothing.
  std::weak_ptr<UIActivity> weak = weak_from_this();
  exporter(path, [weak] {
    if (auto self = weak.lock()) self->activityDidFinish(true);
  });
}

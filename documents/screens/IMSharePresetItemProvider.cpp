/*
 * Writes a tool preset to disk while the share item is being built, so later calls only answer
 * from stored members. A failed write is logged and remembered but the object still exists, so
 * written() is the way to learn of it.
 */
#include "documents/screens/IMSharePresetItemProvider.h"

#include "platform/base/im_log.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIImage.h"
#include "util/paths.h"

std::string IMSharePresetItemProvider::pathForName(const std::string& name) {
  return NSString::stringByAppendingPathComponent(temporary_directory_path(),
                                                  sanitize_file_name(name) + ".inkmoorpreset");
}

// The base class is constructed before the members, so its argument cannot read path_ and works
// the path out again.
IMSharePresetItemProvider::IMSharePresetItemProvider(const NSData& data, const std::string& name,
                                                     std::shared_ptr<UIImage> thumbnail)
    : UIActivityItemProvider(NSURL::fileItem(pathForName(name))),
      path_(pathForName(name)),
      name_(name),
      thumbnail_(std::move(thumbnail)) {
  NSFileManager::defaultManager()->removeItemAtPath(path_, nullptr);
  written_ = ns_data_write_to_file(data, path_, /*atomically=*/false);
  if (!written_) im_log("Preset share: cannot write %s", path_.c_str());
}

NSAny IMSharePresetItemProvider::item() { return NSURL::fileItem(path_); }

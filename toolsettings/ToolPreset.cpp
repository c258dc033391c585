// Reading a preset package and the thumbnail cache's bookkeeping. The
// colour and the memory entries are shared with the thumbnail operations
// (up to four at once), so a mutex guards them.
#include "toolsettings/ToolPreset.h"

#include <map>
#include <mutex>

#include "documents/IMZip.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_user_defaults.h"
#include "util/json_file.h"
#include "util/paths.h"

namespace {

constexpr const char* kThumbColorDefault = "thumb-cache-color";

struct ThumbCache {
  std::mutex mutex;
  std::string color;  // hex; "" while not known
  std::map<std::string, NSAny> entries;
};

ThumbCache& thumbCache() {
  static ThumbCache c;
  return c;
}

std::string thumbsFolder() { return caches_directory_path() + "thumbs"; }

}  // namespace

NSAny ToolPreset::settingsForPreset(const std::string& path) {
  auto fm = NSFileManager::defaultManager();
  NSErrorPtr error;
  const NSAny attributes = fm->attributesOfItemAtPath(path, &error);
  if (attributes.isNil()) {
    im_log("Error getting attributes for %s: %s", path.c_str(), error ? error->description().c_str() : "");
    return NSAny();
  }
  NSAny settings;
  if (attributes[NSFileType].string() == NSFileTypeDirectory) {
    settings = json_load_file(path + "/settings.json");
  } else if (auto zip = IMZip::zipFromFile(path)) {
    if (zip->hasFile("settings.json")) settings = zip->jsonForFile("settings.json");
  }
  return settings.isDictionary() ? settings : NSAny();
}

std::string ToolPreset::thumbKeyForPreset(const std::string& path) {
  const std::string key = sanitize_file_name(NSString::stringByDeletingPathExtension(NSString::lastPathComponent(path)));
  const std::string parent = NSString::lastPathComponent(NSString::stringByDeletingLastPathComponent(path));
  return parent == "Brush" ? key : parent + "_" + key;
}

std::string ToolPreset::shapeThumbPath(const std::string& path, const std::string& colorHex) {
  return thumbsFolder() + "/shape_" + thumbKeyForPreset(path) + "_" + colorHex + ".png";
}

std::string ToolPreset::previewThumbPath(const std::string& path, const std::string& colorHex) {
  return thumbsFolder() + "/prev_" + thumbKeyForPreset(path) + "_" + colorHex + ".png";
}

std::string ToolPreset::thumbColor() {
  std::lock_guard lock(thumbCache().mutex);
  return thumbCache().color;
}

void ToolPreset::setThumbColor(const std::string& colorHex) {
  std::lock_guard lock(thumbCache().mutex);
  thumbCache().color = colorHex;
}

NSAny ToolPreset::cachedPreview(const std::string& path) {
  std::lock_guard lock(thumbCache().mutex);
  auto it = thumbCache().entries.find(path);
  return it == thumbCache().entries.end() ? NSAny() : it->second;
}

void ToolPreset::setCachedPreview(const std::string& path, const NSAny& entry) {
  std::lock_guard lock(thumbCache().mutex);
  if (entry.isNil()) {
    thumbCache().entries.erase(path);
  } else {
    thumbCache().entries[path] = entry;
  }
}

void ToolPreset::clearThumbForPreset(const std::string& path) {
  std::string color;
  {
    std::lock_guard lock(thumbCache().mutex);
    ThumbCache& c = thumbCache();
    if (c.color.empty()) {
      const NSAny stored = NSUserDefaults::standardUserDefaults()->stringForKey(kThumbColorDefault);
      if (!stored.isString() || stored.string().empty()) return;
      c.color = stored.string();
    }
    color = c.color;
    c.entries.erase(path);
  }
  auto fm = NSFileManager::defaultManager();
  fm->removeItemAtPath(shapeThumbPath(path, color));
  fm->removeItemAtPath(previewThumbPath(path, color));
}

void ToolPreset::dropPreviewThumb(const std::string& path) {
  std::string color;
  {
    std::lock_guard lock(thumbCache().mutex);
    thumbCache().entries.erase(path);
    color = thumbCache().color;
  }
  if (!color.empty()) NSFileManager::defaultManager()->removeItemAtPath(previewThumbPath(path, color));
}

void ToolPreset::resetThumbCache() {
  std::lock_guard lock(thumbCache().mutex);
  thumbCache().color.clear();
  thumbCache().entries.clear();
}

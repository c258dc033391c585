// Resources by file name: the layouts zip synced from the community's
// storage host wins over the one inside the application, which wins over a
// loose file. A source that fails to read falls through to the next; only
// what was found is cached, so a missing name is searched again each time.
// The download of the synced zip is the community client's and is not
// started here: until it exists the synced file is whatever an earlier run
// left in the caches folder.
#include <mutex>
#include <unordered_map>

#include "community/IMNetwork.h"
#include "documents/IMZip.h"
#include "panels/IMPanelHost.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_utf8.h"
#include "util/paths.h"

namespace {

// The process-wide resource cache; safe from any thread.
struct ResourceCache {
  std::mutex mutex;
  std::unordered_map<std::string, NSAny> entries;

  NSAny get(const std::string& name) {
    std::lock_guard lock(mutex);
    auto it = entries.find(name);
    return it == entries.end() ? NSAny() : it->second;
  }
  void set(const std::string& name, const NSAny& value) {
    std::lock_guard lock(mutex);
    entries[name] = value;
  }
  void clear() {
    std::lock_guard lock(mutex);
    entries.clear();
  }
};

ResourceCache& cache() {
  static ResourceCache c;
  return c;
}

std::string bundleFile(const std::string& name) { return bundle_path() + "/" + name; }

// The first source that gives a value, or nil.
template <class ZipRead, class LooseRead>
NSAny lookUp(const std::string& name, ZipRead zipRead, LooseRead looseRead) {
  if (!IMZip::isSafeMemberName(name)) return NSAny();
  for (const std::string& zip : {IMNetwork::localLayoutsFilepath(), bundleFile("layouts.zip")}) {
    NSAny v = zipRead(name, zip);
    if (!v.isNil()) return v;
  }
  return looseRead(NSFileManager::defaultManager()->contentsAtPath(bundleFile(name)));
}

// The cached value when it is of the kind asked (`counts`), else the first
// source's; whatever is found is cached under the name.
template <class ZipRead, class LooseRead>
NSAny cachedLookUp(const std::string& name, bool (NSAny::*counts)() const, ZipRead zipRead, LooseRead looseRead) {
  NSAny cached = cache().get(name);
  if ((cached.*counts)()) {
    cache().set(name, cached);
    return cached;
  }
  NSAny v = lookUp(name, zipRead, looseRead);
  if (!v.isNil()) cache().set(name, v);
  return v;
}

}  // namespace

NSAny IMNetwork::resourceJsonNamed(const std::string& name) {
  return cachedLookUp(
      name, &NSAny::isDictionary,
      [](const std::string& n, const std::string& zip) { return IMZip::jsonForFile(n, zip); },
      [](const NSAny& data) {
        if (!data.isData()) return NSAny();
        NSErrorPtr error;
        NSAny json = NSJSONSerialization::JSONObjectWithData(data, 0, &error);
        if (error) im_log("Error parsing JSON %s", error->description().c_str());
        return json;
      });
}

NSAny IMNetwork::resourceStringNamed(const std::string& name) {
  return cachedLookUp(
      name, &NSAny::isString,
      [](const std::string& n, const std::string& zip) { return IMZip::stringForFile(n, zip); },
      [](const NSAny& data) {
        std::string_view text(reinterpret_cast<const char*>(data.bytes().data()), data.bytes().size());
        return data.isData() && ns_utf8_is_valid(text) ? NSAny(text) : NSAny();
      });
}

std::string IMNetwork::localLayoutsFilepath() {
  std::string version = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString").string();
  return caches_directory_path() + "layouts" + version + ".zip";
}

void IMNetwork::clearMemory() { cache().clear(); }

void IMNetwork::installResourceLookup() {
  IMPanelHost::resourceJson() = [](const std::string& name) { return resourceJsonNamed(name); };
}

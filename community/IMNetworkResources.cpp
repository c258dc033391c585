// Resources by file name: the layouts zip synced from the community's
// storage folder wins over the one inside the application, which wins over
// a loose file. A source that fails to read falls through to the next; only
// what was found is cached, so a missing name is searched again each time.
// The first lookup of a process starts the sync, once; a download becomes
// the synced file only after it opens as a zip of layouts, by one rename.
#include <filesystem>
#include <memory>
#include <mutex>

#include "community/IMNetwork.h"
#include "documents/IMZip.h"
#include "panels/IMPanelHost.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_cache.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_utf8.h"
#include "util/community_address.h"
#include "util/paths.h"

namespace {

// The process-wide cache, made by the first lookup (which starts the sync).
struct ResourceState {
  std::mutex mutex;
  std::shared_ptr<NSCache> cache;
};

ResourceState& state() {
  static ResourceState* s = new ResourceState;  // lookups may run during exit
  return *s;
}

std::shared_ptr<NSCache> existingCache() {
  std::lock_guard lock(state().mutex);
  return state().cache;
}

std::shared_ptr<NSCache> cache() {
  std::shared_ptr<NSCache> made;
  {
    std::lock_guard lock(state().mutex);
    if (state().cache) return state().cache;
    made = state().cache = std::make_shared<NSCache>();
  }
  IMNetwork::syncAppLayoutsWithBlock([weak = std::weak_ptr<NSCache>(made)] {
    if (auto c = weak.lock()) c->removeAllObjects();
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppResourcesChangedNotification);
  });
  return made;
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
  std::shared_ptr<NSCache> c = cache();
  NSAny cached = c->objectForKey(name);
  if ((cached.*counts)()) {
    c->setObject(cached, name);
    return cached;
  }
  NSAny v = lookUp(name, zipRead, looseRead);
  if (!v.isNil()) c->setObject(v, name);
  return v;
}

// True when the file opens as a zip with at least one readable JSON member.
bool holdsLayouts(const std::string& path) {
  auto zip = IMZip::zipFromFile(path);
  if (!zip) return false;
  for (const IMZipEntry& entry : zip->entries())
    if (entry.readable && entry.name.size() > 5 && entry.name.ends_with(".json")) return true;
  return false;
}

// Moves the download next to the synced file, then renames it over that
// file: a reader sees the old zip or the new one, never a part.
bool installLayouts(const std::string& downloaded) {
  auto fm = NSFileManager::defaultManager();
  const std::string target = IMNetwork::localLayoutsFilepath();
  const std::string staging = target + ".part";
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  fm->removeItemAtPath(staging);
  NSErrorPtr error;
  if (!fm->moveItemAtPath(downloaded, staging, &error)) {
    im_log("Error installing layouts %s", error ? error->localizedDescription().c_str() : "");
    fm->removeItemAtPath(downloaded);
    return false;
  }
  std::filesystem::rename(staging, target, ec);
  if (ec) {
    im_log("Error installing layouts %s", ec.message().c_str());
    fm->removeItemAtPath(staging);
    return false;
  }
  return true;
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

void IMNetwork::syncAppLayoutsWithBlock(std::function<void()> block) {
  if (!networkAvailable()) return;
  const std::string address = community_storage_folder() + "/sync/2.11.0.6/layouts.zip";
  download(address, nullptr, [block = std::move(block)](const NSAny& path) {
    if (!path.isString()) return;
    if (!holdsLayouts(path.string())) {
      im_log("Ignoring a layouts download that is not a zip of layouts");
      NSFileManager::defaultManager()->removeItemAtPath(path.string());
      return;
    }
    if (!installLayouts(path.string())) return;
    if (block) block();
    NSNotificationCenter::defaultCenter()->postNotificationName(IMNetworkSyncedLayouts);
  });
}

void IMNetwork::clearMemory() {
  if (auto c = existingCache()) c->removeAllObjects();
}

void IMNetwork::forgetResources() {
  std::lock_guard lock(state().mutex);
  state().cache.reset();
}

void IMNetwork::installResourceLookup() {
  IMPanelHost::resourceJson() = [](const std::string& name) { return resourceJsonNamed(name); };
  IMPanelHost::resourceString() = [](const std::string& name) { return resourceStringNamed(name); };
}

// The two caches every installation has are emptied directly; registered
// clearers are kept in registration order under one mutex and run outside
// the lock so one may register or remove another.
#include "util/network_caches.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/net/ImageDownloadCache.h"
#include "platform/net/NSURLCache.h"
#include "util/paths.h"

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::function<void()>>> clearers;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Removes what is inside `folder`; the folder stays.
void empty_folder(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

void clear_image_disk_store() {
  if (auto images = ImageDownloadCache::shared()) {
    images->clearDisk();
  } else {
    empty_folder(caches_directory_path() + kImageCacheFolderName);
  }
}

}  // namespace

void network_cache_register(const std::string& name, std::function<void()> clearer) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.clearers, [&](const auto& entry) { return entry.first == name; });
  if (clearer) r.clearers.emplace_back(name, std::move(clearer));
}

void clear_network_caches() {
  if (auto urls = NSURLCache::sharedURLCache()) urls->removeAllCachedResponses();
  clear_image_disk_store();
  std::vector<std::pair<std::string, std::function<void()>>> snapshot;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    snapshot = r.clearers;
  }
  for (auto& entry : snapshot) entry.second();
}

// The two caches every installation has are emptied directly, their
// folders kept; registered clearers are kept in registration order under
// one mutex and run outside the lock so one may register or remove another.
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
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  for (const auto& entry : entries) std::filesystem::remove_all(entry, ec);
}

// The URL cache forgets every reply; its disk folder stays, empty.
void clear_url_cache() {
  auto urls = NSURLCache::sharedURLCache();
  if (!urls) return;
  std::error_code ec;
  const bool folder = !urls->diskPath().empty() && std::filesystem::is_directory(urls->diskPath(), ec);
  urls->removeAllCachedResponses();
  if (folder) std::filesystem::create_directories(urls->diskPath(), ec);
}

// The shared image cache's folder, or where it would be when this process
// made none, emptied at once.
void clear_image_disk_store() {
  auto images = ImageDownloadCache::shared();
  empty_folder(images ? images->diskFolder() : caches_directory_path() + kImageCacheFolderName);
}

}  // namespace

void network_cache_register(const std::string& name, std::function<void()> clearer) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.clearers, [&](const auto& entry) { return entry.first == name; });
  if (clearer) r.clearers.emplace_back(name, std::move(clearer));
}

void clear_network_caches() {
  clear_url_cache();
  clear_image_disk_store();
  std::vector<std::pair<std::string, std::function<void()>>> snapshot;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    snapshot = r.clearers;
  }
  for (auto& entry : snapshot) entry.second();
}

// Registered cache clearers, kept in registration order under one mutex;
// clearers run outside the lock so one may register or remove another.
#include "util/network_caches.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::function<void()>>> clearers;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void network_cache_register(const std::string& name, std::function<void()> clearer) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.clearers, [&](const auto& entry) { return entry.first == name; });
  if (clearer) r.clearers.emplace_back(name, std::move(clearer));
}

void clear_network_caches() {
  std::vector<std::pair<std::string, std::function<void()>>> snapshot;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    snapshot = r.clearers;
  }
  for (auto& entry : snapshot) entry.second();
}

// The cache is a list in order of use with an index into it; every live
// cache is registered so that a memory warning can reach them all.
#include "platform/foundation/ns_cache.h"

#include <algorithm>
#include <vector>

namespace {

struct CacheRegistry {
  std::mutex mutex;
  std::vector<NSCache*> caches;
};

CacheRegistry& registry() {
  static CacheRegistry* r = new CacheRegistry;  // outlives static caches
  return *r;
}

}  // namespace

NSCache::NSCache() {
  std::lock_guard lock(registry().mutex);
  registry().caches.push_back(this);
}

NSCache::~NSCache() {
  std::lock_guard lock(registry().mutex);
  auto& all = registry().caches;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

NSAny NSCache::objectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return NSAny();
  order_.splice(order_.begin(), order_, it->second);
  return it->second->object;
}

void NSCache::setObject(const NSAny& object, const std::string& key, size_t cost) {
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(key); it != index_.end()) removeLocked(it->second);
  if (object.isNil()) return;
  order_.push_front(Entry{key, object, cost});
  index_[key] = order_.begin();
  totalCost_ += cost;
  evictLocked();
}

void NSCache::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(key); it != index_.end()) removeLocked(it->second);
}

void NSCache::removeAllObjects() {
  std::lock_guard lock(mutex_);
  order_.clear();
  index_.clear();
  totalCost_ = 0;
}

size_t NSCache::countLimit() const {
  std::lock_guard lock(mutex_);
  return countLimit_;
}

void NSCache::setCountLimit(size_t limit) {
  std::lock_guard lock(mutex_);
  countLimit_ = limit;
  evictLocked();
}

size_t NSCache::totalCostLimit() const {
  std::lock_guard lock(mutex_);
  return costLimit_;
}

void NSCache::setTotalCostLimit(size_t limit) {
  std::lock_guard lock(mutex_);
  costLimit_ = limit;
  evictLocked();
}

size_t NSCache::count() const {
  std::lock_guard lock(mutex_);
  return index_.size();
}

size_t NSCache::totalCost() const {
  std::lock_guard lock(mutex_);
  return totalCost_;
}

void NSCache::evictAllCaches() {
  std::lock_guard lock(registry().mutex);
  for (NSCache* cache : registry().caches) cache->removeAllObjects();
}

void NSCache::evictLocked() {
  while (!order_.empty() && ((countLimit_ && index_.size() > countLimit_) || (costLimit_ && totalCost_ > costLimit_)))
    removeLocked(std::prev(order_.end()));
}

void NSCache::removeLocked(Order::iterator it) {
  totalCost_ -= it->cost;
  index_.erase(it->key);
  order_.erase(it);
}

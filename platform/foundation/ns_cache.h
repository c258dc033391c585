#pragma once
// NSCache: a key-value cache safe from any thread that evicts on its own.
// Past its count or total-cost limit (0: no limit) it drops the entries
// used least recently; `evictAllCaches` (a memory warning) empties every
// cache alive. A caller must always be ready to find an entry gone.
//
//   auto cache = std::make_shared<NSCache>();
//   cache->setCountLimit(64);
//   cache->setObject(json, "Page.json");
//   NSAny hit = cache->objectForKey("Page.json");   // nil once evicted
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/foundation/ns_any.h"

class NSCache {
 public:
  NSCache();
  ~NSCache();
  NSCache(const NSCache&) = delete;
  NSCache& operator=(const NSCache&) = delete;

  // The object under `key`, or nil; a hit counts as a use.
  NSAny objectForKey(const std::string& key);
  // Stores (or replaces) `object` under `key`; a nil object removes the key.
  void setObject(const NSAny& object, const std::string& key, size_t cost = 0);
  void removeObjectForKey(const std::string& key);
  void removeAllObjects();

  size_t countLimit() const;
  void setCountLimit(size_t limit);
  size_t totalCostLimit() const;
  void setTotalCostLimit(size_t limit);
  // Entries held now, and their summed cost.
  size_t count() const;
  size_t totalCost() const;

  // Empties every live cache, as the system does under memory pressure.
  static void evictAllCaches();

 private:
  struct Entry {
    std::string key;
    NSAny object;
    size_t cost;
  };
  using Order = std::list<Entry>;  // most recently used first

  void evictLocked();
  void removeLocked(Order::iterator it);

  mutable std::mutex mutex_;
  Order order_;
  std::unordered_map<std::string, Order::iterator> index_;
  size_t countLimit_ = 0;
  size_t costLimit_ = 0;
  size_t totalCost_ = 0;
};

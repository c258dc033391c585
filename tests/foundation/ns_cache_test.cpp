// The evicting cache: least recently used entries go first past either
// limit, replacing an entry re-counts its cost, a memory warning empties
// every live cache, and many threads may use one cache at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/ns_cache.h"

namespace {

TEST(NSCacheTest, EvictsTheLeastRecentlyUsedPastEitherLimit) {
  NSCache cache;
  cache.setCountLimit(2);
  cache.setObject(NSAny(1), "a");
  cache.setObject(NSAny(2), "b");
  EXPECT_EQ(cache.objectForKey("a").intValue(), 1);  // "b" is now the oldest
  cache.setObject(NSAny(3), "c");
  EXPECT_TRUE(cache.objectForKey("a"));
  EXPECT_FALSE(cache.objectForKey("b"));
  EXPECT_EQ(cache.count(), 2u);

  NSCache costly;
  costly.setTotalCostLimit(10);
  costly.setObject(NSAny("x"), "x", 4);
  costly.setObject(NSAny("y"), "y", 4);
  costly.setObject(NSAny("x2"), "x", 1);  // replaced: the cost is counted once
  EXPECT_EQ(costly.totalCost(), 5u);
  costly.setObject(NSAny("z"), "z", 6);  // 11 > 10: "y" is the oldest
  EXPECT_FALSE(costly.objectForKey("y"));
  EXPECT_EQ(costly.objectForKey("x").string(), "x2");
  EXPECT_EQ(costly.totalCost(), 7u);
  costly.setObject(NSAny("huge"), "huge", 11);  // larger than the limit: nothing fits
  EXPECT_EQ(costly.count(), 0u);
  EXPECT_EQ(costly.totalCost(), 0u);
}

TEST(NSCacheTest, NilRemovesAndLoweringALimitEvictsAtOnce) {
  NSCache cache;
  for (int i = 0; i < 5; ++i) cache.setObject(NSAny(i), std::to_string(i));
  cache.setObject(NSAny(), "4");
  EXPECT_FALSE(cache.objectForKey("4"));
  cache.removeObjectForKey("3");
  cache.removeObjectForKey("absent");
  EXPECT_EQ(cache.count(), 3u);
  cache.setCountLimit(1);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.objectForKey("2"));  // the newest stays
}

TEST(NSCacheTest, AMemoryWarningEmptiesEveryLiveCache) {
  NSCache first;
  auto second = std::make_unique<NSCache>();
  first.setObject(NSAny(1), "k", 3);
  second->setObject(NSAny(2), "k");
  NSCache::evictAllCaches();
  EXPECT_EQ(first.count(), 0u);
  EXPECT_EQ(first.totalCost(), 0u);
  EXPECT_EQ(second->count(), 0u);
  second.reset();
  first.setObject(NSAny(1), "k");
  NSCache::evictAllCaches();  // a destroyed cache is no longer reached
  EXPECT_EQ(first.count(), 0u);
}

TEST(NSCacheTest, ManyThreadsShareOneCache) {
  NSCache cache;
  cache.setCountLimit(16);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string key = std::to_string((i * 7 + t) % 40);
        cache.setObject(NSAny(i), key, 1);
        (void)cache.objectForKey(key);
        if (i % 97 == 0) cache.removeAllObjects();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_LE(cache.count(), 16u);
  EXPECT_EQ(cache.totalCost(), cache.count());
}

}  // namespace

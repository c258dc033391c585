// Items kept for reuse: what one thread frees reaches a thread that makes
// such items, and no item is ever handed out twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <set>
#include <thread>
#include <vector>

#include "platform/metal/metal_block_cache.h"

namespace {

// An item that knows whether someone holds it.
struct ShelfItem {
  std::atomic<bool> held{false};
};
std::atomic<size_t> g_dropped{0};
void dropShelfItem(ShelfItem* item) {
  g_dropped.fetch_add(1);
  delete item;
}

struct HandOverTag {};
using HandOverShelf = mtl_blocks::Shelf<HandOverTag, ShelfItem, dropShelfItem, 8, 16>;

// A thread that only frees (the GPU thread, a pass's records) keeps a
// hand of them and shelves the rest; a thread that only makes them (the
// main thread) takes those, none twice, and its hand stays its own.
TEST(BlockShelf, ItemsFreedOnOneThreadReachAnotherOnce) {
  const size_t dropped = g_dropped.load();
  std::vector<ShelfItem*> made(12);
  for (ShelfItem*& item : made) item = new ShelfItem;
  std::thread([&] {
    for (ShelfItem* item : made) EXPECT_TRUE(HandOverShelf::give(item));
  }).join();
  // The freeing thread has ended: its hand went to the heap, its spill
  // waits on the shelf.
  EXPECT_EQ(HandOverShelf::shelved(), 4u);
  EXPECT_EQ(g_dropped.load() - dropped, 8u);
  std::set<ShelfItem*> taken;
  for (ShelfItem* item; (item = HandOverShelf::take()) != nullptr;) {
    EXPECT_TRUE(taken.insert(item).second) << "an item handed out twice";
    EXPECT_NE(std::find(made.begin(), made.end(), item), made.end());
  }
  EXPECT_EQ(taken.size(), 4u);
  EXPECT_EQ(HandOverShelf::shelved(), 0u);
  for (ShelfItem* item : taken) dropShelfItem(item);
}

struct ChurnTag {};
using ChurnShelf = mtl_blocks::Shelf<ChurnTag, ShelfItem, dropShelfItem, 8, 16>;

// A maker and a freer at full speed, as a frame's encoders and the GPU
// thread: an item handed out while someone holds it shows, and so do
// freed items that never come back.
TEST(BlockShelf, MakerAndFreerNeverShareAnItem) {
  constexpr size_t kItems = 20000;
  std::atomic<size_t> made{0}, reused{0}, twice{0};
  std::vector<std::atomic<ShelfItem*>> passed(64);
  std::atomic<size_t> sent{0}, received{0};
  std::thread freer([&] {
    while (received.load() < kItems) {
      const size_t k = received.load();
      if (k == sent.load(std::memory_order_acquire)) continue;
      ShelfItem* item = passed[k % passed.size()].exchange(nullptr);
      item->held.store(false);
      if (!ChurnShelf::give(item)) dropShelfItem(item);
      received.fetch_add(1, std::memory_order_release);
    }
  });
  for (size_t i = 0; i < kItems; ++i) {
    while (sent.load() - received.load(std::memory_order_acquire) == passed.size()) {
    }
    ShelfItem* item = ChurnShelf::take();
    if (item) {
      reused.fetch_add(1);
    } else {
      item = new ShelfItem;
      made.fetch_add(1);
    }
    if (item->held.exchange(true)) twice.fetch_add(1);
    passed[i % passed.size()].store(item);
    sent.fetch_add(1, std::memory_order_release);
  }
  freer.join();
  EXPECT_EQ(twice.load(), 0u);
  EXPECT_GT(reused.load(), kItems / 2) << "what the freer freed did not come back to the maker";
  for (ShelfItem* item; (item = ChurnShelf::take()) != nullptr;) dropShelfItem(item);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "brushes/halloc.h"

namespace {

// Wraps the default allocator and records what it releases.
struct CountingAllocator {
  static inline std::vector<void*> released;
  static inline int live = 0;
  static void* fn(void* ptr, size_t size) {
    if (!size) {
      released.push_back(ptr);
      --live;
    } else if (!ptr) {
      ++live;
    }
    return halloc_default_allocator(ptr, size);
  }
};

class HallocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = halloc_allocator;
    halloc_allocator = CountingAllocator::fn;
    CountingAllocator::released.clear();
    CountingAllocator::live = 0;
  }
  void TearDown() override { halloc_allocator = saved_; }
  halloc_allocator_fn saved_ = nullptr;
};

TEST_F(HallocTest, FreeingAParentFreesTheWholeSubtreeNewestChildFirst) {
  void* root = halloc(nullptr, 16);
  void* a = halloc(nullptr, 8);
  void* b = halloc(nullptr, 8);
  void* a1 = halloc_zeroed(4, 4);
  hattach(a, root);
  hattach(b, root);
  hattach(a1, a);
  EXPECT_EQ(CountingAllocator::live, 4);
  halloc_free(root);
  EXPECT_EQ(CountingAllocator::live, 0);
  // Children go first, newest first (b was attached last), the root last.
  ASSERT_EQ(CountingAllocator::released.size(), 4u);
  auto pos = [](void* data) {
    auto& r = CountingAllocator::released;
    for (size_t i = 0; i < r.size(); ++i)
      if (static_cast<char*>(r[i]) < static_cast<char*>(data) &&
          static_cast<char*>(data) - static_cast<char*>(r[i]) <= 64)
        return static_cast<int>(i);
    return -1;
  };
  EXPECT_LT(pos(b), pos(a));
  EXPECT_LT(pos(a1), pos(a));
  EXPECT_EQ(pos(root), 3);
}

TEST_F(HallocTest, DetachedBlockOutlivesItsFormerParent) {
  void* parent = halloc(nullptr, 32);
  void* child = halloc(nullptr, 32);
  hattach(child, parent);
  hattach(child, nullptr);
  halloc_free(parent);
  EXPECT_EQ(CountingAllocator::live, 1);
  std::memset(child, 7, 32);  // still usable (ASan would object otherwise)
  halloc_free(child);
  EXPECT_EQ(CountingAllocator::live, 0);
}

TEST_F(HallocTest, ResizeKeepsParentAndChildren) {
  void* parent = halloc(nullptr, 8);
  void* mid = halloc(nullptr, 8);
  void* kids[3];
  for (void*& k : kids) {
    k = halloc(nullptr, 8);
    hattach(k, mid);
  }
  hattach(mid, parent);
  void* sibling = halloc(nullptr, 8);
  hattach(sibling, parent);
  // Grow far enough that the block moves; its links must follow it.
  mid = halloc(mid, 1 << 16);
  ASSERT_NE(mid, nullptr);
  static_cast<char*>(mid)[(1 << 16) - 1] = 1;
  void* top = halloc(nullptr, 8);
  top = halloc(top, 4096);  // an unlinked block stays unlinked
  hattach(parent, top);
  halloc_free(top);
  EXPECT_EQ(CountingAllocator::live, 0);
}

TEST_F(HallocTest, DegenerateRequestsReturnNull) {
  EXPECT_EQ(halloc(nullptr, 0), nullptr);
  EXPECT_EQ(halloc_zeroed(0, 8), nullptr);
  EXPECT_EQ(halloc_zeroed(8, 0), nullptr);
  EXPECT_EQ(halloc_zeroed(SIZE_MAX / 2, 4), nullptr);
  hattach(nullptr, nullptr);  // does nothing
  auto* z = static_cast<unsigned char*>(halloc_zeroed(16, 4));
  EXPECT_TRUE(std::all_of(z, z + 64, [](unsigned char c) { return c == 0; }));
  halloc_free(z);
  EXPECT_EQ(CountingAllocator::live, 0);
}

TEST(HallocDeathTest, MisuseStopsTheProgram) {
  void* a = halloc(nullptr, 8);
  void* b = halloc(nullptr, 8);
  hattach(b, a);
  EXPECT_DEATH(hattach(a, b), "! _relate\\(p, b\\)");
  EXPECT_DEATH(hattach(a, a), "b != p");
  EXPECT_DEATH(hattach(nullptr, a), "! parent");
  halloc_free(a);
}

}  // namespace

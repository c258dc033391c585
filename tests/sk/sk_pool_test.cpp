// The tile and buffer pool: tiles come back last in, first out, needing a
// clear; buffers only once the GPU finished the frame that last used them.
#include <gtest/gtest.h>

#include "platform/base/im_log.h"
#include "platform/metal/metal.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_image.h"
#include "sk/sk_pool.h"
#include "sk/sk_state.h"
#include "sk/sk_tile.h"
#include "tests/sk/sk_canvas_fixture.h"

namespace {

class PoolTest : public sk_test::CanvasFixture {
 protected:
  void SetUp() override {
    attach(512, 512);
    pool = s->pool;
  }
  void TearDown() override {
    MTLSetGPUGateClosed(false);
    CanvasFixture::TearDown();
  }
  void frame() {
    d->begin_updates();
    d->end_updates();
  }

  sk_pool_s* pool = nullptr;
};

TEST_F(PoolTest, TilesComeBackLastInFirstOutWithANewVersion) {
  ImLogCapture log;
  sk_tile_s* a = sk_pool_get_tile(pool);
  EXPECT_TRUE(log.contains("Pool creating new tile"));
  EXPECT_EQ(a->canvas, s->canvas);
  EXPECT_TRUE(a->image->needs_clear);
  uint32_t first = a->version;
  EXPECT_GT(first, 0u);
  a->image->needs_clear = false;  // as if drawn
  sk_pool_put_tile(pool, a);
  EXPECT_EQ(a->canvas, nullptr);
  EXPECT_TRUE(a->image->needs_clear);
  EXPECT_EQ(a->version, 0u);
  log.clear();
  sk_tile_s* again = sk_pool_get_tile(pool);
  EXPECT_EQ(again, a);
  EXPECT_FALSE(log.contains("Pool creating new tile"));
  EXPECT_EQ(again->canvas, s->canvas);
  EXPECT_GT(again->version, first);
  sk_pool_put_tile(pool, again);
}

TEST_F(PoolTest, ATileSharingItsImageIsReleasedAndTheLastOneIsPooled) {
  sk_tile_s* a = sk_pool_get_tile(pool);
  sk_tile_s* b = sk_tile_clone(a, s->canvas);
  EXPECT_TRUE(a->shared && b->shared);
  EXPECT_EQ(a->image, b->image);
  EXPECT_EQ(a->image->ref_count, 2u);
  sk_pool_put_tile(pool, a);  // b still uses the image: a is released
  EXPECT_TRUE(pool->tiles.empty());
  EXPECT_EQ(b->image->ref_count, 1u);
  sk_pool_put_tile(pool, b);  // the last user: pooled, no longer shared
  ASSERT_EQ(pool->tiles.size(), 1u);
  EXPECT_FALSE(pool->tiles[0]->shared);
}

TEST_F(PoolTest, WritingASharedTileCopiesOnlyThatTile) {
  sk_tile_s* a = sk_pool_get_tile(pool);
  frame();
  d->begin_updates();
  d->image_fill(a->image, 0, 0, 0.5f, 0.5f);
  sk_tile_s* b = sk_tile_clone(a, s->canvas);
  sk_image_s* shared = a->image;
  uint32_t version = b->version;
  sk_image_s* written = sk_tile_get_image_write(b);
  d->end_updates();
  EXPECT_NE(written, shared);
  EXPECT_EQ(a->image, shared);
  EXPECT_FALSE(b->shared);
  EXPECT_GT(b->version, version);
  EXPECT_FALSE(written->needs_clear);  // the copy holds the shared pixels
  uint8_t* bits = sk_image_get_bits(written);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(bits)[2], 32768);
  delete[] bits;
  EXPECT_EQ(sk_tile_get_image_write(b), written);  // not shared any more: no copy
  sk_tile_s* c = sk_tile_clone(a, s->canvas);
  release(c);  // a snapshot that went: a is the image's last user
  d->begin_updates();
  EXPECT_EQ(sk_tile_get_image_write(a), shared);
  d->end_updates();
  EXPECT_FALSE(a->shared);
  sk_pool_put_tile(pool, a);
  sk_pool_put_tile(pool, b);
}

TEST_F(PoolTest, ABufferIsReusedOnlyAfterItsFrameCompleted) {
  MTLSetGPUGateClosed(true);  // the GPU holds every frame
  sk_buffer_s* a = sk_pool_get_buffer(pool);
  EXPECT_EQ(a->frame, 0u);
  frame();
  sk_pool_put_buffer(pool, a);
  EXPECT_EQ(pool->queued_bytes, 32768u);
  std::vector<sk_buffer_s*> fresh;
  for (int i = 0; i < 3; ++i) {
    ImLogCapture log;
    fresh.push_back(sk_pool_get_buffer(pool));
    EXPECT_NE(fresh.back(), a);
    EXPECT_TRUE(log.contains("Pool creating new buffer"));
    EXPECT_EQ(fresh.back()->frame, 1u);
  }
  MTLSetGPUGateClosed(false);
  frame();
  MTLWaitUntilIdle();
  ASSERT_EQ(d->completed.load(), 1u);
  sk_buffer_s* reused = sk_pool_get_buffer(pool);
  EXPECT_EQ(reused, a);
  EXPECT_EQ(reused->frame, 2u);
  EXPECT_EQ(pool->queued_bytes, 0u);
  // Only the front is looked at: a finished buffer behind a busy one waits.
  reused->frame = 100;
  sk_pool_put_buffer(pool, reused);
  fresh[0]->frame = 0;
  sk_pool_put_buffer(pool, fresh[0]);
  sk_buffer_s* next = sk_pool_get_buffer(pool);
  EXPECT_NE(next, reused);
  EXPECT_NE(next, fresh[0]);
  release(next);
  release(fresh[1]);
  release(fresh[2]);
}

TEST_F(PoolTest, PuttingATileTwiceIsAProgrammingError) {
  sk_tile_s* a = sk_pool_get_tile(pool);
  sk_pool_put_tile(pool, a);
  EXPECT_DEATH(sk_pool_put_tile(pool, a), "std::find");
}

}  // namespace

// Stamp textures and the tile free list.
#include <vector>

#include "gpu/gpu_int.h"
#include "platform/metal/MTLTexture.h"
#include "raster/IMTexture.h"
#include "raster/IMTileCache.h"
#include "tests/raster/raster_fixture.h"

namespace {

using StampTexture = RasterTest;
using TileCache = RasterTest;

TEST_F(StampTexture, OneLevelAsksForMipGeneration) {
  std::vector<uint8_t> level0(16 * 8, 200);
  const uint8_t* levels[] = {level0.data()};
  IMTexture t(levels, 1, 16, 8, true);
  EXPECT_TRUE(t.gpuTextureNeedsMipGen());
  gpu_texture_desc d;
  gpu_texture_get_desc(t.gpuTexture(), &d);
  EXPECT_EQ(d.mips, uint32_t(gpu_calc_mip_count(16, 8)));
  EXPECT_EQ(d.format, gpu_format_r8unorm);
  EXPECT_EQ(d.user1, 1u);
  EXPECT_EQ(texture_bytes(t.gpuTexture())[17], 200);
  EXPECT_EQ(t.size().width, 16);
}

TEST_F(StampTexture, ExplicitLevelsAreUploadedEach) {
  std::vector<uint8_t> l0(8 * 8, 10), l1(4 * 4, 20), l2(2 * 2, 30);
  const uint8_t* levels[] = {l0.data(), l1.data(), l2.data()};
  IMTexture t(levels, 3, 8, 8, false);
  EXPECT_FALSE(t.gpuTextureNeedsMipGen());
  gpu_texture_desc d;
  gpu_texture_get_desc(t.gpuTexture(), &d);
  EXPECT_EQ(d.mips, 3u);
  std::shared_ptr<MTLTexture> native = gpu_texture_get_native(t.gpuTexture());
  EXPECT_EQ(native->levelData(1)[native->levelBytesPerRow(1) * 3 + 3], 20);
  EXPECT_EQ(native->levelData(2)[native->levelBytesPerRow(2) + 1], 30);
  EXPECT_EQ(d.user1, 0u);
}

TEST_F(StampTexture, AdoptedTextureIsDestroyedWithIt) {
  uint32_t before = live_textures();
  gpu_texture_desc d;
  d.dims_x = 32;
  d.dims_y = 16;
  d.format = gpu_format_r8unorm;
  {
    IMTexture t(gpu_create_texture(&d));
    EXPECT_EQ(t.size().height, 16);
    EXPECT_FALSE(t.gpuTextureNeedsMipGen());
    EXPECT_EQ(live_textures(), before + 1);
  }
  EXPECT_EQ(live_textures(), before);
}

TEST_F(TileCache, ReturnedTileComesBackFirst) {
  IMTileCache cache;
  EXPECT_EQ(cache.size(), 0u);
  cache.setSize(32);
  auto a = cache.getTile();
  auto b = cache.getTile();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->options(), IMGraphicsBufferOptionSingleChannel);
  cache.returnTile(a);
  cache.returnTile(b);
  EXPECT_EQ(cache.getTile(), b);
  EXPECT_EQ(cache.getTile(), a);
  cache.returnTile(a);
  EXPECT_EQ(cache.clear(), 1u);
  EXPECT_EQ(cache.clear(), 0u);
}

TEST_F(TileCache, NewTilesFollowTheFlags) {
  struct Case {
    bool color, high;
    uint64_t options;
  } cases[] = {{false, false, 1}, {false, true, 3}, {true, false, 0}, {true, true, 2}};
  for (const Case& c : cases) {
    IMTileCache cache;
    cache.setSize(16);
    cache.setIsColor(c.color);
    cache.setHighPrecision(c.high);
    auto tile = cache.getTile();
    EXPECT_EQ(tile->options(), c.options);
    EXPECT_EQ(tile->size().width, 16);
  }
}

}  // namespace

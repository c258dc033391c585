// The tiled autosave: ids, which tiles are written when, and reading tile
// files back in every mode, damaged ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/im_log.h"
#include "raster/IMIdManager.h"
#include "raster/IMLayer.h"
#include "raster/im_tile_file.h"
#include "tests/raster/raster_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using inkmoor_test::TempDir;

std::vector<std::string> fileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint32_t> layerPixels(const IMLayer& layer) {
  std::vector<uint32_t> px(size_t(layer.size().width) * size_t(layer.size().height));
  layer.getBitsInRect(CGRectMake(0, 0, layer.size().width, layer.size().height), px.data());
  return px;
}

// Two tiles of a 2 × 2 grid painted; the others absent.
void paint(IMLayer& layer) {
  std::vector<uint32_t> block(40 * 30);
  for (size_t i = 0; i < block.size(); i++) block[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
  layer.setBits(block.data(), CGRectMake(10, 10, 40, 30));
  layer.setBits(block.data(), CGRectMake(300, 260, 40, 30));
}

class TiledSave : public RasterTest {
 protected:
  TempDir dir;
};

}  // namespace

TEST_F(TiledSave, IdManagerHandsOutAboveTheLargest) {
  IMIdManager ids;
  EXPECT_TRUE(ids.isEmpty());
  EXPECT_EQ(ids.allocId(), 1u);
  ids.markIdUsed(2);
  ids.markIdUsed(5);
  EXPECT_EQ(ids.allocId(), 6u);
  ids.freeId(6);
  ids.freeId(5);
  EXPECT_FALSE(ids.isIdUsed(5));
  EXPECT_EQ(ids.allocId(), 3u);
  ids.clear();
  EXPECT_TRUE(ids.isEmpty());
}

TEST_F(TiledSave, EmptyLayerWritesNothing) {
  IMLayer layer(CGSizeMake(400, 300), 256);
  IMIdManager ids;
  NSAny mapping = NSAny::dictionary();
  EXPECT_TRUE(layer.tiledSaveTo(dir.path().string(), 0, mapping, 1, ids));
  EXPECT_EQ(mapping.count(), 0u);
  EXPECT_TRUE(fileNames(dir.path()).empty());
  const uint32_t before = layer.changeIndex();
  layer.tileLoadFrom(dir.path().string(), 0, mapping, 1, ids);
  EXPECT_TRUE(layer.isEmpty());
  EXPECT_EQ(layer.changeIndex(), before + 1);
}

TEST_F(TiledSave, OnlyChangedTilesAreWrittenAgain) {
  IMLayer layer(CGSizeMake(400, 300), 256);
  paint(layer);
  IMIdManager ids;
  NSAny first = NSAny::dictionary();
  ASSERT_TRUE(layer.tiledSaveTo(dir.path().string(), 0, first, 1, ids));
  EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(first["0 0"].intValue(), 1);
  EXPECT_EQ(first["1 1"].intValue(), 2);
  EXPECT_TRUE(first["1 0"].isNil());
  EXPECT_EQ(first["width"].doubleValue(), 400);

  NSAny second = NSAny::dictionary();
  ASSERT_TRUE(layer.tiledSaveTo(dir.path().string(), 0, second, 1, ids));
  EXPECT_EQ(fileNames(dir.path()).size(), 2u);
  EXPECT_EQ(second["1 1"].intValue(), 2);

  layer.dirtyTileX(1, 1);
  NSAny third = NSAny::dictionary();
  ASSERT_TRUE(layer.tiledSaveTo(dir.path().string(), 0, third, 1, ids));
  EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"0001", "0002", "0003"}));
  EXPECT_EQ(third["1 1"].intValue(), 3);
  EXPECT_EQ(third["0 0"].intValue(), 1);
}

TEST_F(TiledSave, EveryModeLoadsBackAndSnappyModeReadsTheOthers) {
  IMLayer layer(CGSizeMake(400, 300), 256);
  paint(layer);
  const auto want = layerPixels(layer);
  for (uint64_t saved : {0u, 1u, 2u}) {
    for (uint64_t loadMode : {saved, uint64_t(1)}) {
      TempDir folder;
      IMIdManager ids;
      NSAny mapping = NSAny::dictionary();
      for (auto& tileIndex : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}) {
        layer.getTileX(uint32_t(tileIndex.first), uint32_t(tileIndex.second))->setTileId(0);
      }
      ASSERT_TRUE(layer.tiledSaveTo(folder.path().string(), 0, mapping, saved, ids));
      IMLayer loaded(CGSizeMake(400, 300), 256);
      IMIdManager loadIds;
      loaded.tileLoadFrom(folder.path().string(), 0, mapping, loadMode, loadIds);
      EXPECT_EQ(layerPixels(loaded), want) << saved << " " << loadMode;
      EXPECT_EQ(loaded.getTileX(1, 1)->tileId(), uint32_t(mapping["1 1"].intValue()));
      EXPECT_TRUE(loadIds.isIdUsed(uint32_t(mapping["0 0"].intValue())));
    }
  }
}

TEST_F(TiledSave, ShortOrDamagedTileFilesLoadEmptyWithALogLine) {
  std::vector<uint8_t> content(256 * 256 * 4, 0x7f);
  struct Case {
    uint64_t mode;
    std::vector<uint8_t> file;
  };
  const auto snappy = im_tile_file_encode(content.data(), content.size(), 1);
  const auto lz4 = im_tile_file_encode(content.data(), content.size(), 2);
  const auto shortLz4 = im_tile_file_encode(content.data(), content.size() / 2, 2);
  const std::vector<Case> cases = {
      {0, std::vector<uint8_t>(content.begin(), content.begin() + 1000)},
      {2, shortLz4},
      {2, std::vector<uint8_t>(lz4.begin(), lz4.begin() + long(lz4.size() / 2))},
      {1, std::vector<uint8_t>(snappy.begin(), snappy.begin() + long(snappy.size() / 2))},
      {1, shortLz4},
      {1, {0xff, 0xff, 0xff}},
  };
  for (const Case& c : cases) {
    TempDir folder;
    std::ofstream(folder / "0007", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    IMLayer layer(CGSizeMake(256, 256), 256);
    IMIdManager ids;
    ImLogCapture log;
    layer.tileLoadFrom(folder.path().string(), 0, NSAny::dictionary({{"0 0", NSAny(7u)}}), c.mode, ids);
    ASSERT_FALSE(layer.isEmpty());
    const auto px = layerPixels(layer);
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0; })) << c.mode;
    EXPECT_EQ(log.lines().size(), 1u) << c.mode;
  }
  // A missing file leaves a transparent tile that keeps its id, silently.
  IMLayer layer(CGSizeMake(256, 256), 256);
  IMIdManager ids;
  ImLogCapture log;
  layer.tileLoadFrom(dir.path().string(), 0, NSAny::dictionary({{"0 0", NSAny(9u)}}), 1, ids);
  EXPECT_EQ(layer.getTileX(0, 0)->tileId(), 9u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(TiledSave, MarkUsedTileIdsTakesTheSavedIds) {
  IMLayer layer(CGSizeMake(400, 300), 256);
  paint(layer);
  IMIdManager first;
  NSAny mapping = NSAny::dictionary();
  first.markIdUsed(40);
  ASSERT_TRUE(layer.tiledSaveTo(dir.path().string(), 0, mapping, 2, first));
  IMIdManager rebuilt;
  layer.markUsedTileIds(rebuilt);
  EXPECT_TRUE(rebuilt.isIdUsed(41));
  EXPECT_TRUE(rebuilt.isIdUsed(42));
  EXPECT_EQ(rebuilt.allocId(), 43u);
}

// The tiled autosave: ids, which tiles are written when, and reading tile
// files back in every mode, damaged ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/base/im_log.h"
#include "raster/IMIdManager.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTiledAhead.h"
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

// Marking a list of ids at once marks what marking them one by one marks.
TEST_F(TiledSave, IdManagerMarksAListAsItsIdsOneByOne) {
  const std::vector<std::vector<uint32_t>> lists = {
      {1, 2, 3, 7, 8, 20},        {5, 3, 4, 4, 9, 8, 1},  {0, 1, 2, 6}, {0},
      {2, 2, 2, 3, 3},            {0xFFFFFFFEu, 0xFFFFFFFFu, 1}, {},
  };
  for (const auto& list : lists) {
    IMIdManager once, each;
    once.markIdUsed(30);
    each.markIdUsed(30);
    once.markIdsUsed(list);
    for (const uint32_t tileId : list)
      if (tileId) each.markIdUsed(tileId);
    std::vector<uint32_t> probes = {0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 40; ++i) probes.push_back(i);
    for (const uint32_t probe : probes) EXPECT_EQ(once.isIdUsed(probe), each.isIdUsed(probe)) << probe;
  }
}

// A writer takes the offered id whose file it need not cut shorter: the
// longest not longer than its tile, else the shortest, from the files of
// as many blocks as the tile when there are any; equals (and files of
// unknown length) go in allocId's order.
TEST_F(TiledSave, IdManagerOffersTheFileThatNeedsNoCutting) {
  constexpr uint64_t kUnknown = IMIdManager::kUnknownBytes;
  struct Case {
    std::vector<std::pair<uint32_t, uint64_t>> offers;
    uint64_t length;
    uint32_t want;
  };
  const std::vector<std::pair<uint32_t, uint64_t>> mixed = {{5, 100}, {6, 300}, {7, 200}, {8, kUnknown}};
  const Case cases[] = {
      {mixed, 250, 7},   {mixed, 300, 6}, {mixed, 1000, 6}, {mixed, 50, 5},
      {{{1, 100}, {2, 100}}, 150, 2},   {{{1, 100}, {2, 100}}, 50, 2},
      {{{3, kUnknown}, {4, kUnknown}}, 10, 4}, {{{3, 20}, {4, kUnknown}}, 10, 3},
      {{}, 10, 0},
      // Files of as many 4 KiB blocks as the tile come first: cut or
      // grown, they neither free a block nor take one.
      {{{5, 100}, {6, 4500}}, 4200, 6},  {{{5, 8192}, {6, 4096}}, 4100, 5},
      {{{5, 4097}, {6, 4000}}, 4096, 6}, {{{5, 4096}, {6, 4000}}, 4097, 5},
      {{{5, 3000}, {6, 9000}, {7, 6000}, {8, kUnknown}}, 5000, 7},
  };
  for (const Case& c : cases) {
    IMIdManager ids;
    ids.markIdUsed(40);
    for (const auto& [tileId, bytes] : c.offers) ids.offerId(tileId, bytes);
    EXPECT_EQ(ids.takeOffered(c.length), c.want) << c.length << " of " << c.offers.size();
    EXPECT_EQ(ids.offeredCount(), c.offers.empty() ? 0 : c.offers.size() - 1);
    // The rest still go first, in their order; then new ids above the largest.
    for (size_t i = c.offers.size(); i-- > 0;)
      if (c.offers[i].first != c.want) {
        EXPECT_EQ(ids.allocId(), c.offers[i].first);
      }
    EXPECT_EQ(ids.allocId(), 41u);
  }
  IMIdManager ids;
  ids.offerId(50, 10);
  EXPECT_EQ(ids.allocNewId(), 51u) << "a new id passes the offered ones by";
  EXPECT_EQ(ids.offeredCount(), 1u);
}

// New tiles written over offered files longer and shorter than their
// content, and one more tile than there are offers: every file holds
// exactly its tile (it loads back), the offers are all used, the extra
// tile takes a new id.
TEST_F(TiledSave, NewTilesOverOfferedFilesOfAnyLengthLoadBack) {
  IMLayer layer(CGSizeMake(768, 256), 256);
  std::vector<uint32_t> px(size_t(768) * 256);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
  layer.setBits(px.data(), CGRectMake(0, 0, 768, 256));
  for (const uint64_t mode : {0u, 1u, 2u}) {
    TempDir folder;
    std::ofstream(folder / "0009", std::ios::binary) << std::string(600000, 'x');
    std::ofstream(folder / "000a", std::ios::binary) << "y";
    for (uint32_t x = 0; x < 3; ++x) layer.getTileX(x, 0)->setTileId(0);
    IMIdManager ids;
    ids.offerId(9, 600000);
    ids.offerId(10, 1);
    NSAny mapping = NSAny::dictionary();
    ASSERT_TRUE(layer.tiledSaveTo(folder.path().string(), 0, mapping, mode, ids));
    std::vector<uint32_t> named;
    for (uint32_t x = 0; x < 3; ++x) named.push_back(uint32_t(mapping[std::to_string(x) + " 0"].intValue()));
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<uint32_t>{9, 10, 11})) << mode;
    EXPECT_EQ(ids.offeredCount(), 0u);
    IMLayer loaded(CGSizeMake(768, 256), 256);
    IMIdManager loadIds;
    ASSERT_TRUE(loaded.tileLoadFrom(folder.path().string(), 0, mapping, mode, loadIds)) << mode;
    EXPECT_EQ(layerPixels(loaded), px) << mode;
  }
}

// A tile written over the offered file of its block count that is longer
// than it (cut within its last block, where a shorter file of fewer
// blocks would need no cut): the file holds exactly the tile, which loads
// back, and the shorter file is left as it was.
TEST_F(TiledSave, TileOverLongerFileOfItsBlocksIsCutToLengthAndLoadsBack) {
  constexpr uint32_t kSide = 100;  // raw: 40000 bytes, 10 blocks
  IMLayer layer(CGSizeMake(kSide, kSide), kSide);
  std::vector<uint32_t> px(size_t(kSide) * kSide);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
  layer.setBits(px.data(), CGRectMake(0, 0, kSide, kSide));
  TempDir folder;
  std::ofstream(folder / "0009", std::ios::binary) << std::string(40900, 'x');
  std::ofstream(folder / "000a", std::ios::binary) << std::string(30000, 'y');
  IMIdManager ids;
  ids.offerId(9, 40900);
  ids.offerId(10, 30000);
  NSAny mapping = NSAny::dictionary();
  ASSERT_TRUE(layer.tiledSaveTo(folder.path().string(), 0, mapping, 0, ids));
  EXPECT_EQ(mapping["0 0"].intValue(), 9);
  EXPECT_EQ(fs::file_size(folder / "0009"), 40000u);
  EXPECT_EQ(fs::file_size(folder / "000a"), 30000u);
  IMLayer loaded(CGSizeMake(kSide, kSide), kSide);
  IMIdManager loadIds;
  ASSERT_TRUE(loaded.tileLoadFrom(folder.path().string(), 0, mapping, 0, loadIds));
  EXPECT_EQ(layerPixels(loaded), px);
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

namespace {

// Every file in the folder by name, with its bytes.
std::vector<std::pair<std::string, std::string>> folderFiles(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : fileNames(folder)) {
    std::ifstream in(folder / name, std::ios::binary);
    files.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return files;
}

// The layer's tiles written with a fresh id manager, the bytes of some made
// ahead; false when the write failed.
bool saveWithAhead(const std::shared_ptr<IMLayer>& layer, const fs::path& folder, uint64_t mode, size_t aheadCount,
                   size_t helpers, bool waitForHelpers, const std::function<void()>& meanwhile = nullptr) {
  for (uint32_t y = 0; y < uint32_t(layer->yTiles()); ++y)
    for (uint32_t x = 0; x < uint32_t(layer->xTiles()); ++x) layer->getTileX(x, y)->setTileId(0);
  const IMLayerSaveTiles tiles = layer->saveTiles();
  std::vector<SketchLayerTile*> unsaved;
  for (const auto& tile : tiles.unsaved) unsaved.push_back(tile.get());
  std::shared_ptr<IMLayerTiledAhead> ahead;
  if (aheadCount) {
    std::vector<std::shared_ptr<SketchLayerTile>> some(tiles.unsaved.end() - long(aheadCount), tiles.unsaved.end());
    ahead = std::make_shared<IMLayerTiledAhead>(std::vector<std::shared_ptr<IMLayer>>(aheadCount, layer), some, mode);
    IMLayerTiledAhead::start(ahead, helpers);
    for (const auto& tile : some)
      while (waitForHelpers && !ahead->made(tile.get())) std::this_thread::yield();
  }
  if (meanwhile) meanwhile();
  IMIdManager ids;
  const bool ok = layer->writeUnsavedTiles(folder.string(), unsaved, mode, ids, ahead.get());
  if (ahead) ahead->close();
  return ok;
}

}  // namespace

// Tiles whose bytes workers made ahead (all, some, none; before the write
// or while it runs) are written exactly as a save that makes them all.
TEST_F(TiledSave, TilesMadeAheadAreTheFilesTheSaveMakes) {
  const auto layer = std::make_shared<IMLayer>(CGSizeMake(768, 512), 256);
  std::vector<uint32_t> px(size_t(768) * 512);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i / 7) % 5 ? uint32_t(i * 2654435761u) | 0xFF000000u : 0x80402010u;
  layer->setBits(px.data(), CGRectMake(0, 0, 768, 512));
  struct Case {
    uint64_t mode;
    size_t aheadCount, helpers;
    bool waitForHelpers;
  };
  const Case cases[] = {
      {2, 6, 2, true}, {1, 6, 2, true}, {0, 6, 1, true}, {2, 6, 0, false},
      {2, 4, 2, true}, {2, 6, 2, false}, {1, 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.aheadCount << " ahead by " << c.helpers
                                    << (c.waitForHelpers ? " made first" : ""));
    TempDir made, ahead;
    ASSERT_TRUE(saveWithAhead(layer, made.path(), c.mode, 0, 0, false));
    ASSERT_TRUE(saveWithAhead(layer, ahead.path(), c.mode, c.aheadCount, c.helpers, c.waitForHelpers));
    const auto want = folderFiles(made.path()), got = folderFiles(ahead.path());
    ASSERT_EQ(want.size(), 6u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].first, want[i].first);
      EXPECT_TRUE(got[i].second == want[i].second) << "file " << want[i].first << " differs";
    }
  }
}

// A change after the tiles were taken, even one before the write starts,
// leaves every tile without an id (the next save writes them all again).
TEST_F(TiledSave, AChangeAfterTheTilesWereMadeAheadVoidsTheirIds) {
  const auto layer = std::make_shared<IMLayer>(CGSizeMake(512, 256), 256);
  std::vector<uint32_t> px(size_t(512) * 256, 0xFF102030u);
  layer->setBits(px.data(), CGRectMake(0, 0, 512, 256));
  std::vector<uint32_t> block(16 * 16, 0xFF00FF00u);
  for (const size_t helpers : {0u, 2u}) {
    TempDir folder;
    ASSERT_TRUE(saveWithAhead(layer, folder.path(), 2, 2, helpers, helpers > 0,
                              [&] { layer->setBits(block.data(), CGRectMake(300, 10, 16, 16)); }));
    EXPECT_EQ(layer->getTileX(0, 0)->tileId(), 0u) << helpers;
    EXPECT_EQ(layer->getTileX(1, 0)->tileId(), 0u) << helpers;
  }
}

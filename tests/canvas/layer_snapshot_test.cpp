// Layer snapshots coming back from a damaged store: a tile that does not
// decode is cleared and the rest restored, a tile array of the wrong size is
// refused with the layer unchanged, rectangles are clipped to the layer;
// and what a snapshot keeps that a fixed-size buffer would have lost.
#include <lz4.h>

#include <cstdlib>
#include <numeric>

#include "canvas/layer_snapshot.h"
#include "platform/cg/cg_bitmap_context.h"
#include "raster/SketchLayerTile.h"
#include "tests/canvas/sketch_view_undo_fixture.h"

namespace {

std::vector<char> lz4(const std::vector<uint32_t>& pixels) {
  const int bytes = int(pixels.size() * 4);
  std::vector<char> out(size_t(LZ4_compressBound(bytes)));
  out.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(pixels.data()), out.data(), bytes,
                                         int(out.size()))));
  return out;
}

void set_tiles(tra_action* action, const char* key, const std::vector<std::vector<char>>& entries) {
  std::vector<size_t> lengths;
  std::vector<const void*> blobs;
  for (const auto& e : entries) {
    lengths.push_back(e.size());
    blobs.push_back(e.data());
  }
  tra_action_set_blob_array(action, key, entries.size(), lengths.data(), blobs.data());
}

// The stored tile entries of a snapshot, copied.
std::vector<std::vector<char>> stored_entries(const tra_action* action, const char* key) {
  size_t count = 0;
  uint64_t* lengths = nullptr;
  const uint8_t** blobs = nullptr;
  EXPECT_EQ(tra_action_get_blob_array(action, key, &count, &lengths, &blobs), 1);
  std::vector<std::vector<char>> entries;
  for (size_t i = 0; i < count; i++) entries.emplace_back(blobs[i], blobs[i] + lengths[i]);
  std::free(lengths);
  std::free(blobs);
  return entries;
}

struct Action {
  tra_action* a = tra_action_create("layer-set");
  ~Action() { tra_action_destroy(a); }
};

constexpr size_t kTilePixels = 256 * 256;

class Snapshot : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    drawLayers();
  }
  IMLayer& layer(uint32_t i) { return *canvas_->getLayer(i); }
  uint64_t emptyTileHash(size_t tile) { return tile_hashes(layer(4))[tile]; }
};

// The tiles are packed on several threads and placed in the action as they
// finish: each entry must still be its own tile's block, byte for byte, and
// the empty and untouched tiles' entries empty.
TEST_F(Snapshot, EachStoredEntryIsItsOwnTilesBlock) {
  const CGRect kRects[] = {CGRectMake(0, 0, kWidth, kHeight), CGRectMake(300, 0, 300, 300),
                           CGRectMake(0, 100, 600, 150)};
  for (uint32_t i = 0; i < 5; i++) {
    IMLayer& l = layer(i);
    // The expected entries: LZ4 of each tile's rows, or empty.
    std::vector<std::vector<char>> blocks;
    for (uint32_t ty = 0; ty < uint32_t(l.yTiles()); ty++) {
      for (uint32_t tx = 0; tx < uint32_t(l.xTiles()); tx++) {
        std::vector<uint32_t> pixels(kTilePixels);
        const auto tile = l.isTileEmptyX(tx, ty) ? nullptr : l.getTileX(tx, ty);
        if (!tile) {
          blocks.emplace_back();
          continue;
        }
        const CGContextRef context = tile->lock();
        const auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
        for (size_t row = 0; row < 256; row++)
          std::memcpy(&pixels[row * 256], data + row * CGBitmapContextGetBytesPerRow(context), 256 * 4);
        tile->unlockModified(false);
        blocks.push_back(lz4(pixels));
      }
    }
    SCOPED_TRACE(i);
    Action full;
    canvas_->storeFullLayer(l, full.a, 0);
    EXPECT_EQ(stored_entries(full.a, "tiles[0]"), i == 4 ? std::vector<std::vector<char>>{} : blocks);
    for (const CGRect& r : kRects) {
      Action part;
      canvas_->storeLayer(l, r, part.a);
      std::vector<std::vector<char>> expected = blocks;
      for (size_t e = 0; e < expected.size(); e++) {
        const CGRect cell = CGRectMake(CGFloat(e % 3) * 256, CGFloat(e / 3) * 256, 256, 256);
        if (!CGRectIntersectsRect(cell, r)) expected[e].clear();
      }
      EXPECT_EQ(stored_entries(part.a, "tiles"), expected) << r.origin.x << "," << r.origin.y;
    }
  }
}

TEST_F(Snapshot, ATileThatDoesNotDecodeToOneTileIsClearedAndTheRestRestored) {
  Action good;
  canvas_->storeFullLayer(layer(0), good.a, 0);
  const std::vector<uint64_t> original = tile_hashes(layer(0));
  const std::vector<std::vector<char>> entries = stored_entries(good.a, "tiles[0]");
  ASSERT_EQ(entries.size(), 6u);
  const struct {
    const char* what;
    std::vector<char> entry;
  } kBad[] = {
      {"not LZ4", std::vector<char>(40, '\x7f')},
      {"half a tile", lz4(std::vector<uint32_t>(kTilePixels / 2, 0xff112233u))},
      {"two tiles", lz4(std::vector<uint32_t>(kTilePixels * 2, 0xff112233u))},
      {"cut short", std::vector<char>(entries[2].begin(), entries[2].begin() + long(entries[2].size() / 2))},
  };
  for (const auto& bad : kBad) {
    SCOPED_TRACE(bad.what);
    std::vector<std::vector<char>> damaged = entries;
    damaged[2] = bad.entry;
    Action action;
    tra_action_set_string(action.a, "type[0]", "raster");
    set_tiles(action.a, "tiles[0]", damaged);
    paint_pattern(layer(0), CGRectMake(0, 0, kWidth, kHeight), 40);
    log_.clear();
    canvas_->restoreFullLayer(layer(0), action.a, 0);
    std::vector<uint64_t> expected = original;
    expected[2] = emptyTileHash(2);
    EXPECT_EQ(tile_hashes(layer(0)), expected);
    EXPECT_TRUE(logged("does not decode to one tile"));
  }
}

TEST_F(Snapshot, ATileArrayThatFitsNeitherTheGridNorTheSmallFormIsRefused) {
  Action good;
  canvas_->storeFullLayer(layer(0), good.a, 0);
  const std::vector<std::vector<char>> entries = stored_entries(good.a, "tiles[0]");
  const uint8_t truncatedArray[] = {0xa8, 't', 'i', 'l', 'e', 's', '[', '0', ']', 0x96, 0xc4, 0x05, 'a'};
  const struct {
    const char* what;
    std::function<void(tra_action*)> fill;
  } kBad[] = {
      {"five entries", [&](tra_action* a) { set_tiles(a, "tiles[0]", {entries.begin(), entries.begin() + 5}); }},
      {"seven entries",
       [&](tra_action* a) {
         auto more = entries;
         more.push_back(entries[0]);
         set_tiles(a, "tiles[0]", more);
       }},
      {"not an array", [](tra_action* a) { tra_action_set_int(a, "tiles[0]", 6); }},
      {"a cut array", [&](tra_action* a) { tra_action_bits_set(a, sizeof truncatedArray, truncatedArray); }},
  };
  for (const auto& bad : kBad) {
    SCOPED_TRACE(bad.what);
    Action action;
    bad.fill(action.a);
    const LayerRecord before = record_layer(layer(1));
    log_.clear();
    canvas_->restoreFullLayer(layer(1), action.a, 0);
    EXPECT_TRUE(record_layer(layer(1)) == before) << "the layer changed";
    EXPECT_TRUE(logged("layer unchanged"));
  }
  // The rectangle form: a tile array that is neither one entry nor the grid.
  Action rect;
  for (auto [key, v] : {std::pair{"x", 0}, {"y", 0}, {"w", 300}, {"h", 300}}) tra_action_set_int(rect.a, key, v);
  set_tiles(rect.a, "tiles", {entries.begin(), entries.begin() + 2});
  const LayerRecord before = record_layer(layer(1));
  EXPECT_TRUE(CGRectIsNull(canvas_->restoreLayer(layer(1), rect.a)));
  EXPECT_TRUE(record_layer(layer(1)) == before);
}

TEST_F(Snapshot, RectanglesAreClippedToTheLayer) {
  // A small block of 50 x 40 pixels whose value is its position.
  std::vector<uint32_t> block(50 * 40);
  std::iota(block.begin(), block.end(), 0xff000000u);
  const struct {
    const char* what;
    int32_t x, y;
  } kPlaces[] = {{"over the top left corner", -10, -5}, {"over the bottom right corner", 570, 280}, {"inside", 20, 30}};
  for (const auto& place : kPlaces) {
    SCOPED_TRACE(place.what);
    layer(4).clear();
    Action action;
    for (auto [key, v] : {std::pair{"x", place.x}, {"y", place.y}, {"w", 50}, {"h", 40}})
      tra_action_set_int(action.a, key, v);
    set_tiles(action.a, "tiles", {lz4(block)});
    const CGRect written = canvas_->restoreLayer(layer(4), action.a);
    const CGRect expected = CGRectIntersection(CGRectMake(place.x, place.y, 50, 40), CGRectMake(0, 0, kWidth, kHeight));
    EXPECT_TRUE(CGRectEqualToRect(written, expected));
    EXPECT_TRUE(CGRectEqualToRect(layer(4).getBounds(), expected));
    uint32_t corner = 0;
    layer(4).getBitsInRect(CGRectMake(expected.origin.x, expected.origin.y, 1, 1), &corner);
    const size_t sx = size_t(expected.origin.x - place.x), sy = size_t(expected.origin.y - place.y);
    EXPECT_EQ(corner, block[sy * 50 + sx]);
  }
  // A small block of the wrong size clears the rectangle.
  Action wrong;
  for (auto [key, v] : {std::pair{"x", 100}, {"y", 50}, {"w", 30}, {"h", 30}}) tra_action_set_int(wrong.a, key, v);
  set_tiles(wrong.a, "tiles", {lz4(block)});
  log_.clear();
  canvas_->restoreLayer(layer(1), wrong.a);
  EXPECT_TRUE(logged("does not decode to 30 x 30 pixels"));
  std::vector<uint32_t> cleared(30 * 30, 1);
  layer(1).getBitsInRect(CGRectMake(100, 50, 30, 30), cleared.data());
  EXPECT_EQ(cleared, std::vector<uint32_t>(30 * 30, 0));
}

TEST_F(Snapshot, AbsentKeysRestoreANewEmptyLayer) {
  Action empty;
  canvas_->restoreFullLayer(layer(2), empty.a, 0);
  LayerRecord fresh = record_layer(layer(4));
  EXPECT_TRUE(record_layer(layer(2)) == fresh) << "blend " << layer(2).blendMode() << " opacity " << layer(2).opacity();
}

TEST_F(Snapshot, LongNamesAndTagsAndTextWithoutPixelsSurvive) {
  const std::string name(300, 'n'), tag(260, 't');
  layer(1).setName(name);
  layer(1).setColor(tag);
  // A text layer whose text lies off the canvas, so that it holds no pixels.
  canvas_->setActiveLayer(4);
  tra_action* add = tra_action_create("layer-add-text");
  tra_action_set_int(add, "layer", 4);
  tra_action_set_bool(add, "overwrite", true);
  tra_action_set_string(add, "data", "{\"Text\":\"Far\",\"Transform\":[1,0,0,1,-2000,-2000]}");
  run(add);
  ASSERT_TRUE(layer(4).isEmpty());
  for (uint32_t from : {1u, 4u}) {
    Action copy;
    canvas_->storeFullLayer(layer(from), copy.a, 0);
    canvas_->restoreFullLayer(layer(2), copy.a, 0);
    EXPECT_TRUE(record_layer(layer(2)) == record_layer(layer(from))) << "from layer " << from;
  }
  // Through the operations: the whole name and tag are kept.
  canvas_->setName(std::string(200, 'x'), 3);
  canvas_->setColor(tag, 3);
  EXPECT_EQ(layer(3).name(), std::optional<std::string>(std::string(200, 'x')));
  EXPECT_EQ(layer(3).color(), std::optional<std::string>(tag));

  // A text layer whose text cannot be read comes back as a raster layer.
  Action broken;
  tra_action_set_string(broken.a, "type[0]", "text");
  tra_action_set_blob(broken.a, "text[0]", 5, "bogus");
  canvas_->restoreFullLayer(layer(2), broken.a, 0);
  EXPECT_EQ(layer(2).type(), 0);
  EXPECT_EQ(layer(2).textData(), nullptr);
}

}  // namespace

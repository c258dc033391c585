// The autosave list put together from kept pieces against the property-list
// writer's own bytes for the same dictionary, over lists that need wider
// references and offsets, long counts and nested values; a piece kept from
// one list reused in another at another place; a layer's map made
// straight from its tile ids against the writer's bytes of the map the
// layer fills itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/autosave_list.h"
#include "canvas/autosave_list_bytes.h"
#include "platform/foundation/ns_property_list.h"
#include "raster/IMIdManager.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace autosave_list_bytes_test {
namespace {

// A layer's map as the tiled save makes it: `tiles` ids from `firstId`.
NSAny layerMap(uint32_t tiles, uint32_t firstId) {
  NSAny map = NSAny::dictionary();
  map.setObject(NSAny(2048.0), "width");
  map.setObject(NSAny(1536.0), "height");
  map.setObject(NSAny(uint32_t{256}), "tileSize");
  for (uint32_t i = 0; i < tiles; ++i)
    map.setObject(NSAny(firstId + i * 7919u), std::to_string(i % 97) + " " + std::to_string(i / 97));
  return map;
}

NSAny bytesOf(size_t length, uint8_t seed) {
  NSBytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 31);
  return NSAny::data(std::move(bytes));
}

using Entries = std::vector<std::pair<std::string, NSAny>>;

const AutosaveListPiece kTrue(NSAny::boolean(true));

// The writer's bytes for `entries` as one dictionary, and the pieces' bytes.
void expectSameBytes(const Entries& entries) {
  NSAny dictionary = NSAny::dictionary();
  std::vector<AutosaveListPiece> pieces;
  pieces.reserve(entries.size());
  std::vector<std::pair<std::string_view, const AutosaveListPiece*>> list;
  for (const auto& [key, value] : entries) {
    dictionary.setObject(value, key);
    list.emplace_back(key, &pieces.emplace_back(value));
  }
  const NSAny expected = NSPropertyListSerialization::dataWithPropertyList(dictionary, NSPropertyListBinaryFormat_v1_0);
  ASSERT_TRUE(expected.isData());
  NSBytes bytes;
  ASSERT_TRUE(autosave_list_bytes(list, bytes));
  EXPECT_EQ(bytes, expected.bytes());
}

TEST(AutosaveListBytes, MatchTheWritersBytes) {
  NSAny nested = NSAny::array();
  for (int i = 0; i < 20; ++i)
    nested.addObject(i % 2 ? NSAny::dictionary({{"k", NSAny::array({NSAny(i)})}}) : NSAny(i * 1000));
  const struct {
    const char* name;
    Entries entries;
  } cases[] = {
      {"an autosave list",
       {{"format", NSAny::string("S")},
        {"0", layerMap(12, 1)},
        {"1", layerMap(0, 0)},
        {"id", NSAny::string("5F2C0B8E-3A51-4E1D-9C4B-1D2E3F405162")},
        {"changes", NSAny::boolean(true)},
        {"stats", bytesOf(300, 1)},
        {"settings", bytesOf(20, 2)},
        {"undo-history", NSAny::boolean(false)}}},
      {"two-byte references and offsets", {{"0", layerMap(300, 0x7FFF0000)}, {"settings", bytesOf(70000, 3)}}},
      {"four-byte references", {{"0", layerMap(33000, 5)}, {"changes", NSAny::boolean(false)}}},
      {"a value of one object", {{"changes", NSAny::boolean(true)}}},
      {"no entries", {}},
      {"long keys, counts and text",
       {{"a key of twenty chars", NSAny::string("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA8")},
        {"nested", nested},
        {"empty", NSAny::array()},
        {"negative", NSAny(int64_t{-3})},
        {"big", NSAny::unsignedInteger(uint64_t{1} << 63)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameBytes(c.entries);
  }
  Entries sixteen;
  for (int i = 0; i < 16; ++i) sixteen.emplace_back(std::to_string(i), layerMap(uint32_t(i), uint32_t(i) * 100));
  SCOPED_TRACE("a dictionary of sixteen entries");
  expectSameBytes(sixteen);
}

// A layer's piece is made once and goes into later lists at other places,
// among more objects; the list reads back with the same ids.
TEST(AutosaveListBytes, KeptPieceGoesAnywhere) {
  const NSAny map = layerMap(40, 9);
  const AutosaveListPiece kept(map);
  const AutosaveListPiece small(NSAny::boolean(true)), big(layerMap(400, 1));
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "after a large map" : "first");
    std::vector<std::pair<std::string_view, const AutosaveListPiece*>> list;
    if (before) list.emplace_back("0", &big);
    list.emplace_back("1", &kept);
    list.emplace_back("changes", &small);
    NSBytes bytes;
    ASSERT_TRUE(autosave_list_bytes(list, bytes));
    NSAny expected = NSAny::dictionary();
    if (before) expected.setObject(layerMap(400, 1), "0");
    expected.setObject(map, "1");
    expected.setObject(NSAny::boolean(true), "changes");
    const NSAny written = NSPropertyListSerialization::dataWithPropertyList(expected, NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(bytes, written.bytes());
    const auto parsed = autosave_list_parse(NSAny::data(bytes));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->map(1).isEqual(map));
    EXPECT_EQ(parsed->changes, std::optional<bool>(true));
  }
}

// The piece made from the ids against the writer's bytes of `map`, both
// under one key of a list.
void expectTileMapBytes(const NSAny& map, double width, double height, uint32_t tileSize,
                        const std::vector<uint32_t>& ids, uint32_t columns) {
  const AutosaveListPiece piece = AutosaveListPiece::tileMap(width, height, tileSize, ids, columns);
  ASSERT_FALSE(piece.empty());
  NSBytes bytes;
  ASSERT_TRUE(autosave_list_bytes({{"3", &piece}, {"changes", &kTrue}}, bytes));
  const NSAny expected = NSPropertyListSerialization::dataWithPropertyList(
      NSAny::dictionary({{"3", map}, {"changes", NSAny::boolean(true)}}), NSPropertyListBinaryFormat_v1_0);
  EXPECT_EQ(bytes, expected.bytes());
}

class AutosaveTileMap : public SketchViewTest {};

// Layers of whole and part tiles, few and many (a long count), and ids
// of one, two and four bytes, saved by the layer into a mapping of its
// own; the same map made from the tile ids the save left.
TEST_F(AutosaveTileMap, MatchesTheMapTheLayerFills) {
  const struct {
    const char* name;
    CGSize size;
    uint32_t tileSize;
    CGRect painted;
    uint32_t firstId;
  } cases[] = {
      {"a few tiles of many", CGSizeMake(2048, 1536), 256, CGRectMake(300, 560, 800, 600), 1},
      {"every tile, the last ones cut", CGSizeMake(300, 200), 64, CGRectMake(0, 0, 300, 200), 250},
      {"two-byte ids", CGSizeMake(640, 480), 128, CGRectMake(100, 0, 400, 480), 0xFFF0},
      {"four-byte ids", CGSizeMake(512, 512), 256, CGRectMake(0, 0, 512, 300), 0x7FFFFFF0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inkmoor_test::TempDir folder;
    IMLayer layer(c.size, c.tileSize);
    paint(layer, c.painted, 0xC0406080u);
    IMIdManager ids;
    if (c.firstId > 1) ids.markIdUsed(c.firstId - 1);
    NSAny map = NSAny::dictionary();
    ASSERT_TRUE(layer.tiledSaveTo(folder.path().string(), 0, map, 2, ids));
    std::vector<uint32_t> tileIds;
    for (const auto& tile : layer.tileGrid()) tileIds.push_back(tile ? tile->tileId() : 0);
    ASSERT_GT(std::count(tileIds.begin(), tileIds.end(), c.firstId), 0);
    expectTileMapBytes(map, c.size.width, c.size.height, c.tileSize, tileIds, uint32_t(layer.xTiles()));
  }
}

// Sizes that are not whole numbers and ids at the top of the range, in a
// map filled as the layer fills it; no columns for the ids is refused.
TEST(AutosaveListBytes, TileMapOfAnySizeAndId) {
  const std::vector<uint32_t> ids = {0, 0xFFFFFFFFu, 7, 0, 0, 0x10000};
  NSAny map = NSAny::dictionary();
  map.setObject(NSAny(1000.25), "width");
  map.setObject(NSAny(0.5), "height");
  map.setObject(NSAny(uint32_t{1} << 20), "tileSize");
  map.setObject(NSAny(ids[1]), "1 0");
  map.setObject(NSAny(ids[2]), "2 0");
  map.setObject(NSAny(ids[5]), "1 1");
  expectTileMapBytes(map, 1000.25, 0.5, uint32_t{1} << 20, ids, 4);
  EXPECT_TRUE(AutosaveListPiece::tileMap(10, 10, 256, ids, 0).empty());
}

TEST(AutosaveListBytes, RefusesWhatTheListCannotHold) {
  const AutosaveListPiece good(NSAny::boolean(true)), nothing(NSAny{});
  EXPECT_TRUE(nothing.empty());
  NSBytes bytes;
  const struct {
    const char* name;
    std::string_view key;
    const AutosaveListPiece* piece;
  } cases[] = {{"an empty piece", "changes", &nothing},
               {"no piece", "changes", nullptr},
               {"a key that is not ASCII", "\xC3\xA9", &good},
               {"a key with a zero", std::string_view("a\0b", 3), &good}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(autosave_list_bytes({{c.key, c.piece}}, bytes));
  }
}

}  // namespace
}  // namespace autosave_list_bytes_test

// The autosave list put together from kept pieces against the property-list
// writer's own bytes for the same dictionary, over lists that need wider
// references and offsets, long counts and nested values; a piece kept from
// one list reused in another at another place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/autosave_list.h"
#include "canvas/autosave_list_bytes.h"
#include "platform/foundation/ns_property_list.h"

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

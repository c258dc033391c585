// Undo actions: the argument stream's exact bytes, lookup rules, and the
// blob-array reader's handling of stored (possibly damaged) blobs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "canvas/tra/tra.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ActionDeleter {
  void operator()(tra_action* a) const { tra_action_destroy(a); }
};
using Action = std::unique_ptr<tra_action, ActionDeleter>;

Action make(const char* name = "test") { return Action(tra_action_create(name)); }

Bytes bits(const tra_action* a) {
  size_t n = 0;
  const uint8_t* p = tra_action_bits_get(a, &n);
  return p ? Bytes(p, p + n) : Bytes();
}

Action fromBytes(const Bytes& b) {
  Action a = make();
  tra_action_bits_set(a.get(), b.size(), b.data());
  return a;
}

// The result of a blob-array read, with the tables freed.
struct BlobArray {
  int ok = 0;
  std::vector<Bytes> items;
  bool tablesNull = false;
};

BlobArray readArray(const tra_action* a, const char* key) {
  BlobArray out;
  size_t count = 99;
  uint64_t* lengths = reinterpret_cast<uint64_t*>(1);
  const uint8_t** blobs = reinterpret_cast<const uint8_t**>(1);
  out.ok = tra_action_get_blob_array(a, key, &count, &lengths, &blobs);
  out.tablesNull = lengths == nullptr && blobs == nullptr;
  for (size_t i = 0; i < count; i++) out.items.emplace_back(blobs[i], blobs[i] + lengths[i]);
  if (!out.ok) {
    EXPECT_EQ(count, 0u);
  }
  std::free(lengths);
  std::free(blobs);
  return out;
}

TEST(TraAction, CreateHoldsCopiesAndDefaults) {
  std::string name = "layer-opacity";
  Action a = make(name.c_str());
  name[0] = 'X';
  EXPECT_STREQ(tra_action_get_name(a.get()), "layer-opacity");
  EXPECT_EQ(tra_action_get_desc(a.get()), nullptr);
  EXPECT_EQ(tra_action_get_time(a.get()), 0);
  EXPECT_EQ(a->aid, 0);
  EXPECT_TRUE(bits(a.get()).empty());
  tra_action_set_desc(a.get(), "Opacity %d%%", 40);
  tra_action_set_desc(a.get(), "Opacity %d%% of %s", 50, "Layer 2");
  EXPECT_STREQ(tra_action_get_desc(a.get()), "Opacity 50% of Layer 2");
  tra_action_set_time(a.get(), 1700000000);
  EXPECT_EQ(tra_action_get_time(a.get()), 1700000000);
  tra_action_destroy(nullptr);
}

TEST(TraAction, SettersWriteTheSmallestFormOfEachKind) {
  Action a = make();
  tra_action_set_bool(tra_action_set_int(a.get(), "i", 1), "t", true);
  tra_action_set_bool(a.get(), "f", false);
  tra_action_set_float(a.get(), "x", 1.0f);
  tra_action_set_double(a.get(), "d", -2.0);
  tra_action_set_string(a.get(), "s", nullptr);
  Bytes expect = {0xa1, 'i', 0xd2, 0, 0, 0, 1,  // int 32 even for a small value
                  0xa1, 't', 0xc3, 0xa1, 'f', 0xc2,
                  0xa1, 'x', 0xca, 0x3f, 0x80, 0, 0,
                  0xa1, 'd', 0xcb, 0xc0, 0, 0, 0, 0, 0, 0, 0,
                  0xa1, 's', 0xa0};
  EXPECT_EQ(bits(a.get()), expect);
}

TEST(TraAction, StrBinAndArrayHeadersChangeSizeAtTheirLimits) {
  struct Case {
    size_t length;
    Bytes strHeader;
    Bytes binHeader;
  };
  const Case cases[] = {
      {31, {0xbf}, {0xc4, 31}},
      {32, {0xd9, 32}, {0xc4, 32}},
      {255, {0xd9, 255}, {0xc4, 255}},
      {256, {0xda, 1, 0}, {0xc5, 1, 0}},
      {65535, {0xda, 0xff, 0xff}, {0xc5, 0xff, 0xff}},
      {65536, {0xdb, 0, 1, 0, 0}, {0xc6, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'a');
    Action s = make();
    tra_action_set_string(s.get(), "k", text.c_str());
    Bytes b = bits(s.get());
    ASSERT_EQ(b.size(), 2 + c.strHeader.size() + c.length);
    EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 2 + c.strHeader.size()), c.strHeader);
    Action n = make();
    tra_action_set_blob(n.get(), "k", c.length, text.data());
    b = bits(n.get());
    EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 2 + c.binHeader.size()), c.binHeader);
    size_t length = 0;
    const uint8_t* p = tra_action_get_blob(n.get(), "k", &length);
    ASSERT_EQ(length, c.length);
    EXPECT_EQ(std::memcmp(p, text.data(), length), 0);
  }
  struct ArrayCase {
    size_t count;
    Bytes header;
  };
  const ArrayCase arrays[] = {{15, {0x9f}}, {16, {0xdc, 0, 16}}, {65535, {0xdc, 0xff, 0xff}},
                              {65536, {0xdd, 0, 1, 0, 0}}};
  for (const ArrayCase& c : arrays) {
    SCOPED_TRACE(c.count);
    std::vector<size_t> lengths(c.count, 0);
    Action a = make();
    tra_action_set_blob_array(a.get(), "k", c.count, lengths.data(), nullptr);
    Bytes b = bits(a.get());
    ASSERT_EQ(b.size(), 2 + c.header.size() + 2 * c.count);
    EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 2 + c.header.size()), c.header);
    EXPECT_EQ(readArray(a.get(), "k").items.size(), c.count);
  }
}

TEST(TraAction, GettersReadTheirOwnKindAndDefaultOtherwise) {
  Action a = make();
  tra_action_set_int(a.get(), "neg", -7);
  tra_action_set_int(a.get(), "argb", static_cast<int32_t>(0xff336699u));
  tra_action_set_float(a.get(), "f", 0.25f);
  tra_action_set_double(a.get(), "d", 1e300);
  tra_action_set_bool(a.get(), "b", true);
  tra_action_set_string(a.get(), "s", "Layer 1");
  EXPECT_EQ(tra_action_get_int(a.get(), "neg"), -7);
  EXPECT_EQ(static_cast<uint32_t>(tra_action_get_int(a.get(), "argb")), 0xff336699u);
  EXPECT_EQ(tra_action_get_float(a.get(), "f"), 0.25f);
  EXPECT_EQ(tra_action_get_double(a.get(), "d"), 1e300);
  EXPECT_TRUE(tra_action_get_bool(a.get(), "b"));
  EXPECT_TRUE(tra_action_has(a.get(), "s"));

  // Absent keys and wrong kinds.
  EXPECT_EQ(tra_action_get_int(a.get(), "missing"), 2147483647);
  EXPECT_EQ(tra_action_get_int(a.get(), "f"), 2147483647);
  EXPECT_EQ(tra_action_get_float(a.get(), "missing"), INFINITY);
  EXPECT_EQ(tra_action_get_float(a.get(), "d"), INFINITY);
  EXPECT_EQ(tra_action_get_double(a.get(), "f"), INFINITY);
  EXPECT_FALSE(tra_action_get_bool(a.get(), "neg"));
  EXPECT_FALSE(tra_action_has(a.get(), "missing"));
  size_t length = 5;
  EXPECT_EQ(tra_action_get_blob(a.get(), "s", &length), nullptr);
  EXPECT_EQ(length, 0u);

  char buf[8] = "xxxxxxx";
  tra_action_get_string(a.get(), "s", sizeof buf, buf);
  EXPECT_STREQ(buf, "Layer 1");  // 7 bytes and the terminator fit in 8
  tra_action_get_string(a.get(), "s", 7, buf);
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "old");
  tra_action_get_string(a.get(), "neg", sizeof buf, buf);
  EXPECT_STREQ(buf, "");

  // The whole str, whatever its length; other kinds and absent keys give none.
  const std::string longName(300, 'n');
  tra_action_set_string(a.get(), "long", longName.c_str());
  const char* text = tra_action_get_string_bytes(a.get(), "long", &length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, length), longName);
  for (const char* key : {"neg", "missing"}) {
    length = 5;
    EXPECT_EQ(tra_action_get_string_bytes(a.get(), key, &length), nullptr) << key;
    EXPECT_EQ(length, 0u);
  }
  Action cut = make();
  const uint8_t truncated[] = {0xa1, 's', 0xd9, 10, 'a', 'b'};  // str 8 of 10 bytes, 2 present
  tra_action_bits_set(cut.get(), sizeof truncated, truncated);
  EXPECT_EQ(tra_action_get_string_bytes(cut.get(), "s", &length), nullptr);
}

TEST(TraAction, IntegerKindsThatFitInt32AreAccepted) {
  struct Case {
    Bytes value;
    int32_t expect;
  };
  const int32_t absent = 2147483647;
  const Case cases[] = {
      {{0x05}, 5},
      {{0xff}, -1},
      {{0xcc, 200}, 200},
      {{0xcd, 0x12, 0x34}, 0x1234},
      {{0xce, 0x7f, 0xff, 0xff, 0xfe}, 2147483646},
      {{0xce, 0x80, 0, 0, 0}, absent},  // uint 32 above INT32_MAX
      {{0xd0, 0x80}, -128},
      {{0xd1, 0x80, 0}, -32768},
      {{0xd3, 0, 0, 0, 0, 0, 0, 0, 1}, absent},  // int 64 is not read
      {{0xcf, 0, 0, 0, 0, 0, 0, 0, 1}, absent},  // nor uint 64
      {{0xd2, 0x80, 0}, absent},                  // truncated
  };
  for (const Case& c : cases) {
    Bytes b = {0xa1, 'k'};
    b.insert(b.end(), c.value.begin(), c.value.end());
    EXPECT_EQ(tra_action_get_int(fromBytes(b).get(), "k"), c.expect) << int(c.value[0]);
  }
}

TEST(TraAction, LookupFindsTheFirstPairAndSkipsOtherValues) {
  Action a = make();
  tra_action_set_int(a.get(), "dup", 1);
  size_t lengths[2] = {3, 300};
  std::string big(300, 'z');
  const void* blobs[2] = {"abc", big.data()};
  tra_action_set_blob_array(a.get(), "arr", 2, lengths, blobs);
  tra_action_set_string(a.get(), "str", std::string(70000, 's').c_str());
  tra_action_set_int(a.get(), "dup", 2);
  tra_action_set_double(a.get(), "after", 3.5);
  EXPECT_EQ(tra_action_get_int(a.get(), "dup"), 1);
  EXPECT_EQ(tra_action_get_double(a.get(), "after"), 3.5);
  EXPECT_FALSE(tra_action_has(a.get(), "du"));  // no prefix match
}

TEST(TraAction, ALongKeyIsWrittenButNeverFoundAndHidesWhatFollows) {
  const char* longKey = "a-key-of-forty-bytes-which-is-too-long!!";
  ASSERT_EQ(std::strlen(longKey), 40u);
  Action a = make();
  tra_action_set_int(a.get(), "before", 1);
  tra_action_set_int(a.get(), longKey, 2);
  tra_action_set_int(a.get(), "after", 3);
  Bytes b = bits(a.get());
  EXPECT_EQ(b[12], 0xd9);  // str 8 key after "before" (7 + 5 bytes)
  EXPECT_EQ(tra_action_get_int(a.get(), "before"), 1);
  EXPECT_FALSE(tra_action_has(a.get(), longKey));
  EXPECT_FALSE(tra_action_has(a.get(), "after"));
}

TEST(TraAction, LookupStopsAtMapsExtsAndTruncatedEntries) {
  const Bytes tails[] = {
      {0xa1, 'm', 0x81, 0xa1, 'x', 0x01},  // map value
      {0xa1, 'e', 0xd4, 0x01, 0x02},        // fixext value
      {0xa1, 'b', 0xc4, 0x10, 1, 2},       // bin longer than the blob
      {0xa1, 'a', 0x92, 0xc2},             // array with a missing item
      {0x01, 0x02},                        // a key that is not a str
      {0xa1, 'c', 0xc1},                   // the unused marker
  };
  for (const Bytes& tail : tails) {
    Bytes b = {0xa1, 'k', 0x07};
    b.insert(b.end(), tail.begin(), tail.end());
    b.insert(b.end(), {0xa1, 'z', 0x09});
    Action a = fromBytes(b);
    EXPECT_EQ(tra_action_get_int(a.get(), "k"), 7);
    EXPECT_FALSE(tra_action_has(a.get(), "z")) << int(tail[2]);
  }
}

TEST(TraAction, BlobArrayRoundTripsWithEmptyEntries) {
  Action a = make();
  std::string tile(70000, '\x5a');
  size_t lengths[4] = {5, 0, tile.size(), 1};
  const void* blobs[4] = {"hello", nullptr, tile.data(), "x"};
  tra_action_set_blob_array(a.get(), "s-tiles", 4, lengths, blobs);
  BlobArray r = readArray(a.get(), "s-tiles");
  ASSERT_EQ(r.ok, 1);
  ASSERT_EQ(r.items.size(), 4u);
  EXPECT_EQ(r.items[0], Bytes({'h', 'e', 'l', 'l', 'o'}));
  EXPECT_TRUE(r.items[1].empty());
  EXPECT_EQ(r.items[2], Bytes(tile.begin(), tile.end()));
  EXPECT_EQ(r.items[3], Bytes({'x'}));

  // The pointers point into the action's own blob.
  size_t count;
  uint64_t* lens;
  const uint8_t** ptrs;
  ASSERT_EQ(tra_action_get_blob_array(a.get(), "s-tiles", &count, &lens, &ptrs), 1);
  size_t total;
  const uint8_t* base = tra_action_bits_get(a.get(), &total);
  EXPECT_GE(ptrs[2], base);
  EXPECT_LE(ptrs[2] + lens[2], base + total);
  std::free(lens);
  std::free(ptrs);
}

TEST(TraAction, BlobArrayLengthsAreTakenAsTheirLow32Bits) {
  if (sizeof(size_t) < 8) GTEST_SKIP();
  Action a = make();
  size_t lengths[1] = {(size_t{1} << 32) | 2};
  const void* blobs[1] = {"ab"};
  tra_action_set_blob_array(a.get(), "k", 1, lengths, blobs);
  BlobArray r = readArray(a.get(), "k");
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0], Bytes({'a', 'b'}));
}

// Entries filled in after their headers (from other threads, in use) give
// the bytes the one-call writer gives, whatever the entries' sizes.
TEST(TraAction, BlobArrayWrittenInPiecesIsTheOneCallArray) {
  const std::vector<std::vector<size_t>> cases = {
      {}, {0}, {1}, {255, 256}, {65535, 65536, 0}, {0, 0, 7, 0}, std::vector<size_t>(16, 3), {100000}};
  for (const std::vector<size_t>& lengths : cases) {
    SCOPED_TRACE(lengths.size());
    std::vector<std::string> blobs;
    std::vector<const void*> pointers;
    size_t total = 0;
    for (size_t i = 0; i < lengths.size(); i++) {
      blobs.emplace_back(lengths[i], char('a' + i));
      total += lengths[i];
    }
    for (const std::string& b : blobs) pointers.push_back(b.data());
    Action one = make(), pieces = make();
    tra_action_set_int(one.get(), "before", 1);
    tra_action_set_blob_array(one.get(), "k", lengths.size(), lengths.data(), pointers.data());
    tra_action_set_int(pieces.get(), "before", 1);
    tra_action_begin_blob_array(pieces.get(), "k", lengths.size(), total + 1000);
    std::vector<uint8_t*> at;
    for (size_t length : lengths) at.push_back(tra_action_put_blob_array_entry(pieces.get(), length));
    for (size_t i = 0; i < lengths.size(); i++) {
      EXPECT_EQ(at[i] == nullptr, lengths[i] == 0);
      if (at[i]) std::memcpy(at[i], blobs[i].data(), lengths[i]);
    }
    tra_action_end_blob_array(pieces.get());
    tra_action_set_int(one.get(), "after", 2);
    tra_action_set_int(pieces.get(), "after", 2);
    EXPECT_EQ(bits(pieces.get()), bits(one.get()));
  }
}

TEST(TraAction, BlobArrayAbsentKeyIsSuccessWithNothing) {
  Action a = make();
  BlobArray r = readArray(a.get(), "s-tiles");
  EXPECT_EQ(r.ok, 1);
  EXPECT_TRUE(r.items.empty());
  EXPECT_TRUE(r.tablesNull);
  tra_action_set_int(a.get(), "s-tiles", 4);
  r = readArray(a.get(), "s-tiles");
  EXPECT_EQ(r.ok, 0);  // present but not an array
  EXPECT_TRUE(r.tablesNull);
}

TEST(TraAction, DamagedStoredBlobArraysFailWithoutStopping) {
  const Bytes values[] = {
      {0x92, 0xc4, 0x02, 'a', 'b', 0xc4, 0x09, 'c'},  // second bin runs past the blob
      {0x91, 0xc6, 0xff, 0xff, 0xff, 0xff, 'a'},       // bin 32 of 4 GB
      {0x92, 0xc4, 0x01, 'a', 0xa1, 'b'},             // an entry that is a str
      {0x92, 0xc4, 0x01, 'a'},                        // an entry missing
      {0xdd, 0xff, 0xff, 0xff, 0xff, 0xc4, 0x00},     // 4 billion entries claimed
      {0xdc, 0x00},                                   // truncated array header
  };
  for (const Bytes& v : values) {
    Bytes b = {0xa7, 's', '-', 't', 'i', 'l', 'e', 's'};
    b.insert(b.end(), v.begin(), v.end());
    BlobArray r = readArray(fromBytes(b).get(), "s-tiles");
    EXPECT_EQ(r.ok, 0) << int(v[0]);
    EXPECT_TRUE(r.tablesNull);
  }
}

TEST(TraAction, BitsSetGivesABlobOnlyOnce) {
  Action a = make();
  tra_action_bits_set(a.get(), 0, nullptr);
  EXPECT_TRUE(bits(a.get()).empty());
  Bytes b = {0xa1, 'k', 0xc3};
  tra_action_bits_set(a.get(), b.size(), b.data());
  EXPECT_TRUE(tra_action_get_bool(a.get(), "k"));
  EXPECT_DEATH(tra_action_bits_set(a.get(), b.size(), b.data()), "action->bits == nullptr");
  EXPECT_DEATH(tra_action_create(nullptr), "\\(name\\), function tra_action_create, file tra");
}

}  // namespace

// Drawing statistics: counting under the virtual clock, embed and snapshot
// budgets, and the blob reader against edited, forged and cut blobs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "documents/stats/SketchStats.h"
#include "live/LiveStream.h"
#include "platform/base/im_clock.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/foundation/ns_md5.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImageView.h"
#include "tests/documents/sketch_stats_fixture.h"
#include "tests/support/test_support.h"

namespace {

using stats_fixture::filled_stats;
using stats_fixture::noise_image;
using stats_fixture::split_image;

constexpr size_t kPairsEnd = 28 + 47 * 8;

void put32(NSBytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

uint32_t get32(const NSBytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void chunk(NSBytes& b, const char tagOnDisk[5], const NSBytes& body, uint32_t length) {
  b.insert(b.end(), tagOnDisk, tagOnDisk + 4);
  put32(b, length);
  b.insert(b.end(), body.begin(), body.end());
}

// A blob of the given pairs and trailing chunk bytes, digested properly.
NSBytes blob_with(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, const NSBytes& chunks = {}) {
  NSBytes values;
  for (auto& p : pairs) put32(values, p.second);
  values.insert(values.end(), kSketchStatsSalt.begin(), kSketchStatsSalt.end());
  uint8_t md[16];
  CC_MD5(values.data(), CC_LONG(values.size()), md);
  // Sized first: inserting into an eight-byte vector trips a false
  // -Warray-bounds in GCC 12's inlined copy at -O3.
  NSBytes b(8 + 16, 0);
  const char magic[] = "saks";
  std::copy(magic, magic + 4, b.begin());
  std::copy(md, md + 16, b.begin() + 8);
  put32(b, uint32_t(pairs.size()));
  for (auto& p : pairs) {
    put32(b, p.first);
    put32(b, p.second);
  }
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

std::vector<std::pair<uint32_t, uint32_t>> all_pairs(uint32_t base) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (int i = 0; i < 47; ++i) pairs.push_back({SketchStats::kCodes[i], base + uint32_t(i)});
  return pairs;
}

class SketchStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ImVirtualClock>(1000.0);
    im_clock_set(clock_);
  }
  void TearDown() override {
    im_clock_set(nullptr);
    SketchStats::setStreamingCheck(nullptr);
  }
  std::shared_ptr<ImVirtualClock> clock_;
};

TEST_F(SketchStatsTest, NewObjectRoundTripsWithOnlyAnEmptyUserChunk) {
  SketchStats fresh;
  const NSBytes blob = fresh.saveToData();
  ASSERT_EQ(blob.size(), kPairsEnd + 12);
  EXPECT_EQ(std::memcmp(blob.data() + kPairsEnd, "6diu", 4), 0);
  EXPECT_EQ(get32(blob, kPairsEnd + 4), 4u);
  EXPECT_EQ(get32(blob, kPairsEnd + 8), 0u);
  EXPECT_EQ(std::memcmp(blob.data() + 28, "\x20\x20\x70\x63", 4), 0);  // "cp  " little-endian

  SketchStats back;
  back.setValue(9, 3);
  EXPECT_TRUE(back.loadFromData(blob));
  for (int i = 0; i < 47; ++i) EXPECT_EQ(back.getValue(i), 0u);
  EXPECT_EQ(back.lastAction(), 47);
  EXPECT_EQ(back.brushCount() + back.imageCount() + back.snapshotCount() + back.uuids().size(), 0u);
  EXPECT_FALSE(back.brushEmbeds().has_value());
}

TEST_F(SketchStatsTest, FilledObjectRoundTrips) {
  const auto stats = filled_stats();
  SketchStats back;
  ASSERT_TRUE(back.loadFromData(stats->saveToData()));
  for (int i = 0; i < 47; ++i) EXPECT_EQ(back.getValue(i), stats->getValue(i)) << i;
  EXPECT_EQ(back.imageCount(), 2u);
  EXPECT_EQ(back.imageEmbedBytes(), stats->imageEmbedBytes());
  EXPECT_EQ(back.userIds(), stats->userIds());
  EXPECT_EQ(back.uuids(), stats->uuids());
  EXPECT_EQ(back.parentSketchId(), 987654321012ull);
  EXPECT_EQ(back.saveToData(), stats->saveToData());
}

TEST_F(SketchStatsTest, HeaderCasesDecideTheResult) {
  const NSBytes good = filled_stats()->saveToData();
  NSBytes skas = good;
  std::memcpy(skas.data(), "skas", 4);
  NSBytes reserved = good;
  reserved[5] = 1;
  NSBytes hugeCount = good;
  hugeCount[24] = 0, hugeCount[25] = 0, hugeCount[26] = 0, hugeCount[27] = 0x20;  // 0x20000000 pairs
  NSBytes cutPairs(good.begin(), good.begin() + kPairsEnd - 1);
  struct Case {
    const char* name;
    NSBytes blob;
    bool result;
  } cases[] = {
      {"empty", {}, true},
      {"27 bytes", NSBytes(good.begin(), good.begin() + 27), true},
      {"skas", skas, false},
      {"reserved word", reserved, false},
      {"count 0x20000000", hugeCount, false},
      {"pairs cut", cutPairs, false},
  };
  for (const Case& c : cases) {
    SketchStats s;
    EXPECT_EQ(s.loadFromData(c.blob), c.result) << c.name;
    EXPECT_EQ(s.getValue(20), 0u) << c.name;
    EXPECT_EQ(s.imageCount(), 0u) << c.name;
  }
}

TEST_F(SketchStatsTest, ChangedCounterClearsCountersButKeepsTheRest) {
  NSBytes blob = filled_stats()->saveToData();
  blob[28 + 5 * 8 + 4] ^= 1;  // value of counter 5
  SketchStats s;
  EXPECT_FALSE(s.loadFromData(blob));
  for (int i = 0; i < 47; ++i) EXPECT_EQ(s.getValue(i), 0u);
  EXPECT_EQ(s.imageCount(), 2u);
  EXPECT_EQ(s.userIds()[0], 0x1122334455667788ull);
  EXPECT_EQ(s.uuids().size(), 2u);
  EXPECT_EQ(s.parentSketchId(), 987654321012ull);
}

TEST_F(SketchStatsTest, FortyPairsLoadTheirCountersAndUnknownCodesEnterTheDigest) {
  auto pairs = all_pairs(500);
  pairs.resize(40);
  pairs.push_back({0x7a7a7a7a, 77});  // an unknown code
  SketchStats s;
  ASSERT_TRUE(s.loadFromData(blob_with(pairs)));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(s.getValue(i), 500u + i);
  for (int i = 40; i < 47; ++i) EXPECT_EQ(s.getValue(i), 0u);
}

TEST_F(SketchStatsTest, DrawingTimeCountsWholeSecondsAndPausesStartPeriods) {
  SketchStats s;
  s.performAction(18);
  EXPECT_EQ(s.getValue(26), 1u);
  clock_->advance(30.7);
  s.performAction(20);
  EXPECT_EQ(s.getValue(27), 30u);
  clock_->advance(0.3);  // the pending 0.7 s plus 0.3 s make one more second
  s.performAction(20);
  EXPECT_EQ(s.getValue(27), 31u);
  EXPECT_EQ(s.getValue(26), 1u);
  clock_->advance(90.0);
  s.performAction(22);
  EXPECT_EQ(s.getValue(27), 31u);
  EXPECT_EQ(s.getValue(26), 2u);
  EXPECT_EQ(s.getValue(20), 2u);
  EXPECT_EQ(s.lastAction(), 22);
  EXPECT_EQ(s.getValue(24), 0u);
}

TEST_F(SketchStatsTest, StreamingTimeFollowsTheInstalledCheck) {
  struct Case {
    std::function<bool()> check;
    uint32_t streamed;
  } cases[] = {{nullptr, 0}, {&LiveStream::isStreaming, 0}, {[] { return true; }, 12}};
  for (const Case& c : cases) {
    SketchStats::setStreamingCheck(c.check);
    SketchStats s;
    s.performAction(1);
    clock_->advance(12.5);
    s.performAction(1);
    EXPECT_EQ(s.getValue(27), 12u);
    EXPECT_EQ(s.getValue(24), c.streamed);
  }
}

TEST_F(SketchStatsTest, UserIdsKeepTheFirstEight) {
  SketchStats s;
  for (uint64_t id = 1; id <= 9; ++id) s.addUserId(id * 1000);
  s.addUserId(3000);
  std::array<uint64_t, 8> want = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
  EXPECT_EQ(s.userIds(), want);
  SketchStats back;
  ASSERT_TRUE(back.loadFromData(s.saveToData()));
  EXPECT_EQ(back.userIds(), want);
}

TEST_F(SketchStatsTest, ChunkCases) {
  NSBytes prnt8, prnt7(7, 0x11), users32, badOrder;
  put32(prnt8, 77), put32(prnt8, 1);
  put32(users32, 3), put32(users32, 5), put32(users32, 6), put32(users32, 7);
  NSBytes emptyUid6;
  put32(emptyUid6, 0);
  struct Case {
    const char* name;
    NSBytes chunks;
    uint64_t parent;
    uint64_t firstUser;
  } cases[] = {
      {"prnt of 8", [&] { NSBytes b; chunk(b, "tnrp", prnt8, 8); return b; }(), (uint64_t(1) << 32) | 77, 0},
      {"prnt of 7", [&] { NSBytes b; chunk(b, "tnrp", prnt7, 7); return b; }(), 0, 0},
      {"32-bit users", [&] { NSBytes b; chunk(b, "sdiu", users32, 16); return b; }(), 0, 5},
      {"out of order ends reading",
       [&] { NSBytes b; chunk(b, "6diu", emptyUid6, 4); chunk(b, "sdiu", users32, 16); return b; }(), 0, 0},
      {"chunk past the end", [&] { NSBytes b; chunk(b, "tnrp", prnt8, 0xFFFFFFF0u); return b; }(), 0, 0},
      {"unknown tag", [&] { NSBytes b; chunk(b, "xxxx", prnt8, 8); chunk(b, "tnrp", prnt8, 8); return b; }(), 0, 0},
  };
  for (const Case& c : cases) {
    SketchStats s;
    EXPECT_TRUE(s.loadFromData(blob_with(all_pairs(1), c.chunks))) << c.name;
    EXPECT_EQ(s.getValue(3), 4u) << c.name;
    EXPECT_EQ(s.parentSketchId(), c.parent) << c.name;
    EXPECT_EQ(s.userIds()[0], c.firstUser) << c.name;
  }
}

TEST_F(SketchStatsTest, RecordPastItsChunkIsDroppedWithTheRest) {
  const auto stats = filled_stats();
  const SketchStatJPG& first = stats->imageEmbeds()->at(0).second;
  NSBytes body;
  put32(body, 3);
  for (uint32_t declared : {uint32_t(first.data.size()), 0xFFFFFF00u}) {
    put32(body, first.width), put32(body, first.height), put32(body, declared);
    body.insert(body.end(), first.data.begin(), first.data.end());
  }
  NSBytes chunks;
  chunk(chunks, "gami", body, uint32_t(body.size()));
  NSBytes parent;
  put32(parent, 5), put32(parent, 0);
  chunk(chunks, "tnrp", parent, 8);
  SketchStats s;
  EXPECT_TRUE(s.loadFromData(blob_with(all_pairs(1), chunks)));
  EXPECT_EQ(s.imageCount(), 1u);
  EXPECT_EQ(s.imageEmbedBytes(), first.data.size());
  EXPECT_EQ(s.parentSketchId(), 5u);  // later chunks still read
}

TEST_F(SketchStatsTest, EveryCutOfABlobLoadsWithinBounds) {
  const auto stats = filled_stats();
  clock_->advance(10);
  auto ctx = CGBitmapContextCreate(nullptr, 40, 30, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  stats->snapshotAdd(ctx, CGSizeMake(40, 30), false);
  ASSERT_EQ(stats->snapshotCount(), 1u);
  const NSBytes blob = stats->saveToData();
  for (size_t n = 0; n <= blob.size(); ++n) {
    SketchStats s;
    const bool ok = s.loadFromData(NSBytes(blob.begin(), blob.begin() + n));
    EXPECT_EQ(ok, n < 28 || n >= kPairsEnd) << n;
    EXPECT_LE(s.imageCount(), 2u);
    EXPECT_LE(s.imageEmbedBytes(), stats->imageEmbedBytes());
    EXPECT_LE(s.snapEmbedBytes(), stats->snapEmbedBytes());
  }
}

TEST_F(SketchStatsTest, WriterSkipsIdentifiersThatAreNotUuids) {
  SketchStats s;
  s.addContentUuid("not-a-uuid");
  s.addContentUuid("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  const NSBytes blob = s.saveToData();
  ASSERT_EQ(std::memcmp(blob.data() + kPairsEnd, "diuu", 4), 0);
  EXPECT_EQ(get32(blob, kPairsEnd + 4), 4u + 16u);
  EXPECT_EQ(get32(blob, kPairsEnd + 8), 1u);
  SketchStats back;
  ASSERT_TRUE(back.loadFromData(blob));
  EXPECT_EQ(back.uuids(), std::vector<std::string>{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"});
}

TEST_F(SketchStatsTest, HundredImagesStayWithinTheirBudget) {
  std::srand(7);
  SketchStats s;
  for (uint32_t i = 0; i < 100; ++i) {
    s.imageAdd(noise_image(48, 48, i));
    uint64_t sum = 0;
    for (const auto& e : *s.imageEmbeds()) sum += e.second.data.size();
    ASSERT_EQ(sum, s.imageEmbedBytes()) << i;
    ASSERT_LE(s.imageEmbedBytes(), SketchStats::kEmbedBudget) << i;
  }
  EXPECT_GT(s.imageCount(), 3u);
  for (const auto& e : *s.imageEmbeds()) EXPECT_EQ(e.second.data.size() % 4, 0u);
}

TEST_F(SketchStatsTest, SnapshotsPastTheirBudgetSpreadTheInterval) {
  std::srand(11);
  SketchStats s;
  auto ctx = CGBitmapContextCreate(nullptr, 300, 200, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  bool evicted = false;
  s.performAction(18);
  for (int i = 0; i < 200 && !evicted; ++i) {
    CGContextDrawImage(ctx, CGRectMake(0, 0, 300, 200), noise_image(300, 200, uint32_t(i))->CGImage());
    clock_->advance(s.snapInterval() + 1);
    s.performAction(18);
    ASSERT_TRUE(s.snapshotReady());
    const size_t before = s.snapshotCount();
    s.snapshotAdd(ctx, CGSizeMake(300, 200), true);
    ASSERT_LE(s.snapEmbedBytes(), SketchStats::kSnapBudget);
    EXPECT_FALSE(s.snapshotReady());
    if (s.snapshotCount() <= before) {
      evicted = true;
      const uint32_t spread = s.getValue(27) / uint32_t(s.snapshotCount());
      EXPECT_EQ(s.snapInterval(), spread > 5 ? double(spread) : 5.0);
    }
  }
  ASSERT_TRUE(evicted);
  EXPECT_GT(s.snapInterval(), 5.0);
  CGSize shown = s.snapshotDisplaySize();
  EXPECT_DOUBLE_EQ(shown.width, 96);
  EXPECT_DOUBLE_EQ(shown.height, 64);
  auto view = std::make_shared<UIImageView>();
  s.snapshotGetAnimatedImage(view);
  EXPECT_EQ(view->animationImages().size(), s.snapshotCount());
  EXPECT_DOUBLE_EQ(view->animationDuration(), double(s.snapshotCount()) / 10.0);
}

TEST_F(SketchStatsTest, EmbedsKeepOrientationAndFlipMirrors) {
  struct Case {
    bool flip;
    uint32_t top;
  } cases[] = {{false, 0xFF0000}, {true, 0x0000FF}};
  for (const Case& c : cases) {
    const NSBytes jpeg = SketchStats::scaleAndCompressImage(split_image(50, 30, 0xFF0000, 0x0000FF), 64, 0.5, c.flip);
    ASSERT_EQ(jpeg.size() % 4, 0u);
    CGImageRef decoded = cg_jpeg_decode(jpeg.data(), jpeg.size(), nullptr);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(CGImageGetWidth(decoded), 64u);
    const auto px = cg_image_native_pixels(decoded);
    const uint32_t top = px[5 * 64 + 32];
    const uint32_t red = (top >> 16) & 0xFF, blue = top & 0xFF;
    EXPECT_GT(c.top == 0xFF0000 ? red : blue, 200u) << c.flip;
    EXPECT_LT(c.top == 0xFF0000 ? blue : red, 60u) << c.flip;
  }
}

TEST_F(SketchStatsTest, BrushImagesAreRecordedOncePerBrush) {
  inkmoor_test::TempDir dir;
  NSBytes png;
  ASSERT_TRUE(cg_png_encode(split_image(200, 100, 0xFF0000, 0x00FF00)->CGImage(), png));
  const std::string tip = (dir / "tip.png").string();
  FILE* f = std::fopen(tip.c_str(), "wb");
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  const std::string uuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  SketchStats s;
  s.brushAddAlpha(tip, (dir / "missing.png").string(), uuid);
  ASSERT_EQ(s.brushCount(), 1u);
  s.brushAddAlpha("", "", uuid);  // same brush: nothing happens
  EXPECT_EQ(s.currentBrushUuid(), uuid);
  s.setValue(0, 0);
  CGSize size{};
  ASSERT_TRUE(s.brushAtIndex(0, &size));
  EXPECT_DOUBLE_EQ(size.width, 64);
  EXPECT_DOUBLE_EQ(size.height, 32);
  EXPECT_EQ(s.brushEmbeds()->at(0).first, ns_md5_hex_upper(s.brushEmbeds()->at(0).second.data.data(),
                                                           s.brushEmbeds()->at(0).second.data.size()));
  s.brushAddAlpha(tip, "", std::nullopt);  // a new (unnamed) brush with the same tip adds nothing new
  EXPECT_EQ(s.brushCount(), 1u);
  EXPECT_FALSE(s.currentBrushUuid().has_value());
  EXPECT_EQ(s.uuids(), std::vector<std::string>{uuid});
}

TEST_F(SketchStatsTest, JsonKeepsTokensAndOptionalFields) {
  auto s = SketchStats::create();
  s->setValue(3, 15);
  s->addUserId(12);
  NSAny json = s->toJSON();
  ASSERT_EQ(json["stats"].count(), 47u);
  EXPECT_EQ(json["stats"][15]["token"].string(), "r   ");
  EXPECT_EQ(json["stats"][15]["value"].intValue(), 3);
  EXPECT_EQ(json["stats"][0]["token"].string(), "cp  ");
  EXPECT_EQ(json["users"].count(), 1u);
  EXPECT_TRUE(json["parent"].isNil());
  EXPECT_TRUE(json["videoUrl"].isNil());
  NSNotificationCenter::defaultCenter()->postNotificationName(IMVideoUploadedNotification, "https://v.example/1");
  s->setParentSketchId(9);
  json = s->toJSON();
  EXPECT_EQ(json["videoUrl"].string(), "https://v.example/1");
  EXPECT_EQ(json["parent"].unsignedLongLongValue(), 9u);
}

TEST_F(SketchStatsTest, FileSaveAndLoad) {
  inkmoor_test::TempDir dir;
  const auto stats = filled_stats();
  ASSERT_TRUE(stats->save((dir / "stats").string()));
  SketchStats back;
  back.load((dir / "stats").string());
  EXPECT_EQ(back.saveToData(), stats->saveToData());
  back.load((dir / "missing").string());
  EXPECT_EQ(back.getValue(0), 0u);
  EXPECT_EQ(back.imageCount(), 0u);
}

}  // namespace

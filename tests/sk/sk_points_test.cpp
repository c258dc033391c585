// Packed stroke points: the golden vector, precision and wrap-around, and
// rejection of short or corrupt blobs with a log line.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>

#include "platform/base/im_log.h"
#include "sk/sk_points.h"

namespace {

// Starts from sk_point_init so that fields a test does not name hold their defaults; tests then
// change single fields on the result.
sk_point_t point(float x, float y, double time) {
  sk_point_t p;
  sk_point_init(&p);
  p.pos_x = x;
  p.pos_y = y;
  p.time = time;
  return p;
}

// The result of the packing call is dropped here, so tests that expect a refusal call
// sk__points_compress themselves. The 0xaa byte would show up at the front of the blob if packing
// appended.
std::vector<uint8_t> pack(const std::vector<sk_point_t>& pts) {
  std::vector<uint8_t> out = {0xaa};  // replaced, not appended to
  sk__points_compress(nullptr, static_cast<uint32_t>(pts.size()), pts.data(), &out);
  return out;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
// After a failed decode the caller still gets a vector, so check its size before indexing into it.
std::vector<sk_point_t> unpack(const std::vector<uint8_t>& blob) {
  std::vector<sk_point_t> pts;
  EXPECT_TRUE(sk__points_decompress(nullptr, blob.size(), blob.data(), &pts));
  return pts;
}

TEST(SkPoints, GoldenVector) {
  // One header byte, a two-byte count, two four-byte positions, then eight bytes of time, with the
  // low byte first. Positions are in sixteenths: 10.5 * 16 = 168 = 0xA8 and 20.25 * 16 = 324 =
  // 0x0144. A change to these bytes means blobs already written would read differently.
  std::vector<uint8_t> expected = {0x00, 0x01, 0x00, 0xA8, 0x00, 0x00, 0x00, 0x44, 0x01, 0x00,
                                   0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::vector<uint8_t> blob = pack({point(10.5f, 20.25f, 1.0)});
  EXPECT_EQ(blob, expected);
  auto pts = unpack(blob);
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_EQ(pts[0].pos_x, 10.5f);
  EXPECT_EQ(pts[0].pos_y, 20.25f);
  EXPECT_EQ(pts[0].pressure, 1.0f);
  EXPECT_EQ(pts[0].time, 1.0);
  // Velocity and estimation index have no bytes in the 19 above, so they come back as zero.
  EXPECT_EQ(pts[0].velocity, 0.0f);
  EXPECT_EQ(pts[0].estimation_index, 0u);
  EXPECT_EQ(pack(pts), expected);  // and back, byte for byte
}

// Positions are cut to sixteenths. For example -0.07 * 16 = -1.12 becomes -1, which reads back as
// -0.0625; rounding down would give -2 and -0.125. Likewise 100.99 * 16 = 1615.84 becomes 1615, or
// 100.9375.
TEST(SkPoints, PositionsTruncateTowardZero) {
  struct Case {
    float in, out;
  } cases[] = {{-0.03f, 0.0f}, {-0.07f, -0.0625f}, {0.07f, 0.0625f}, {100.99f, 100.9375f}, {-3.5f, -3.5f}};
  for (auto c : cases) {
    // Y takes the negated input, so each case covers both signs. Where the result is zero its sign
    // does not matter, as 0.0f and -0.0f compare equal.
    auto pts = unpack(pack({point(c.in, -c.in, 0)}));
    EXPECT_EQ(pts[0].pos_x, c.out) << c.in;
    EXPECT_EQ(pts[0].pos_y, -c.out) << c.in;
  }
}

TEST(SkPoints, ColumnsRoundTrip) {
  std::vector<sk_point_t> in = {point(0, 0, 5.0), point(4, 4, 3.0), point(8, 2, 10.0)};
  // Pressure and tilt are stored in steps of 1/4095, cut rather than rounded: 0.5 * 4095 = 2047.5
  // is kept as 2047, so 0.5 does not come back exactly. 1 and 14 are whole numbers of steps (4095
  // and 57330) and do.
  in[0].pressure = 0.5f;
  in[1].pressure = 1.0f;
  in[2].pressure = 14.0f;
  in[0].tilt_x = 0.5f;
  in[2].tilt_y = 1.0f;
  in[0].flags = 16;
  in[1].flags = 16;
  in[2].flags = 24;
  // Set to show that velocity is lost: the decoded point is expected to have 0 here.
  in[1].velocity = 99.0f;
  std::vector<uint8_t> blob = pack(in);
  EXPECT_EQ(blob[0], sk_points_has_flags | sk_points_has_pressure | sk_points_has_tilt);
  // Flags are stored as the XOR with the previous point's, just before time.
  size_t flags_at = 1 + 2 + 3 * 4 * 2 + 3 * 2 * 3;
  // The offset is 45: header 1, count 2, positions 3 points * 4 bytes * 2 axes = 24, then pressure
  // and both tilts at 3 points * 2 bytes * 3 columns = 18. Flags 16, 16, 24 become 16, 16 ^ 16 = 0
  // and 16 ^ 24 = 8, a byte each.
  EXPECT_EQ(blob[flags_at], 16);
  EXPECT_EQ(blob[flags_at + 1], 0);
  EXPECT_EQ(blob[flags_at + 2], 8);
  auto out = unpack(blob);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].pressure, static_cast<float>(2047 / 4095.0));
  EXPECT_EQ(out[1].pressure, 1.0f);
  EXPECT_EQ(out[2].pressure, 14.0f);
  EXPECT_EQ(out[0].tilt_x, static_cast<float>(2047 / 4095.0));
  EXPECT_EQ(out[2].tilt_y, 1.0f);
  EXPECT_EQ(out[0].flags, 16u);
  EXPECT_EQ(out[1].flags, 16u);
  EXPECT_EQ(out[2].flags, 24u);
  // Decreasing times wrap modulo 2^64 and still come back.
  EXPECT_EQ(out[0].time, 5.0);
  EXPECT_EQ(out[1].time, 3.0);
  EXPECT_EQ(out[2].time, 10.0);
  EXPECT_EQ(out[1].velocity, 0.0f);
}

TEST(SkPoints, DefaultColumnsAreLeftOut) {
  std::vector<sk_point_t> finger = {point(1, 2, 0.5), point(3, 4, 0.75)};
  std::vector<uint8_t> blob = pack(finger);
  // Header and count take 3 bytes, and each point takes 8 for its position and 8 for its time. A
  // column whose values are all defaults costs nothing; the reader fills the defaults in.
  EXPECT_EQ(blob.size(), 3u + 16u * 2);
  for (const auto& p : unpack(blob)) {
    EXPECT_EQ(p.pressure, 1.0f);
    EXPECT_EQ(p.tilt_x, 0.0f);
    EXPECT_EQ(p.flags, 0u);
  }
}

// Decoding adds to the points already in the vector. unpack_all relies on this to join several
// blobs in order.
TEST(SkPoints, DecodingAppends) {
  std::vector<sk_point_t> pts = {point(1, 1, 0)};
  std::vector<uint8_t> blob = pack({point(2, 2, 0), point(3, 3, 0)});
  ASSERT_TRUE(sk__points_decompress(nullptr, blob.size(), blob.data(), &pts));
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[2].pos_x, 3.0f);
}

// Builds the compressed form of a packed blob: the header byte stays outside the frame with its
// compressed bit set, then comes the size of the unpacked body in three bytes, low byte first,
// then the zstd frame. The blob must not be empty, since its first byte is read as the header.
std::vector<uint8_t> zstd_body(const std::vector<uint8_t>& blob, uint8_t extra_header = 0) {
  std::vector<uint8_t> body(blob.begin() + 1, blob.end());
  std::vector<uint8_t> frame(ZSTD_compressBound(body.size()));
  // The buffer starts at zstd's worst-case size and is cut to the length actually written, so no
  // padding follows the frame.
  frame.resize(ZSTD_compress(frame.data(), frame.size(), body.data(), body.size(), 3));
  // Sized once and filled in place: growing a four-byte vector by insert()
  // trips a false -Warray-bounds in GCC 12's inlined std::copy at -O2.
  std::vector<uint8_t> out(4 + frame.size());
  out[0] = static_cast<uint8_t>(blob[0] | sk_points_compressed | extra_header);
  out[1] = static_cast<uint8_t>(body.size());
  out[2] = static_cast<uint8_t>(body.size() >> 8);
  out[3] = static_cast<uint8_t>(body.size() >> 16);
  std::copy(frame.begin(), frame.end(), out.begin() + 4);
  return out;
}

TEST(SkPoints, CompressedBodyDecodesWithAndWithoutAContext) {
  std::vector<sk_point_t> in;
  for (int i = 0; i < 200; ++i) in.push_back(point(i * 0.5f, 100.0f - i, i / 120.0));
  std::vector<uint8_t> blob = zstd_body(pack(in));
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  std::vector<sk_point_t> a, b;
  // A caller may hand in its own decompression context or pass null; both must give the same
  // points. The context stays the caller's to free.
  EXPECT_TRUE(sk__points_decompress(ctx, blob.size(), blob.data(), &a));
  EXPECT_TRUE(sk__points_decompress(nullptr, blob.size(), blob.data(), &b));
  ZSTD_freeDCtx(ctx);
  ASSERT_EQ(a.size(), 200u);
  EXPECT_EQ(a[199].pos_x, 99.5f);
  EXPECT_EQ(0, memcmp(a.data(), b.data(), a.size() * sizeof(sk_point_t)));
}

TEST(SkPoints, ShortAndCorruptBlobsAreRejectedWithALogLine) {
  // Between them the two points have a pressure, a flag and a tilt that differ from the defaults,
  // so the blob carries every optional column and the truncations below cut through each of them.
  std::vector<sk_point_t> in = {point(1, 2, 0.5), point(3, 4, 0.75)};
  in[1].pressure = 0.5f;
  in[0].flags = 1;
  in[1].tilt_x = 0.25f;
  std::vector<uint8_t> good = pack(in);
  std::vector<uint8_t> zipped = zstd_body(good);
  std::vector<std::vector<uint8_t>> bad;
  // Every proper prefix is tried, from the empty blob at n = 0 to one byte short of the whole.
  for (size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  for (size_t n = 0; n < zipped.size(); ++n)
    bad.emplace_back(zipped.begin(), zipped.begin() + static_cast<long>(n));
  bad.push_back({0, 0, 0});                           // no point
  auto lying = zipped;                                // body longer than the frame holds
  // The body is 48 bytes (the count, then 2 points with all their columns), so raising the low
  // size byte to 49 does not carry into the next one.
  lying[1] = static_cast<uint8_t>(lying[1] + 1);
  bad.push_back(lying);
  auto garbage = zipped;                              // not a zstd frame
  // The frame starts at offset 4 with zstd's four-byte magic number, so flipping bytes 5 and 6
  // spoils the magic itself.
  garbage[5] ^= 0xff;
  garbage[6] ^= 0xff;
  bad.push_back(garbage);
  bad.push_back({sk_points_compressed, 0, 0, 0});     // empty compressed body
  for (const auto& blob : bad) {
    ImLogCapture log;
    // The point already there must survive: a failed decode leaves the caller's vector at its old
    // size, with no half-read points added.
    std::vector<sk_point_t> pts = {point(9, 9, 9)};
    EXPECT_FALSE(sk__points_decompress(nullptr, blob.size(), blob.data(), &pts)) << blob.size();
    EXPECT_EQ(pts.size(), 1u);
    EXPECT_EQ(log.lines().size(), 1u) << blob.size();
  }
  // The loop above counts log lines; here the text is checked too, for the case where zstd itself
  // reports the error.
  ImLogCapture log;
  std::vector<sk_point_t> pts;
  EXPECT_FALSE(sk__points_decompress(nullptr, garbage.size(), garbage.data(), &pts));
  EXPECT_TRUE(log.contains("Compress error: ")) << (log.lines().empty() ? "" : log.lines()[0]);
}

TEST(SkPoints, TrailingBytesAndUnknownHeaderBitsAreIgnored) {
  std::vector<uint8_t> blob = pack({point(1, 2, 3)});
  blob.push_back(0x55);
  // An extra header bit must not change how the columns are read, and the byte after the last
  // column must not make the blob fail.
  blob[0] |= 0x80;
  auto pts = unpack(blob);
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_EQ(pts[0].pos_y, 2.0f);
}

TEST(SkPointsDeath, CountIsAProgrammingError) {
  std::vector<uint8_t> out;
  sk_point_t p = point(0, 0, 0);
  // A count of 0 stops the process instead of returning false, unlike the bad values in the next
  // test. EXPECT_DEATH runs the call in a child process and matches the assertion text, so
  // rewording that assertion breaks this test.
  EXPECT_DEATH(sk__points_compress(nullptr, 0, &p, &out), "count > 0 && count <= 0xffff");
}

// What the format cannot hold is refused, not packed as something else;
// tilt, which it leaves to the writer, is clamped to its column.
TEST(SkPoints, ValuesOutsideTheFormatAreRefused) {
  // The largest value a 16-bit column holds in steps of 1/4095, about 16.004. A tilt of 20 would
  // need 81900 steps and is held at 65535.
  const float tilt_max = static_cast<float>(65535 / 4095.0);
  // 14.9999 * 4095 is about 61424.6, cut to 61424. Pressure 15 would be 61425 and is already
  // refused.
  const float below15 = static_cast<float>(61424 / 4095.0);
  struct Case {
    const char* name;
    float pressure, tilt;
    uint32_t flags;
    double time;
    bool packs;
    float want_pressure, want_tilt;
  } cases[] = {
      {"pressure just below 15", 14.9999f, 0, 0, 1.0, true, below15, 0},
      {"negative tilt", 1.0f, -0.25f, 0, 1.0, true, 1.0f, 0.0f},
      {"tilt 20", 1.0f, 20.0f, 0, 1.0, true, 1.0f, tilt_max},
      {"flags 254", 1.0f, 0, 0xfe, 1.0, true, 1.0f, 0},
      {"negative pressure", -0.5f, 0, 0, 1.0, false, 0, 0},
      {"pressure 15", 15.0f, 0, 0, 1.0, false, 0, 0},
      {"huge pressure", 1e30f, 0, 0, 1.0, false, 0, 0},
      {"NaN pressure", NAN, 0, 0, 1.0, false, 0, 0},
      {"flags 0xff", 1.0f, 0, 0xff, 1.0, false, 0, 0},
      {"flags 0x1234", 1.0f, 0, 0x1234, 1.0, false, 0, 0},
      {"time 2^56", 1.0f, 0, 0, 72057594037927936.0, false, 0, 0},
      {"negative time", 1.0f, 0, 0, -3.0, false, 0, 0},
      {"NaN time", 1.0f, 0, 0, NAN, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The value under test goes into the second point, so the log must name index 1, and a refusal
    // must also drop the work done for the valid first point.
    std::vector<sk_point_t> pts = {point(1, 2, 1.0), point(1, 2, c.time)};
    pts[1].pressure = c.pressure;
    pts[1].tilt_x = c.tilt;
    pts[1].flags = c.flags;
    std::vector<uint8_t> out = {0xaa};
    ImLogCapture log;
    // Packing reports a refusal through its result. ASSERT ends the whole test on a mismatch, so
    // the cases after it do not run.
    ASSERT_EQ(sk__points_compress(nullptr, 2, pts.data(), &out), c.packs);
    if (!c.packs) {
      // The 0xaa byte is gone too: after a refusal the output is empty, not left as it was.
      EXPECT_TRUE(out.empty());
      EXPECT_TRUE(log.contains("Packed points: point 1 has "));
      continue;
    }
    auto back = unpack(out);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].pressure, c.want_pressure);
    EXPECT_EQ(back[1].tilt_x, c.want_tilt);
    EXPECT_EQ(back[1].flags, c.flags);
  }
}

// A move holds what its count can say: 65,535 points decode whole. A few
// bytes still cannot make a device decode more than that: a compressed body
// is sized from what its header allows before anything is decompressed.
TEST(SkPoints, MovesHoldTheFormatsWholeRange) {
  std::vector<sk_point_t> many(0xffff, point(1, 1, 1));
  // Whole numbers survive the cut to sixteenths, so the last point can be compared exactly: 65534
  // % 1000 = 534.
  for (size_t i = 0; i < many.size(); ++i) many[i].pos_x = static_cast<float>(i % 1000);
  std::vector<uint8_t> plain = pack(many);
  for (const auto& blob : {plain, zstd_body(plain)}) {
    std::vector<sk_point_t> pts;
    ASSERT_TRUE(sk__points_decompress(nullptr, blob.size(), blob.data(), &pts));
    ASSERT_EQ(pts.size(), size_t{0xffff});
    EXPECT_EQ(pts.back().pos_x, static_cast<float>(0xfffe % 1000));
  }
  // Claims a body of 0xffffff = 16777215 bytes. With no optional columns in the header, the
  // largest count needs 2 + 65535 * 16 = 1048562, so the claim alone is enough to refuse the blob.
  std::vector<uint8_t> lying = {sk_points_compressed, 0xff, 0xff, 0xff, 0x28, 0xb5, 0x2f, 0xfd, 0, 0};
  ImLogCapture log;
  std::vector<sk_point_t> pts;
  EXPECT_FALSE(sk__points_decompress(nullptr, lying.size(), lying.data(), &pts));
  EXPECT_TRUE(pts.empty());
  EXPECT_EQ(log.lines().size(), 1u);
}

// Decodes all blobs into one vector, in order, which gives the plain concatenation that merged
// blobs are compared with.
std::vector<sk_point_t> unpack_all(const std::vector<std::vector<uint8_t>>& blobs) {
  std::vector<sk_point_t> out;
  for (const auto& b : blobs) EXPECT_TRUE(sk__points_decompress(nullptr, b.size(), b.data(), &out));
  return out;
}

// The runs point into the blobs' bytes without copying them, so the blobs must stay alive and
// unchanged until the merge returns. A null filtered means the caller does not want the number of
// dropped points.
std::vector<uint8_t> merge(const std::vector<std::vector<uint8_t>>& blobs, uint32_t* filtered = nullptr) {
  std::vector<sk_points_blob> runs;
  for (const auto& b : blobs) runs.push_back({b.data(), b.size()});
  std::vector<uint8_t> out;
  EXPECT_TRUE(sk__points_merge(nullptr, runs, &out, filtered));
  return out;
}

// Merged moves unpack to exactly the points the moves unpacked to: the
// packed integers are joined, never unpacked to floats and packed again.
TEST(SkPoints, MergeKeepsEveryPackedValue) {
  std::vector<std::vector<uint8_t>> moves;
  for (int m = 0; m < 4; ++m) {
    std::vector<sk_point_t> pts;
    for (int i = 0; i < 50; ++i) {
      // The steps are chosen to fall between the format's units, so most values lose something
      // when first packed; a second loss during the merge would show in the byte comparison.
      // Pressure stays between 1 and about 4.3, within what can be packed.
      sk_point_t p = point(m * 50 + i * 0.37f, 900.0f - i * 1.13f, 64.0 + m * 3.1 + i * 0.0171);
      p.pressure = 1.0f + (i % 37) * 0.0917f;
      p.tilt_x = (i % 11) * 0.09f;
      p.flags = (i % 3) ? 16 : 0;
      pts.push_back(p);
    }
    moves.push_back(pack(pts));
  }
  std::vector<sk_point_t> want = unpack_all(moves);
  std::vector<sk_point_t> got = unpack_all({merge(moves)});
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(0, memcmp(got.data(), want.data(), want.size() * sizeof(sk_point_t)));
}

// Runs packed, read and merged one after another on one thread: a run
// without pressure, tilt or flags reads their defaults after a longer one
// that held them, whatever the runs before it left behind.
TEST(SkPoints, EachRunReadsOnlyItsOwnColumns) {
  sk_point_t full = point(5, 6, 1.0);
  full.pressure = 0.25f;
  full.tilt_x = 0.5f;
  full.tilt_y = 0.75f;
  full.flags = 16;
  const std::vector<sk_point_t> held = {full, full, full}, plain = {point(1, 2, 2.0), point(3, 4, 2.5)};
  // The second round starts after a merge has run on this thread, so anything that merge left
  // behind would show up here.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(unpack(pack(held)).size(), 3u);
    const std::vector<sk_point_t> got = unpack(pack(plain));
    ASSERT_EQ(got.size(), 2u);
    for (const sk_point_t& p : got) {
      EXPECT_EQ(p.pressure, 1.0f);
      EXPECT_EQ(p.tilt_x, 0.0f);
      EXPECT_EQ(p.tilt_y, 0.0f);
      EXPECT_EQ(p.flags, 0u);
    }
    const std::vector<sk_point_t> want = unpack_all({pack(held), pack(plain)});
    // The first run has all optional columns and the second has none, so the merged blob must
    // spell out the second run's defaults.
    const std::vector<sk_point_t> merged = unpack_all({merge({pack(held), pack(plain)})});
    ASSERT_EQ(merged.size(), want.size());
    EXPECT_EQ(0, memcmp(merged.data(), want.data(), want.size() * sizeof(sk_point_t)));
  }
}

// The merge drops predicted points exactly as a stroke does when moves
// arrive one by one: a move whose first point is real first removes the
// trailing predictions.
TEST(SkPoints, MergeDropsPredictionsAsAStrokeDoes) {
  const uint32_t P = sk_point_flag_predicted;
  auto pts = [](std::initializer_list<std::pair<double, uint32_t>> spec) {
    std::vector<sk_point_t> out;
    for (auto [t, f] : spec) {
      // The time doubles as the x position, so each point can be told apart by its time after the
      // merge.
      out.push_back(point(static_cast<float>(t), 0, t));
      out.back().flags = f;
    }
    return out;
  };
  // To trace the last case: real 1 with predictions 2 and 3 is followed by a move starting with
  // real 4. That removes 2 and 3, so filtered is 2; prediction 5 has nothing after it and stays,
  // leaving 1, 4, 5.
  struct Case {
    const char* name;
    std::vector<std::vector<sk_point_t>> moves;
    std::vector<double> want;  // times kept
    uint32_t filtered;
  } cases[] = {
      {"later prediction replaced by an earlier real point", {pts({{1, 0}, {3, P}}), pts({{2, 0}})}, {1, 2}, 1},
      {"trailing predictions of the last move stay", {pts({{1, 0}}), pts({{2, 0}, {3, P}})}, {1, 2, 3}, 0},
      {"a move starting predicted removes nothing", {pts({{1, 0}, {2, P}}), pts({{3, P}})}, {1, 2, 3}, 0},
      {"only predictions, then a real point", {pts({{1, P}}), pts({{2, P}}), pts({{3, 0}})}, {3}, 2},
      {"predictions between real points go", {pts({{1, 0}, {2, P}, {3, P}}), pts({{4, 0}, {5, P}})}, {1, 4, 5}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> blobs;
    for (const auto& m : c.moves) blobs.push_back(pack(m));
    // Starts at a value no case expects, so the merge has to write the number even when it dropped
    // nothing.
    uint32_t filtered = 99;
    std::vector<sk_point_t> got = unpack_all({merge(blobs, &filtered)});
    std::vector<double> times;
    for (const auto& p : got) times.push_back(p.time);
    EXPECT_EQ(times, c.want) << c.name;
    EXPECT_EQ(filtered, c.filtered) << c.name;
  }
}

}  // namespace

#include "util/NSDataExtension.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>

namespace {

NSBytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  NSBytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

TEST(Gzip, RoundTripsSmallLargeAndIncompressibleData) {
  NSBytes text;
  for (int i = 0; i < 5000; ++i) text.push_back(static_cast<uint8_t>("layer tile "[i % 11]));
  const NSBytes inputs[] = {
      {42},
      text,
      random_bytes(100000, 1),  // output longer than one 16 KB step
      NSBytes(3 << 20, 0),      // expands a thousandfold
  };
  for (const NSBytes& input : inputs) {
    SCOPED_TRACE(input.size());
    const NSData packed = gzipDeflate(NSAny::data(input));
    ASSERT_TRUE(packed.isData());
    ASSERT_GE(packed.bytes().size(), 18u);
    EXPECT_EQ(packed.bytes()[0], 0x1f);  // gzip magic
    EXPECT_EQ(packed.bytes()[1], 0x8b);
    const NSData unpacked = gzipInflate(packed);
    ASSERT_TRUE(unpacked.isData());
    EXPECT_TRUE(unpacked.bytes() == input);
  }
}

TEST(Gzip, EmptyDataComesBackAsTheSameObject) {
  const NSData empty = NSAny::data();
  EXPECT_TRUE(gzipDeflate(empty).isSameObject(empty));
  EXPECT_TRUE(gzipInflate(empty).isSameObject(empty));
}

TEST(Gzip, InflateAcceptsZlibStreams) {
  const NSBytes input = random_bytes(20000, 2);
  uLongf size = compressBound(input.size());
  NSBytes z(size);
  ASSERT_EQ(compress2(z.data(), &size, input.data(), input.size(), 9), Z_OK);
  z.resize(size);
  const NSData unpacked = gzipInflate(NSAny::data(z));
  ASSERT_TRUE(unpacked.isData());
  EXPECT_TRUE(unpacked.bytes() == input);
}

TEST(Gzip, BrokenStreamsGiveNil) {
  NSBytes text(40000, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = 'b';
  const NSBytes packed = gzipDeflate(NSAny::data(text)).bytes();
  ASSERT_GT(packed.size(), 30u);

  NSBytes cut(packed.begin(), packed.end() - 6);  // trailer cut short
  EXPECT_TRUE(gzipInflate(NSAny::data(cut)).isNil());
  NSBytes half(packed.begin(), packed.begin() + packed.size() / 2);
  EXPECT_TRUE(gzipInflate(NSAny::data(half)).isNil());
  NSBytes bad_crc = packed;
  bad_crc[bad_crc.size() - 8] ^= 0xff;
  EXPECT_TRUE(gzipInflate(NSAny::data(bad_crc)).isNil());
  EXPECT_TRUE(gzipInflate(NSAny::data(NSBytes{'n', 'o', 't', ' ', 'z', 'i', 'p'})).isNil());
  EXPECT_TRUE(gzipInflate(NSAny::data(NSBytes{0x1f})).isNil());
}

TEST(Gzip, LimitRefusesOneByteMoreThanAllowed) {
  const NSBytes input(1 << 20, 7);
  const NSData packed = gzipDeflate(NSAny::data(input));
  ASSERT_TRUE(packed.isData());
  struct Case {
    uint64_t limit;
    bool reads;
  } cases[] = {{input.size(), true}, {input.size() + 1, true}, {input.size() - 1, false}, {16, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const NSData out = gzipInflate(packed, c.limit);
    EXPECT_EQ(out.isData(), c.reads);
    if (c.reads) {
      EXPECT_EQ(out.bytes(), input);
    }
  }
}

}  // namespace

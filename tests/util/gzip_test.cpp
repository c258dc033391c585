#include "util/NSDataExtension.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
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

// A gzip stream of `length` zero bytes, made without holding them.
NSBytes gzip_of_zeros(size_t length) {
  z_stream strm{};
  EXPECT_EQ(deflateInit2(&strm, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const NSBytes zeros(1 << 20, 0);
  NSBytes out;
  uint8_t chunk[1 << 16];
  size_t left = length;
  int flush = Z_NO_FLUSH;
  do {
    const size_t part = std::min(left, zeros.size());
    strm.next_in = const_cast<Bytef*>(zeros.data());
    strm.avail_in = static_cast<uInt>(part);
    left -= part;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      strm.next_out = chunk;
      strm.avail_out = sizeof chunk;
      deflate(&strm, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - strm.avail_out));
    } while (strm.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&strm);
  return out;
}

TEST(Gzip, InflateStopsAtTheCallersCap) {
  const NSData bomb = NSAny::data(gzip_of_zeros(size_t(1) << 30));  // 1 GiB from about 1 MiB
  ASSERT_LT(bomb.bytes().size(), size_t(2) << 20);
  EXPECT_TRUE(gzipInflate(bomb).isNil()) << "past the default cap";
  EXPECT_TRUE(gzipInflate(bomb, kGzipInflateSmallMaxLength).isNil());

  const size_t length = 100000;
  const NSData packed = NSAny::data(gzip_of_zeros(length));
  const struct {
    size_t cap;
    bool expanded;
  } cases[] = {{length - 1, false}, {length, true}, {length + 1, true}, {0, false}, {SIZE_MAX, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap);
    const NSData out = gzipInflate(packed, c.cap);
    EXPECT_EQ(out.isData(), c.expanded);
    if (c.expanded) {
      EXPECT_EQ(out.bytes().size(), length);
    }
  }
}

}  // namespace

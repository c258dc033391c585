// The quantiser against giflib's GifQuantizeBuffer on the same pixels:
// table, used count and every index must agree, for frames of many, few and
// one colour, lopsided counts and sizes that are not a multiple of four,
// with the indices in memory of their own or over the keys;
// and frames reduced on several threads at once give what one thread gives.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "documents/GifQuantizer.h"

namespace {

struct Reduced {
  GifQuantizer::ColorTable table{};
  int count = 0;
  std::vector<uint8_t> indices;
  bool operator==(const Reduced& o) const {
    return count == o.count && indices == o.indices &&
           std::memcmp(table.data(), o.table.data(), sizeof(GifColorType) * table.size()) == 0;
  }
};

// With `inPlace` the indices are written over the keys, as the writer does.
Reduced quantizer_ours(const std::vector<uint32_t>& px, bool inPlace = false) {
  std::vector<uint16_t> keys(px.size());
  GifQuantizer::keys(px.data(), px.size(), keys.data());
  Reduced r;
  r.indices.resize(px.size());
  uint8_t* out = inPlace ? reinterpret_cast<uint8_t*>(keys.data()) : r.indices.data();
  r.count = GifQuantizer::quantize(keys.data(), keys.size(), out, r.table);
  if (inPlace) std::memcpy(r.indices.data(), out, px.size());
  return r;
}

Reduced giflib_reduced(const std::vector<uint32_t>& px, unsigned w, unsigned h) {
  std::vector<GifByteType> red(px.size()), green(px.size()), blue(px.size());
  for (size_t i = 0; i < px.size(); ++i)
    red[i] = GifByteType(px[i] >> 16), green[i] = GifByteType(px[i] >> 8), blue[i] = GifByteType(px[i]);
  Reduced r;
  r.table.fill(GifColorType{0x5A, 0xA5, 0x3C});
  r.indices.resize(px.size());
  r.count = 256;
  EXPECT_EQ(GifQuantizeBuffer(w, h, &r.count, red.data(), green.data(), blue.data(), r.indices.data(), r.table.data()),
            GIF_OK);
  return r;
}

uint32_t quantizer_noise(uint32_t& s) {
  s ^= s << 13, s ^= s >> 17, s ^= s << 5;
  return s;
}

struct Frame {
  const char* name;
  unsigned w, h;
  std::function<uint32_t(unsigned x, unsigned y, uint32_t& seed)> pixel;
};

const std::vector<Frame>& frames() {
  static const std::vector<Frame> list = {
      {"noise", 301, 203, [](unsigned, unsigned, uint32_t& s) { return quantizer_noise(s); }},
      {"gradients and strokes", 512, 384,
       [](unsigned x, unsigned y, uint32_t&) {
         if ((x + 3 * y) % 211 < 9) return 0xFF202020u;
         return 0xFF000000u | (x * 255 / 512) << 16 | (y * 255 / 384) << 8 | ((x + y) % 256 * 3 / 4);
       }},
      {"few colours", 64, 64, [](unsigned x, unsigned y, uint32_t&) { return 0xFF000000u | ((x / 8 + y / 8) % 5) * 0x304050u; }},
      {"one colour", 9, 7, [](unsigned, unsigned, uint32_t&) { return 0xFF102030u; }},
      {"one pixel", 1, 1, [](unsigned, unsigned, uint32_t&) { return 0xFFFFFFFFu; }},
      // Most pixels one colour, the rest spread: the halves' counts are
      // lopsided, where giflib's count bookkeeping wraps.
      {"one colour and a sprinkle", 257, 129,
       [](unsigned, unsigned, uint32_t& s) { return quantizer_noise(s) % 50 ? 0xFF808080u : 0xFF000000u | (quantizer_noise(s) & 0xFFFFFF); }},
      {"two colours, unequal", 33, 3, [](unsigned x, unsigned, uint32_t&) { return x == 5 ? 0xFFFF0000u : 0xFF0000FFu; }},
      {"channels only", 256, 3, [](unsigned x, unsigned y, uint32_t&) { return 0xFF000000u | x << (8 * y); }},
  };
  return list;
}

std::vector<uint32_t> pixels(const Frame& f) {
  std::vector<uint32_t> px(size_t(f.w) * f.h);
  uint32_t seed = 2463534242u;
  for (unsigned y = 0; y < f.h; ++y)
    for (unsigned x = 0; x < f.w; ++x) px[size_t(y) * f.w + x] = f.pixel(x, y, seed);
  return px;
}

TEST(GifQuantizer, SameTableAndIndicesAsGiflib) {
  for (const Frame& f : frames()) {
    const std::vector<uint32_t> px = pixels(f);
    const Reduced want = giflib_reduced(px, f.w, f.h), got = quantizer_ours(px);
    EXPECT_EQ(got.count, want.count) << f.name;
    for (int i = 0; i < 256; ++i) {
      const GifColorType a = got.table[size_t(i)], b = want.table[size_t(i)];
      EXPECT_TRUE(a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue) << f.name << " entry " << i;
    }
    EXPECT_TRUE(got.indices == want.indices) << f.name;
    EXPECT_TRUE(quantizer_ours(px, true) == got) << f.name << ", indices over the keys";
  }
}

TEST(GifQuantizer, NoPixelsUseNoEntries) {
  GifQuantizer::ColorTable table{};
  EXPECT_EQ(GifQuantizer::quantize(nullptr, 0, nullptr, table), 0);
}

TEST(GifQuantizer, ThreadsAtOnceGiveWhatOneThreadGives) {
  std::vector<std::vector<uint32_t>> inputs;
  std::vector<Reduced> alone;
  for (const Frame& f : frames()) {
    inputs.push_back(pixels(f));
    alone.push_back(quantizer_ours(inputs.back()));
  }
  std::vector<std::vector<Reduced>> results(4);
  std::vector<std::thread> threads;
  for (auto& out : results)
    threads.emplace_back([&inputs, &out] {
      for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < inputs.size(); ++i) out.push_back(quantizer_ours(inputs[(i + round) % inputs.size()]));
    });
  for (auto& t : threads) t.join();
  for (const auto& out : results)
    for (size_t k = 0; k < out.size(); ++k) EXPECT_TRUE(out[k] == alone[(k % inputs.size() + k / inputs.size()) % inputs.size()]) << k;
}

}  // namespace

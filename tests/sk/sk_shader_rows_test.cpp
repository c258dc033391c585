// The stamps' row kernels on each path the CPU has (one pixel at a time,
// AVX2, AVX-512) against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "sk/sk_shader_rows.h"
#include "sk/sk_shader_rows_avx512.h"

namespace {

// A kernel path: which of the vector kernels run.
struct KernelPath {
  const char* name;
  bool avx2, avx512;
};

// Runs fn with the path's kernels switched on (those the CPU has) and
// switches them back; false, with nothing run, for a path the CPU lacks.
template <class Fn>
bool on_path(const KernelPath& path, bool has_avx2, bool has_avx512, Fn&& fn) {
  if ((path.avx2 && !has_avx2) || (path.avx512 && !has_avx512)) return false;
  sk__rgba16_avx2 = path.avx2, sk__rows_avx512 = path.avx512;
  fn();
  sk__rgba16_avx2 = has_avx2, sk__rows_avx512 = has_avx512;
  return true;
}

// A side x side nib in rows of side + 1 texels, its texels `fill`, or
// random ones (0 for a clear stretch, the first quarter of every row).
std::vector<uint16_t> nib_texels(int side, int fill, std::mt19937& rng) {
  std::vector<uint16_t> t(static_cast<size_t>(side) * (side + 1) - 1);
  for (size_t i = 0; i < t.size(); ++i) {
    const bool clear = static_cast<int>(i % (side + 1)) < side / 4;
    t[i] = fill >= 0 ? static_cast<uint16_t>(fill) : clear ? uint16_t{0} : static_cast<uint16_t>(rng());
  }
  return t;
}

// A split row of every length from 1 to 40 pixels, split at every pixel
// and at both ends (one part only), over the whole box and scissored, over
// nibs at coverage 0, 1 and between (a clear stretch in it), onto clear,
// opaque and random destinations, each split row's halves on the same nib
// rows (pair rows, which the AVX-512 kernel takes up to 16 pixels) and on
// different ones: every path stores what the one-pixel path stores, bit
// for bit. A 32-texel nib's columns step by 4, 2 and 1 texels at lengths 8,
// 16 and 32, which the AVX-512 kernel leaves to the AVX2 reads.
TEST(ShaderRowPaths, SplitRowsStoreTheSameOnEveryPath) {
  const bool has_avx2 = sk__rgba16_avx2, has_avx512 = sk__rows_avx512;
  const KernelPath paths[] = {{"AVX2", true, false}, {"AVX-512", true, true}};
  struct Stock {
    int fill;  // the nib's texels (-1: random)
    int dst;   // the destination: 0 clear, 1 opaque, 2 random
  };
  const Stock stocks[] = {{-1, 2}, {65535, 0}, {0, 1}, {-1, 1}};
  struct Ink {
    float rgb[3], f0[2], df[2];
  };
  const Ink inks[] = {{{0.2f, 0.5f, 0.9f}, {0.6f, 0.7f}, {0, 0}},
                      {{1.5f, -0.2f, 1}, {1, 1}, {0.01f, -0.02f}},
                      {{INFINITY, 0, 0.5f}, {0.6f, -0.0f}, {0, 0}}};
  constexpr size_t kWidth = 64;
  std::mt19937 rng(61);
  bool ran[std::size(paths)] = {};
  for (int side : {256, 32}) {
    for (const Stock& stock : stocks) {
      const std::vector<uint16_t> texels = nib_texels(side, stock.fill, rng);
      const sk__nib_texels nib{reinterpret_cast<const uint8_t*>(texels.data()), static_cast<size_t>(side + 1) * 2,
                               side, side};
      for (int len = 1; len <= 40; ++len)
        for (bool scissored : {false, true})
          for (const Ink& ink : inks) {
            const int a = 3 + len % 5, b = a + len;
            const int c0 = scissored ? a + len / 3 : 0, c1 = scissored ? b - len / 4 : static_cast<int>(kWidth);
            const float du = 1.0f / static_cast<float>(len), du2 = std::nextafter(du, 2.0f);
            std::vector<sk__stamp_split_row> rows;
            for (int m = a; m <= b; ++m) {
              const auto k = static_cast<float>(m - a);
              const float v0 = 0.02f + 0.96f * static_cast<float>(rows.size()) / static_cast<float>(len + 1);
              const float v1 = (m - a) % 5 == 4 ? v0 + 0.25f : v0;  // every fifth on other nib rows
              rows.push_back({{du / 2, std::nextafter(du / 2 + du * k, 2.0f)}, {v0, v1}, m});
            }
            std::vector<uint16_t> dst(4 * kWidth * rows.size());
            for (size_t i = 0; i < dst.size(); ++i)
              dst[i] = stock.dst == 0 ? 0 : stock.dst == 1 && i % 4 == 3 ? 65535 : static_cast<uint16_t>(rng());
            auto draw = [&] {
              std::vector<uint16_t> out = dst;
              const sk__stamp_halves h{out.data(), 8 * kWidth, a, b, c0, c1, {du, du2},
                                       {ink.f0[0], ink.f0[1]}, {ink.df[0], ink.df[1]}};
              sk__stamp_upright_split_rows(nib, h, rows.data(), static_cast<int>(rows.size()), ink.rgb);
              return out;
            };
            std::vector<uint16_t> want;
            on_path({"one pixel at a time", false, false}, has_avx2, has_avx512, [&] { want = draw(); });
            for (size_t p = 0; p < std::size(paths); ++p)
              ran[p] |= on_path(paths[p], has_avx2, has_avx512, [&] {
                EXPECT_EQ(draw(), want) << paths[p].name << ": side " << side << ", " << len << " pixels"
                                        << (scissored ? ", scissored" : "") << ", nib " << stock.fill
                                        << ", destination " << stock.dst << ", colour " << ink.rgb[0];
              });
          }
    }
  }
  for (size_t p = 0; p < std::size(paths); ++p)
    if (!ran[p]) std::printf("[ SKIPPED  ] the %s path: this CPU lacks it\n", paths[p].name);
}

// A stamp row in one colour, of every length from 1 to 40 pixels (groups
// of 8 and every tail of them), at coverage 0 (both signs) over whole
// groups and mixed with 1, values between, beyond 0 .. 1 and NaN, onto
// clear, opaque and random destinations: every path stores what the
// one-pixel path stores, bit for bit, and no pixel past the row's end.
TEST(ShaderRowPaths, StampRowsInOneColourStoreTheSameOnEveryPath) {
  const bool has_avx2 = sk__rgba16_avx2, has_avx512 = sk__rows_avx512;
  const KernelPath paths[] = {{"AVX2", true, false}, {"AVX-512", true, true}};
  const float colours[][3] = {{0.2f, 0.5f, 0.9f}, {1.5f, -0.2f, 1}, {INFINITY, 0, 0.5f}};
  const float none[3] = {0, 0, 0};
  constexpr int kMost = 40;
  std::mt19937 rng(67);
  std::uniform_real_distribution<float> between(0.0f, 1.0f);
  bool ran[std::size(paths)] = {};
  for (int kind = 0; kind < 4; ++kind) {  // clear, one, mixed, past the ends
    std::vector<float> cover(kMost);
    for (int k = 0; k < kMost; ++k) {
      const float mixed[] = {0, -0.0f, 1, between(rng), between(rng), 1.5f, -0.3f, std::nanf("")};
      cover[k] = kind == 0 ? (k % 3 ? 0.0f : -0.0f) : kind == 1 ? 1.0f : mixed[rng() % (kind == 2 ? 5 : 8)];
    }
    for (int dst_kind = 0; dst_kind < 3; ++dst_kind) {  // clear, opaque, random
      std::vector<uint16_t> dst(4 * (kMost + 1));
      for (size_t i = 0; i < dst.size(); ++i)
        dst[i] = dst_kind == 0 ? 0 : dst_kind == 1 && i % 4 == 3 ? 65535 : static_cast<uint16_t>(rng());
      for (const auto& rgb : colours)
        for (int n = 1; n <= kMost; ++n) {
          auto draw = [&] {
            std::vector<uint16_t> out = dst;
            sk__stamp_over_row(out.data(), cover.data(), rgb, none, 0, n);
            return out;
          };
          std::vector<uint16_t> want;
          on_path({"one pixel at a time", false, false}, has_avx2, has_avx512, [&] { want = draw(); });
          for (size_t p = 0; p < std::size(paths); ++p)
            ran[p] |= on_path(paths[p], has_avx2, has_avx512, [&] {
              EXPECT_EQ(draw(), want) << paths[p].name << ": " << n << " pixels, coverage kind " << kind
                                      << ", destination " << dst_kind << ", colour " << rgb[0];
            });
        }
    }
  }
  for (size_t p = 0; p < std::size(paths); ++p)
    if (!ran[p]) std::printf("[ SKIPPED  ] the %s path: this CPU lacks it\n", paths[p].name);
}

// The coverage of upright rows (v stays put) of every length from 1 to 40
// pixels and a few wider, at columns stepping by 1, 2 and 4 texels (the
// wide reads) and by other steps, inside the nib, running to its last
// texel and off either edge, with flows that step and that do not: every
// path stores what the one-pixel path stores, bit for bit, and nothing
// past the row's end.
TEST(ShaderRowPaths, UprightCoverRowsStoreTheSameOnEveryPath) {
  const bool has_avx2 = sk__rgba16_avx2, has_avx512 = sk__rows_avx512;
  const KernelPath paths[] = {{"AVX2", true, false}, {"AVX-512", true, true}};
  struct Columns {
    float u0, texels;  // u0 and the texels a pixel steps (of the nib's width)
  };
  // Steps of 16 to 21 texels a pixel put four columns 48 to 63 texels
  // apart, at and either side of the most the AVX-512 kernel reads through
  // one window of 64 texels, some windows from the row's last 64.
  const Columns columns[] = {{0.01f, 1},  {0.05f, 2},  {0.02f, 4}, {0.3f, 4.2f},  {0.1f, 15.7f}, {0.75f, 4},
                             {0.725f, 4}, {0.85f, 2},  {0.87f, 2}, {0.93f, 1},    {-0.02f, 1},   {1.02f, -4},
                             {0.5f, 0.0f}, {0.03f, 16}, {0.01f, 20.6f}, {0.02f, 20.7f}, {0.004f, 21}, {0.2f, -16}};
  std::mt19937 rng(71);
  bool ran[std::size(paths)] = {};
  for (int side : {256, 64}) {
    const std::vector<uint16_t> texels = nib_texels(side, -1, rng);
    const sk__nib_texels nib{reinterpret_cast<const uint8_t*>(texels.data()), static_cast<size_t>(side + 1) * 2,
                             side, side};
    for (const Columns& c : columns)
      for (float df : {0.0f, 0.003f})
        for (int n = 1; n <= 64; n += n < 40 ? 1 : 12) {
          const float du = c.texels / static_cast<float>(side);
          auto cover = [&] {
            std::vector<float> out(static_cast<size_t>(n) + 16, -1.0f);
            sk__nib_cover_row(nib, c.u0, du, 0.4f, 0, 0.7f, df, 2, n, out.data());
            return out;
          };
          std::vector<float> want;
          on_path({"one pixel at a time", false, false}, has_avx2, has_avx512, [&] { want = cover(); });
          for (size_t p = 0; p < std::size(paths); ++p)
            ran[p] |= on_path(paths[p], has_avx2, has_avx512, [&] {
              EXPECT_EQ(cover(), want) << paths[p].name << ": side " << side << ", u0 " << c.u0 << ", "
                                       << c.texels << " texels a pixel, " << n << " pixels, flow step " << df;
            });
        }
  }
  for (size_t p = 0; p < std::size(paths); ++p)
    if (!ran[p]) std::printf("[ SKIPPED  ] the %s path: this CPU lacks it\n", paths[p].name);
}

// Bands of upright rows sharing their columns (each row its own v, on
// its own nib rows, the last ones off the nib's bottom edge), of 1 to 64
// pixels, at the column steps of the rows above: every path stores what
// the one-pixel path stores for every row, bit for bit, and nothing past
// each row's end.
TEST(ShaderRowPaths, BandsSharingColumnsStoreTheSameOnEveryPath) {
  const bool has_avx2 = sk__rgba16_avx2, has_avx512 = sk__rows_avx512;
  const KernelPath paths[] = {{"AVX2", true, false}, {"AVX-512", true, true}};
  const float steps[][2] = {{0.01f, 1}, {0.05f, 2}, {0.02f, 4}, {0.725f, 4}, {0.1f, 15.7f}, {-0.02f, 1}, {1.02f, -4}};
  constexpr size_t kStride = 80;
  float v0s[kNibColumnRows];
  for (int r = 0; r < kNibColumnRows; ++r) v0s[r] = 0.03f + 0.071f * static_cast<float>(r);
  std::mt19937 rng(73);
  bool ran[std::size(paths)] = {};
  const std::vector<uint16_t> texels = nib_texels(256, -1, rng);
  const sk__nib_texels nib{reinterpret_cast<const uint8_t*>(texels.data()), 257 * 2, 256, 256};
  for (const auto& c : steps)
    for (int rows : {1, 5, kNibColumnRows})
      for (int n = 1; n <= 64; n += n < 40 ? 1 : 12) {
        const float du = c[1] / 256.0f;
        auto cover = [&] {
          std::vector<float> out(kStride * kNibColumnRows, -1.0f);
          sk__nib_cover_column_rows(nib, c[0], du, 0.7f, 0.002f, 1, n, v0s, rows, out.data(), kStride);
          return out;
        };
        std::vector<float> want;
        on_path({"one pixel at a time", false, false}, has_avx2, has_avx512, [&] { want = cover(); });
        for (size_t p = 0; p < std::size(paths); ++p)
          ran[p] |= on_path(paths[p], has_avx2, has_avx512, [&] {
            EXPECT_EQ(cover(), want) << paths[p].name << ": u0 " << c[0] << ", " << c[1] << " texels a pixel, "
                                     << rows << " rows of " << n << " pixels";
          });
      }
  for (size_t p = 0; p < std::size(paths); ++p)
    if (!ran[p]) std::printf("[ SKIPPED  ] the %s path: this CPU lacks it\n", paths[p].name);
}

// Upright spans covered in one call (a band's second parts: du and the
// flow shared, each span its own u0, v0, pixel numbers and length), among
// them spans off either edge of the nib, on its last rows and numbered
// beyond the wide kernels' bounds, more of them than one batch holds:
// every path stores for each span what the one-pixel path's
// sk__nib_cover_row stores, bit for bit, and nothing past its end.
TEST(ShaderRowPaths, UprightSpansInOneCallStoreWhatEachRowStores) {
  const bool has_avx2 = sk__rgba16_avx2, has_avx512 = sk__rows_avx512;
  const KernelPath paths[] = {{"AVX2", true, false}, {"AVX-512", true, true}};
  constexpr size_t kStride = 96;
  std::mt19937 rng(79);
  bool ran[std::size(paths)] = {};
  const std::vector<uint16_t> texels = nib_texels(256, -1, rng);
  const sk__nib_texels nib{reinterpret_cast<const uint8_t*>(texels.data()), 257 * 2, 256, 256};
  for (float texels_a_pixel : {1.0f, 4.0f, 16.0f, 5.3f})
    for (float df : {0.0f, 0.004f}) {
      const float du = texels_a_pixel / 256.0f;
      constexpr int kSpans = 37;
      auto cover = [&](bool one_call) {
        std::vector<float> out(kStride * kSpans, -1.0f);
        std::vector<sk__nib_upright_span> spans;
        for (int i = 0; i < kSpans; ++i) {
          const int n = 1 + (i * 7) % 70, first = i % 9 == 8 ? (1 << 22) + i : i % 5;
          const float u0 = -0.05f + 0.031f * static_cast<float>(i), v0 = 0.999f - 0.027f * static_cast<float>(i);
          spans.push_back({u0, v0, first, n, out.data() + kStride * static_cast<size_t>(i)});
        }
        if (one_call)
          sk__nib_cover_upright_spans(nib, du, 0.6f, df, spans.data(), kSpans);
        else
          for (const sk__nib_upright_span& s : spans)
            sk__nib_cover_row(nib, s.u0, du, s.v0, 0.0f, 0.6f, df, s.first, s.n, s.cover);
        return out;
      };
      std::vector<float> want;
      on_path({"one pixel at a time", false, false}, has_avx2, has_avx512, [&] { want = cover(false); });
      for (size_t p = 0; p < std::size(paths); ++p)
        ran[p] |= on_path(paths[p], has_avx2, has_avx512, [&] {
          EXPECT_EQ(cover(true), want) << paths[p].name << ": " << texels_a_pixel << " texels a pixel, flow step "
                                       << df;
        });
    }
  for (size_t p = 0; p < std::size(paths); ++p)
    if (!ran[p]) std::printf("[ SKIPPED  ] the %s path: this CPU lacks it\n", paths[p].name);
}

}  // namespace

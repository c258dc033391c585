// Resources: buffers, textures and their transfers, samplers, libraries and
// pipelines creation rules, and the number conversions underneath.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/metal/metal_span_ops.h"
#include "tests/metal/metal_fixture.h"

namespace {

// Checks work by putting known bytes or colours in and comparing what comes back, either with
// values worked out by hand or with a slower path that serves as the reference. The plain TEST
// cases call the conversion, codec and blend functions directly and need no device. The cases on
// this fixture take `device` and `library` from MetalTest and go through texture transfers, reads
// and sampling. Where a fast path is compared with its reference, equality is exact, so both must
// round alike. The random cases use fixed seeds, which makes a failure repeat.
class ResourcesTest : public MetalTest {};

// Walks all 65536 bit patterns through float and back. NaN never compares equal to itself, so
// those patterns only have to remain NaN; their payload bits are not checked.
TEST(MetalNumbers, HalfRoundTripsEveryValue) {
  for (uint32_t h = 0; h < 65536; ++h) {
    float f = mtl_half_to_float(static_cast<uint16_t>(h));
    if (std::isnan(f)) {
      ASSERT_TRUE(std::isnan(mtl_half_to_float(mtl_float_to_half(f))));
      continue;
    }
    // Compares bits rather than float values, so negative zero must return as 0x8000; as floats,
    // +0 and -0 would pass for each other.
    ASSERT_EQ(mtl_float_to_half(f), h) << h;
  }
  // 65520 lies halfway between 65504, the largest finite half, and 65536, which a half cannot
  // hold.
  EXPECT_EQ(mtl_float_to_half(65520.0f), 0x7C00);            // rounds to infinity
  // Halves just above 1 are 1/1024 apart, so both inputs are exact ties: the first lies between
  // 0x3C00 and 0x3C01, the second between 0x3C01 and 0x3C02. Each goes to the even neighbour, one
  // down and one up, so neither truncation nor always rounding up would pass both.
  EXPECT_EQ(mtl_float_to_half(1.0f + 1.0f / 2048), 0x3C00);  // tie to even
  EXPECT_EQ(mtl_float_to_half(1.0f + 3.0f / 2048), 0x3C02);
}

TEST(MetalNumbers, SrgbEncodeMatchesFormula) {
  // Covers 0 to 1 with both ends included, in steps far finer than the 255 output steps, so inputs
  // fall close to both sides of each rounding threshold.
  for (int i = 0; i <= 200000; ++i) {
    float v = static_cast<float>(i) / 200000.0f;
    int want = static_cast<int>(std::floor(mtl_linear_to_srgb(v) * 255.0f + 0.5f));
    ASSERT_EQ(mtl_linear_to_srgb8(v), want) << v;
  }
  // The curve gives about 0.7354 for 0.5, and 0.7354 * 255 = 187.5 and a little more, which rounds
  // up to 188.
  EXPECT_EQ(mtl_linear_to_srgb8(0.5f), 188);
  EXPECT_EQ(mtl_linear_to_srgb8(-1.0f), 0);
  // Comparisons with NaN are false, so the result of a clamp depends on how it is written; 0 is
  // the answer required here.
  EXPECT_EQ(mtl_linear_to_srgb8(NAN), 0);
  // Each 8-bit code must survive decode and encode, or reading and rewriting an sRGB pixel would
  // change it.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(mtl_linear_to_srgb8(mtl_srgb8_to_linear(b)), b);
}

// The vectorised row converters store and load exactly what the
// per-pixel converters do, for every colour format.
TEST(MetalCodecs, RowsEqualPixels) {
  std::mt19937 rng(9);
  // The wide range passes both ends of 0..1, so normalised formats have to clamp. The tiny one
  // gives values of either sign next to zero, which are subnormal as halves.
  std::uniform_real_distribution<float> wide(-2.0f, 3.0f), tiny(-1e-6f, 1e-6f);
  std::vector<float4> colors;
  for (int i = 0; i < 1000; ++i) {
    float a = wide(rng);
    // Scaling blue by 70000 takes it to between -140000 and 210000, past the half limit of 65504,
    // so RGBA16Float also meets overflow. Every third colour gets a near-zero green.
    colors.push_back(float4{wide(rng), i % 3 ? wide(rng) : tiny(rng), wide(rng) * 70000.0f, a});
  }
  for (MTLPixelFormat f :
       {MTLPixelFormatR8Unorm, MTLPixelFormatR16Unorm, MTLPixelFormatR16Float,
        MTLPixelFormatR32Float, MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB,
        MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA16Unorm}) {
    const MTLPixelCodec* codec = MTLPixelCodecFor(f);
    size_t bpp = MTLPixelFormatBytesPerPixel(f);
    int n = static_cast<int>(colors.size());
    std::vector<uint8_t> rows(n * bpp), pixels(n * bpp);
    codec->storeRow(colors.data(), n, rows.data());
    for (int i = 0; i < n; ++i) codec->store(colors[i], &pixels[i * bpp]);
    // Comparing the whole byte vectors also catches a row store that puts a pixel at the wrong
    // offset.
    ASSERT_EQ(rows, pixels) << f;
    std::vector<float4> back(n);
    codec->loadRow(rows.data(), n, back.data());
    for (int i = 0; i < n; ++i) {
      float4 one = codec->load(&rows[i * bpp]);
      // All four channels are compared even for one-channel formats, so the row loader must fill
      // in the absent channels as the pixel loader does.
      for (int c = 0; c < 4; ++c) ASSERT_EQ(back[i][c], one[c]) << f << " " << i;
    }
  }
}

TEST_F(ResourcesTest, BuffersHaveExactLengthAndStorage) {
  auto shared = device->newBufferWithLength(1000, MTLResourceStorageModeShared);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->length(), 1000u);
  ASSERT_NE(shared->contents(), nullptr);
  // Index 999 is the last byte of the 1000 requested, and a new buffer reads as zero there.
  EXPECT_EQ(static_cast<uint8_t*>(shared->contents())[999], 0);
  auto priv = device->newBufferWithLength(64, MTLResourceStorageModePrivate);
  // Private storage has no CPU pointer, so callers must test `contents()` before using it.
  EXPECT_EQ(priv->contents(), nullptr);
  EXPECT_EQ(priv->storageMode(), MTLStorageModePrivate);
  // A length of zero yields null, not an empty buffer.
  EXPECT_EQ(device->newBufferWithLength(0, 0), nullptr);
}

// Memory of freed textures and buffers is handed out again (whole pages
// from the kernel are fresh zeros, reused ones are not): every new one
// must still start clear, at each size class.
TEST_F(ResourcesTest, NewResourcesStartClearWhereFreedOnesWere) {
  // At four bytes per pixel these sides ask for 16 KiB, 256 KiB, about 2 MB, 4 MiB and 9 MB.
  for (size_t side : {64u, 256u, 700u, 1024u, 1500u}) {
    // The texture and buffer go out of scope at the end of each round, filled with nonzero bytes.
    // Rounds two and three can therefore be handed that memory, which the first round alone would
    // not show.
    for (int round = 0; round < 3; ++round) {
      auto t = makeTexture(MTLPixelFormatBGRA8Unorm, side, side);
      std::vector<uint8_t> px(side * side * 4, 0);
      t->getBytes(px.data(), side * 4, MTLRegionMake2D(0, 0, side, side), 0);
      ASSERT_EQ(std::count(px.begin(), px.end(), 0), std::ptrdiff_t(px.size())) << side;
      std::fill(px.begin(), px.end(), 0xab);
      t->replaceRegion(MTLRegionMake2D(0, 0, side, side), 0, px.data(), side * 4);
      auto b = device->newBufferWithLength(side * side * 4, MTLResourceStorageModeShared);
      const auto* bytes = static_cast<const uint8_t*>(b->contents());
      ASSERT_EQ(std::count(bytes, bytes + b->length(), 0), std::ptrdiff_t(b->length())) << side;
      std::memset(b->contents(), 0xcd, b->length());
    }
  }
}

TEST_F(ResourcesTest, FormatsRoundTripThroughTransfers) {
  // Lays the bytes out as a texture one row high, so `data` must hold whole pixels and its size
  // doubles as the row stride. The texture is returned so that the caller can also check the
  // decoded values; equal bytes alone would not reveal swapped channels.
  auto roundTrip = [&](MTLPixelFormat f, std::vector<uint8_t> data) {
    size_t bpp = MTLPixelFormatBytesPerPixel(f);
    size_t w = data.size() / bpp;
    auto t = device->newTextureWithDescriptor(
        MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(f, w, 1, false));
    t->replaceRegion(MTLRegionMake2D(0, 0, w, 1), 0, data.data(), data.size());
    std::vector<uint8_t> out(data.size());
    t->getBytes(out.data(), out.size(), MTLRegionMake2D(0, 0, w, 1), 0);
    EXPECT_EQ(out, data) << f;
    return t;
  };
  roundTrip(MTLPixelFormatR8Unorm, {0, 1, 128, 255});
  auto bgra = roundTrip(MTLPixelFormatBGRA8Unorm, {10, 20, 30, 40, 50, 60, 70, 80});
  float4 c = bgra->read(0, 0);
  EXPECT_FLOAT_EQ(c[0], 30 / 255.0f);  // R from byte 2
  EXPECT_FLOAT_EQ(c[2], 10 / 255.0f);  // B from byte 0
  std::vector<uint8_t> halves;
  for (float f : {0.5f, 1.0f, -2.0f}) {
    uint16_t h = mtl_float_to_half(f);
    // The low byte goes first, as the texture stores it: 0.5 is 0x3800 and becomes 0x00, 0x38.
    halves.push_back(static_cast<uint8_t>(h & 0xFF));
    halves.push_back(static_cast<uint8_t>(h >> 8));
  }
  auto r16f = roundTrip(MTLPixelFormatR16Float, halves);
  // Exact comparison is right here because 0.5, 1 and -2 have exact half representations.
  EXPECT_EQ(r16f->read(0, 0)[0], 0.5f);
  EXPECT_EQ(r16f->read(1, 0)[0], 1.0f);
  EXPECT_EQ(r16f->read(2, 0)[0], -2.0f);
  std::vector<uint8_t> rgba16f;
  for (float f : {0.25f, -1.5f, 3.0f, 1.0f}) {
    uint16_t h = mtl_float_to_half(f);
    rgba16f.push_back(static_cast<uint8_t>(h & 0xFF));
    rgba16f.push_back(static_cast<uint8_t>(h >> 8));
  }
  auto t4 = roundTrip(MTLPixelFormatRGBA16Float, rgba16f);
  // Four different values were stored, so finding -1.5 in channel 1 also confirms the channel
  // order.
  EXPECT_EQ(t4->read(0, 0)[1], -1.5f);
  auto r16 = roundTrip(MTLPixelFormatR16Unorm, {0xFF, 0xFF, 0x00, 0x80});
  // The second pixel's bytes 0x00, 0x80 are low byte first, giving 0x8000 = 32768.
  EXPECT_FLOAT_EQ(r16->read(1, 0)[0], 32768.0f / 65535.0f);
  roundTrip(MTLPixelFormatRGBA16Unorm, {1, 2, 3, 4, 5, 6, 7, 8});
}

TEST_F(ResourcesTest, RegionTransfersUseStrides) {
  auto t = device->newTextureWithDescriptor(
      MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatR8Unorm, 5, 4, false));
  // Two source rows, 10 bytes apart, of which the transfer uses only the first three bytes each.
  uint8_t src[2 * 10] = {};
  for (int i = 0; i < 20; ++i) src[i] = static_cast<uint8_t>(i + 1);
  // The region starts at column 1, row 2 and is 3 wide and 2 high. Texture row 2 receives 1, 2, 3
  // and row 3 receives 11, 12, 13; a transfer that took the width as stride would put 4 where 11
  // belongs.
  t->replaceRegion(MTLRegionMake2D(1, 2, 3, 2), 0, src, 10);
  uint8_t all[20];
  t->getBytes(all, 5, MTLRegionMake2D(0, 0, 5, 4), 0);
  EXPECT_EQ(all[2 * 5 + 1], 1);
  EXPECT_EQ(all[2 * 5 + 3], 3);
  EXPECT_EQ(all[3 * 5 + 1], 11);
  // Column 4 lies just right of the region and must keep its initial zero.
  EXPECT_EQ(all[3 * 5 + 4], 0);
}

TEST_F(ResourcesTest, TextureOverBufferSharesMemory) {
  // Exactly 256 rows of 1024 bytes, the size of the 256 x 256 texture below. There is no slack, so
  // any nonzero offset makes the texture run past the end.
  auto buf = device->newBufferWithLength(1024 * 256, MTLResourceStorageModeShared);
  EXPECT_LE(device->minimumLinearTextureAlignmentForPixelFormat(MTLPixelFormatBGRA8Unorm), 256u);
  MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
      MTLPixelFormatBGRA8Unorm, 256, 256, false);
  d.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  auto tex = buf->newTextureWithDescriptor(d, 0, 1024);
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->bufferBytesPerRow(), 1024u);
  // Writes through the buffer pointer must show up in the texture with no transfer between, and
  // the texture write further down must show up through the same pointer.
  uint8_t* p = static_cast<uint8_t*>(buf->contents());
  p[5 * 1024 + 7 * 4 + 2] = 99;  // red of pixel (7, 5)
  uint8_t px[4];
  tex->getBytes(px, 4, MTLRegionMake2D(7, 5, 1, 1), 0);
  EXPECT_EQ(px[2], 99);
  uint8_t white[4] = {1, 2, 3, 4};
  tex->replaceRegion(MTLRegionMake2D(255, 255, 1, 1), 0, white, 4);
  // 255 * 1024 + 255 * 4 + 3 = 262143, the last byte of the buffer.
  EXPECT_EQ(p[255 * 1024 + 255 * 4 + 3], 4);
  // Too small for the stride, or a mip chain: refused.
  EXPECT_EQ(buf->newTextureWithDescriptor(d, 4096, 1024), nullptr);
  // Offset 0 and stride 1024 were accepted above, so the second mip level is the only reason left
  // for a refusal.
  d.mipmapLevelCount = 2;
  EXPECT_EQ(buf->newTextureWithDescriptor(d, 0, 1024), nullptr);
}

TEST_F(ResourcesTest, TextureDescriptorsAndMipChains) {
  auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatR8Unorm, 256, 64,
                                                                    true);
  // The longer side sets the count: 256 halves eight times to reach 1, which makes nine levels.
  EXPECT_EQ(d.mipmapLevelCount, 9u);
  auto t = device->newTextureWithDescriptor(d);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->levelWidth(8), 1u);
  // The height reaches 1 at level 6 and must stay there while the width goes on halving, rather
  // than drop to 0.
  EXPECT_EQ(t->levelHeight(8), 1u);
  EXPECT_EQ(t->levelHeight(3), 8u);
  MTLTextureDescriptor bad = d;
  bad.width = 0;
  EXPECT_EQ(device->newTextureWithDescriptor(bad), nullptr);
  // Starting again from `d` restores the valid width but keeps its nine mip levels, which a
  // multisample texture may not have.
  bad = d;
  bad.textureType = MTLTextureType2DMultisample;
  bad.sampleCount = 4;
  EXPECT_EQ(device->newTextureWithDescriptor(bad), nullptr);  // multisample with mips
  // Only the level count changes, so success here pins the refusal above on the mip chain.
  bad.mipmapLevelCount = 1;
  EXPECT_NE(device->newTextureWithDescriptor(bad), nullptr);
  EXPECT_TRUE(device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v1));
}

TEST_F(ResourcesTest, SamplerFiltersAndAddressModes) {
  auto t = device->newTextureWithDescriptor(
      MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatR8Unorm, 4, 1, false));
  uint8_t row[4] = {0, 100, 200, 255};
  // With a single row, v = 0.5 is its exact centre, so the expected values below depend on u
  // alone.
  t->replaceRegion(MTLRegionMake2D(0, 0, 4, 1), 0, row, 4);
  MTLSamplerDescriptor sd;
  sd.minFilter = sd.magFilter = MTLSamplerMinMagFilterLinear;
  auto clampEdge = device->newSamplerStateWithDescriptor(sd);
  // Halfway between texel 0 and 1 centres.
  EXPECT_FLOAT_EQ(t->sample(*clampEdge, float2{0.25f, 0.5f})[0], 50 / 255.0f);
  // Far outside on the left, both texels of the linear pair clamp to texel 0; at u = 1 the pair
  // clamps to texel 3, which gives a full 255 with nothing blended in.
  EXPECT_FLOAT_EQ(t->sample(*clampEdge, float2{-1.0f, 0.5f})[0], 0.0f);
  EXPECT_FLOAT_EQ(t->sample(*clampEdge, float2{1.0f, 0.5f})[0], 1.0f);
  sd.sAddressMode = MTLSamplerAddressModeRepeat;
  auto repeat = device->newSamplerStateWithDescriptor(sd);
  // At u = 1.0 the texel pair is (3, 0 wrapped): average of 255 and 0.
  EXPECT_FLOAT_EQ(t->sample(*repeat, float2{1.0f, 0.5f})[0], 127.5f / 255.0f);
  sd.sAddressMode = MTLSamplerAddressModeClampToZero;
  sd.minFilter = sd.magFilter = MTLSamplerMinMagFilterNearest;
  auto zero = device->newSamplerStateWithDescriptor(sd);
  float4 border = t->sample(*zero, float2{1.5f, 0.5f});
  EXPECT_EQ(border[0], 0.0f);
  // A stored R8 texel reads with alpha 1, so alpha 0 tells the border from a black texel.
  EXPECT_EQ(border[3], 0.0f);
  // Coordinates now count texels: 2.5 is the centre of texel 2. Taken as normalised it would lie
  // outside and return the zero border, as that address mode is still set.
  sd.normalizedCoordinates = false;
  auto pixels = device->newSamplerStateWithDescriptor(sd);
  EXPECT_FLOAT_EQ(t->sample(*pixels, float2{2.5f, 0.5f})[0], 200 / 255.0f);
}

// Span sampling (with its row-copy and interior fast paths) gives exactly
// the per-point samples, inside, across edges and at texel centres.
TEST_F(ResourcesTest, SpanSamplingEqualsPointSampling) {
  std::mt19937 rng(11);
  for (MTLPixelFormat f :
       {MTLPixelFormatR8Unorm, MTLPixelFormatR16Unorm, MTLPixelFormatR16Float,
        MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB, MTLPixelFormatRGBA16Float}) {
    // Steps of 1/32 are exact in float and steps of 1/37 are not, so texel-aligned spans are tried
    // with and without rounding error.
    for (size_t w : {37, 32}) {
      auto t = device->newTextureWithDescriptor(
          MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(f, w, 23, false));
      std::vector<uint8_t> px(w * 23 * t->bytesPerPixel());
      // Bytes below 60 keep the high byte of a half at 0x3B or less, under 0x3C00 = 1.0, so NaN
      // and infinity cannot arise. A NaN would fail the exact comparison even when both paths
      // agree.
      bool half = f == MTLPixelFormatRGBA16Float || f == MTLPixelFormatR16Float;
      for (auto& b : px) b = static_cast<uint8_t>(rng() % (half ? 60 : 256));  // no NaN halves
      t->replaceRegion(MTLRegionMake2D(0, 0, w, 23), 0, px.data(), w * t->bytesPerPixel());
      const float W = static_cast<float>(w);
      std::uniform_real_distribution<float> pos(-0.3f, 1.3f), step(-0.05f, 0.05f);
      // The choices turn on the trial number modulo 2, 3, 5 and 7. These share no factor, so all
      // combinations occur within 210 trials, and 300 covers them.
      for (int trial = 0; trial < 300; ++trial) {
        MTLSamplerDescriptor sd;
        sd.minFilter = sd.magFilter =
            trial % 2 ? MTLSamplerMinMagFilterLinear : MTLSamplerMinMagFilterNearest;
        sd.sAddressMode =
            trial % 3 == 0 ? MTLSamplerAddressModeRepeat : MTLSamplerAddressModeClampToEdge;
        sd.tAddressMode =
            trial % 5 == 0 ? MTLSamplerAddressModeClampToZero : MTLSamplerAddressModeClampToEdge;
        auto s = device->newSamplerStateWithDescriptor(sd);
        float2 c{pos(rng), pos(rng)}, dx{step(rng), step(rng) * (trial % 4 == 0 ? 0.0f : 1.0f)};
        if (trial % 7 == 0) {  // texel-aligned rows
          // Starts at the centre of texel (3, 5) and moves one texel per pixel along the row.
          c = float2{(3 + 0.5f) / W, (5 + 0.5f) / 23};
          dx = float2{1.0f / W, 0};
        }
        if (trial % 7 == 3) {  // along one row, one or two texels per pixel
          // Even trials use the nearest filter and step one texel; odd trials use the linear
          // filter and step two. The start stays random, so the row is generally off the texel
          // centres.
          dx = float2{static_cast<float>(1 + trial % 2) / W, 0};
        }
        // The texture has one level and its min and mag filters are equal, so the derivatives
        // cannot make the span differ from `sample`, which is not given them.
        float2 dy{0, 1.0f / 23};
        int n = 1 + static_cast<int>(rng() % 80);
        std::vector<float4> span(n);
        t->sampleSpan(*s, c, dx, dy, n, span.data());
        for (int k = 0; k < n; ++k) {
          // The position is the start plus k times the step. A span that kept adding `dx` would
          // gather a different rounding error and could fail the exact comparison.
          float4 want = t->sample(*s, c + dx * static_cast<float>(k));
          for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(span[k][ch], want[ch]) << trial << " " << k;
        }
      }
    }
  }
}

// The per-quad row lookup keeps its column test from row to row; over runs
// of rows with the same u, runs where u or the length changes, both zeros
// and positions off the texel centres, it answers as alignedTexelRow does.
TEST_F(ResourcesTest, AlignedRowsAnswerAsAlignedTexelRowDoes) {
  struct Case {
    MTLPixelFormat format;
    size_t width;
    bool mipmapped;
    MTLSamplerMinMagFilter filter;
    MTLSamplerMipFilter mip;
    bool normalized;
  };
  // The later cases mostly vary one property of the first: nearest filter, a mip chain with mip
  // filtering, texel coordinates, or a width that is not a power of two. No case says what the
  // answer should be; `alignedTexelRow` supplies it.
  const Case cases[] = {
      {MTLPixelFormatBGRA8Unorm, 32, false, MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNotMipmapped, true},
      {MTLPixelFormatR16Float, 64, false, MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNotMipmapped, true},
      {MTLPixelFormatBGRA8Unorm, 32, false, MTLSamplerMinMagFilterNearest, MTLSamplerMipFilterNotMipmapped, true},
      {MTLPixelFormatBGRA8Unorm, 32, true, MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterLinear, true},
      {MTLPixelFormatBGRA8Unorm, 32, false, MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNotMipmapped, false},
      {MTLPixelFormatBGRA8Unorm, 37, false, MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNotMipmapped, true},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.width << " " << int(c.filter) << " " << c.normalized);
    auto t = device->newTextureWithDescriptor(
        MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(c.format, c.width, 16, c.mipmapped));
    MTLSamplerDescriptor sd;
    sd.minFilter = sd.magFilter = c.filter;
    sd.mipFilter = c.mip;
    sd.normalizedCoordinates = c.normalized;
    auto s = device->newSamplerStateWithDescriptor(sd);
    // For texel coordinates the divisors become 1, so the same expressions below serve both
    // coordinate systems.
    const float W = c.normalized ? static_cast<float>(c.width) : 1.0f, H = c.normalized ? 16.0f : 1.0f;
    // One texel per pixel, two texels per pixel, and one texel with a slant of half a row.
    for (float2 dx : {float2{1 / W, 0}, float2{2 / W, 0}, float2{1 / W, 0.5f / H}}) {
      const float2 dy{0, 1 / H};
      // Built once per `dx` and kept across all runs, because the state it carries from call to
      // call is what is being tested. A new object for each row would have nothing stale to answer
      // from.
      MTLTexture::AlignedRows rows(*t, *s, dx, dy);
      for (int run = 0; run < 40; ++run) {
        // A run of rows of one to three spans (up to 20 at times), each with
        // its own u: a texel centre, off it, or a zero.
        const int spans = run % 10 == 9 ? 20 : 1 + run % 3;
        std::vector<float> us;
        for (int k = 0; k < spans; ++k) {
          // Columns run from -2 to width + 1, so some spans start outside on either side.
          const int column = static_cast<int>(rng() % (c.width + 4)) - 2;
          us.push_back((static_cast<float>(column) + (run % 5 == 4 && k == 0 ? 0.3f : 0.5f)) / W);
        }
        // Run 8 uses +0 and run 17 uses -0. The two compare equal but differ in bits, and both lie
        // on the texture edge rather than on a texel centre.
        if (run % 9 == 8) us[0] = run % 2 ? -0.0f : 0.0f;
        const int n = 1 + static_cast<int>(rng() % 40);
        for (int r = 0; r < 6; ++r) {
          // Lines run from -2 to 17 on a texture of 16 rows. The column can be fine while the row
          // is not, so the row must be judged on every call.
          const int line = static_cast<int>(rng() % 20) - 2;
          const float v = (static_cast<float>(line) + (r == 5 ? 0.25f : 0.5f)) / H;
          // Row 3 is one pixel longer and row 4 goes back, with u unchanged. At width 32, a span
          // from column 20 with 12 pixels ends on the last column, 31, while 13 pixels pass the
          // edge, so a column result kept for u alone would be wrong.
          const int len = r == 3 ? n + 1 : n;
          for (float u : us) {
            ASSERT_EQ(rows.row(float2{u, v}, len), t->alignedTexelRow(*s, float2{u, v}, dx, dy, len))
                << "run " << run << " row " << r << " u " << u << " v " << v << " n " << len;
          }
        }
      }
    }
  }
}

TEST_F(ResourcesTest, MipFiltersPickLevels) {
  auto t = device->newTextureWithDescriptor(
      MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatR8Unorm, 4, 4, true));
  // Each level is one flat value, 0, 100 or 200, so the sampled result tells which levels were
  // used, whatever the position.
  uint8_t levels[3][16] = {};
  std::fill_n(levels[0], 16, 0);
  std::fill_n(levels[1], 4, 100);
  std::fill_n(levels[2], 1, 200);
  for (size_t l = 0; l < 3; ++l) {
    // Sides are 4, 2 and 1; at one byte per texel the side is also the row stride.
    size_t side = 4 >> l;
    t->replaceRegion(MTLRegionMake2D(0, 0, side, side), l, levels[l], side);
  }
  MTLSamplerDescriptor sd;
  sd.minFilter = sd.magFilter = MTLSamplerMinMagFilterLinear;
  sd.mipFilter = MTLSamplerMipFilterLinear;
  // All three samplers come from one descriptor that is edited in between and are used only
  // afterwards, so each must keep the settings it was created with.
  auto trilinear = device->newSamplerStateWithDescriptor(sd);
  sd.mipFilter = MTLSamplerMipFilterNearest;
  auto nearestMip = device->newSamplerStateWithDescriptor(sd);
  sd.mipFilter = MTLSamplerMipFilterNotMipmapped;
  auto noMip = device->newSamplerStateWithDescriptor(sd);
  float2 c{0.5f, 0.5f};
  EXPECT_FLOAT_EQ(t->sample(*trilinear, c, 1.0f)[0], 100 / 255.0f);
  // Halfway between levels 1 and 2: (100 + 200) / 2 = 150.
  EXPECT_FLOAT_EQ(t->sample(*trilinear, c, 1.5f)[0], 150 / 255.0f);
  // 1.6 rounds to level 2, where truncation would give level 1 and 100.
  EXPECT_FLOAT_EQ(t->sample(*nearestMip, c, 1.6f)[0], 200 / 255.0f);
  // Without a mip filter the requested level 2 is ignored and the base level's 0 is returned.
  EXPECT_FLOAT_EQ(t->sample(*noMip, c, 2.0f)[0], 0.0f);
  // A span stepping two texels per pixel samples level 1.
  float4 out[2];
  t->sampleSpan(*trilinear, c, float2{0.5f, 0}, float2{0, 0.5f}, 2, out);
  EXPECT_FLOAT_EQ(out[0][0], 100 / 255.0f);
  // A step of 0.5 across 4 texels is 2 texels per pixel, and log2(2) = 1.
  EXPECT_FLOAT_EQ(t->lodForDerivatives(*trilinear, float2{0.5f, 0}, float2{0, 0.5f}), 1.0f);
}

TEST_F(ResourcesTest, SrgbTexturesDecodeOnRead) {
  auto t =
      device->newTextureWithDescriptor(MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
          MTLPixelFormatBGRA8Unorm_sRGB, 1, 1, false));
  uint8_t px[4] = {188, 188, 188, 255};
  t->replaceRegion(MTLRegionMake2D(0, 0, 1, 1), 0, px, 4);
  float4 c = t->read(0, 0);
  // Code 188 decodes to about 0.503, hence the tolerance.
  EXPECT_NEAR(c[0], 0.5f, 0.004f);
  // Alpha is linear even in sRGB formats, so 255 gives exactly 1.
  EXPECT_EQ(c[3], 1.0f);
  // The write must encode again; storing the linear value unencoded would leave about 128 instead
  // of 188.
  t->write(c, 0, 0);
  uint8_t back[4];
  t->getBytes(back, 4, MTLRegionMake2D(0, 0, 1, 1), 0);
  EXPECT_EQ(back[0], 188);
}

TEST_F(ResourcesTest, LibraryLookupsAndPipelineErrors) {
  EXPECT_EQ(library->newFunctionWithName("no_such_function"), nullptr);
  MTLError err;
  MTLFunctionConstantValues values;
  int32_t wrongType = 1;
  values.setConstantValue(&wrongType, MTLDataTypeInt, "invert");
  EXPECT_EQ(library->newFunctionWithName("t_const_fs", values, &err), nullptr);
  // The message must name the constant that was rejected.
  EXPECT_NE(err.description.find("invert"), std::string::npos);
  // Cleared so that the next description check cannot pass on text left from the previous error.
  err = {};
  EXPECT_EQ(device->newLibraryWithSource("kernel void f() {}", nullptr, &err), nullptr);
  EXPECT_FALSE(err.description.empty());
  // Fragment reads more varyings than the vertex function writes.
  MTLRegisterVertexFunction("t_bare_vs", 0, [](const MTLVertexIn&, MTLVertexOut&) {});
  MTLRenderPipelineDescriptor pd;
  pd.vertexFunction = library->newFunctionWithName("t_bare_vs");
  pd.fragmentFunction = library->newFunctionWithName("t_color_fs");
  pd.colorAttachments[0].pixelFormat = MTLPixelFormatR8Unorm;
  EXPECT_EQ(device->newRenderPipelineStateWithDescriptor(pd, &err), nullptr);
  // With the varyings mismatch out of the way, the sample count alone decides: 2 is refused, and 4
  // is accepted with all else equal.
  pd.vertexFunction = library->newFunctionWithName("t_vs");
  pd.rasterSampleCount = 2;
  EXPECT_EQ(device->newRenderPipelineStateWithDescriptor(pd, &err), nullptr);
  pd.rasterSampleCount = 4;
  EXPECT_NE(device->newRenderPipelineStateWithDescriptor(pd, &err), nullptr);
  EXPECT_EQ(device->newRenderPipelineStateWithTileDescriptor({}, 0, nullptr, &err), nullptr);
  // A vertex function cannot serve as a compute kernel.
  EXPECT_EQ(device->newComputePipelineStateWithFunction(pd.vertexFunction, &err), nullptr);
  auto names = library->functionNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "t_count"), names.end());
}

// The integer row operation stores exactly what the float pipeline stores
// for premultiplied "over" (float blend, then the format's rounding).
TEST(MetalSpanOps, PremultipliedOverMatchesFloatPipeline) {
  const MTLPixelCodec* codec = MTLPixelCodecFor(MTLPixelFormatBGRA8Unorm);
  std::vector<uint8_t> src, dst;
  for (int a = 0; a < 256; ++a) {
    // Colour stays at or below alpha, as premultiplied pixels require. Above alpha 64 it moves in
    // steps of 3 to limit the number of pixels.
    for (int c = 0; c <= a; c += (a > 64 ? 3 : 1)) {
      for (int d = 0; d < 256; d += 5) {
        src.insert(src.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c / 2), 0,
                               static_cast<uint8_t>(a)});
        dst.insert(dst.end(), {static_cast<uint8_t>(d), static_cast<uint8_t>(255 - d),
                               static_cast<uint8_t>(d / 3), static_cast<uint8_t>(d)});
      }
    }
  }
  // An invalid premultiplied source saturates like the float store.
  src.insert(src.end(), {255, 255, 255, 10});
  // Colour comes to 255 + 200 * 245 / 255, about 447, and must clamp to 255, where byte arithmetic
  // that wrapped would give a small number. Alpha comes to 10 + 192.2 and is stored as 202.
  dst.insert(dst.end(), {200, 200, 200, 200});
  int n = static_cast<int>(src.size() / 4);
  // The row operation blends in place, so `got` starts as a copy and `dst` stays untouched for the
  // reference loop.
  std::vector<uint8_t> got = dst, want(dst.size());
  mtl_premultiplied_over_bgra8(src.data(), got.data(), n);
  for (int i = 0; i < n; ++i) {
    float4 s = codec->load(&src[4 * i]), d = codec->load(&dst[4 * i]);
    codec->store(s + d * (1.0f - mtl_splat_alpha(s)), &want[4 * i]);
  }
  ASSERT_EQ(got, want);
}

}  // namespace

// The drawing helpers, checked on the pixels they leave behind.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "gpu/shaders/im_shader_util.h"
#include "platform/metal/MTLLibrary.h"
#include "platform/metal/metal_execution.h"
#include "tests/gpu/im/im_fixture.h"

namespace {

class ImDraw : public ImTest {
 protected:
  struct QuadTexDraw {
    gpu_format format;
    uint32_t tw, th;
    const float* scissor;  // {x, y, w, h}; none when w is 0
    float x, y, w, h, opacity;
  };
  // The bytes `src` drawn as a quad leaves over `ground`, by the span path
  // [0] and by the row path [1].
  std::array<std::vector<uint8_t>, 2> quadTexBothWays(gpu_texture src, const QuadTexDraw& q,
                                                      const std::vector<uint8_t>& ground) {
    std::array<std::vector<uint8_t>, 2> drawn;
    for (int rows = 0; rows < 2; ++rows) {
      MTLSetQuadFastPath(rows == 1);
      gpu_texture target = texture(q.format, q.tw, q.th);
      gpu_texture_set_bits(target, 0, 0, static_cast<uint32_t>(ground.size()), ground.data(), 0);
      render(target, gpu_load_load, [&](gpu_encoder enc) {
        if (q.scissor[2] > 0) gpu_render_set_scissor(enc, q.scissor[0], q.scissor[1], q.scissor[2], q.scissor[3]);
        im_draw_quad_tex(enc, src, false, q.x, q.y, q.w, q.h, q.opacity);
      });
      drawn[rows] = bytes(target);
      gpu_destroy_texture(target);
    }
    MTLSetQuadFastPath(true);
    return drawn;
  }
};

const std::vector<uint8_t> k_red = {0, 0, 255, 255};  // B, G, R, A
const std::vector<uint8_t> k_blue = {255, 0, 0, 255};

const uint8_t* pixel(const std::vector<uint8_t>& px, uint32_t w, uint32_t x, uint32_t y) {
  return &px[(size_t{y} * w + x) * 4];
}

// A varying down a column of pixels takes the bits the quad's own look-up
// gives at each of its rows: planes and reference points with every
// mantissa bit in use, columns and rows on both sides of them.
TEST(ColumnVarying, RowsTakeTheBitsOfTheQuadsVaryings) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> plane(-3.0f, 3.0f);
  std::uniform_real_distribution<double> ref(-700.0, 700.0);
  std::uniform_int_distribution<int> at(-900, 900);
  constexpr int kVaryings = 6;
  float planes[3 * kVaryings];
  for (int round = 0; round < 200; ++round) {
    for (float& p : planes) p = plane(rng) * (round % 3 == 0 ? 1000.0f : 1.0f);
    MTLFragmentQuad q;
    q.planes = planes;
    q.varyingCount = kVaryings;
    q.refX = ref(rng);
    q.refY = ref(rng);
    for (int v = 0; v < kVaryings; ++v) {
      const int x = at(rng);
      const MTLFragmentQuad::Column column = q.columnAt(v, x);
      for (int k = 0; k < 20; ++k) {
        const int y = at(rng);
        const float want = q.varyingAt(v, x, y), got = column.at(y);
        ASSERT_EQ(0, std::memcmp(&want, &got, sizeof want)) << "round " << round << " v " << v << " x " << x
                                                             << " y " << y << ": " << want << " " << got;
      }
    }
  }
}

TEST_F(ImDraw, QuadSolidChangesExactlyItsRectangle) {
  gpu_texture target = texture(gpu_format_rgba8unorm, 64, 64);
  render(target, gpu_load_clear, [](gpu_encoder enc) {
    im_draw_quad_solid(enc, gpu_blend_none, 10, 10, 20, 20, 0, 1, 0, 1);
  });
  std::vector<uint8_t> px = bytes(target);
  int wrong = 0;
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
      const uint8_t* p = pixel(px, 64, x, y);
      uint8_t g = inside ? 255 : 0;
      wrong += !(p[0] == 0 && p[1] == g && p[2] == 0 && p[3] == g);
    }
  }
  EXPECT_EQ(wrong, 0);
  gpu_destroy_texture(target);
}

// With blending off the colour is stored as it is; over a clear target
// premultiplied blending leaves the colour itself. Both give the same bytes,
// in either format.
TEST_F(ImDraw, QuadSolidStoresTheBytesOfItsColourAsBlendingWould) {
  const float colours[][4] = {{1, 1, 1, 1},           {0.5f, 0.25f, 0.75f, 1},
                              {0.5f / 255, 127.5f / 255, 254.5f / 255, 0.5f},
                              {1 / 3.0f, 2 / 3.0f, 0.999f, 0.001f},
                              {0.2f, 0.1f, 0.05f, 0.3f}, {0, 0, 0, 0}};
  for (gpu_format format : {gpu_format_rgba8unorm, gpu_format_rgba8unorm_srgb}) {
    for (const auto& c : colours) {
      std::vector<uint8_t> drawn[2];
      for (int blended = 0; blended < 2; ++blended) {
        gpu_texture target = texture(format, 40, 6);
        render(target, gpu_load_clear, [&](gpu_encoder enc) {
          im_draw_quad_solid(enc, blended ? gpu_blend_premul : gpu_blend_none, 3, 1, 37, 4, c[0], c[1], c[2],
                             c[3]);
        });
        drawn[blended] = bytes(target);
        gpu_destroy_texture(target);
      }
      EXPECT_EQ(drawn[0], drawn[1]) << "format " << format << ", colour " << c[0] << " " << c[1] << " " << c[2]
                                    << " " << c[3];
    }
  }
}

TEST_F(ImDraw, CopyTextureOfEqualTexturesGivesIdenticalBytes) {
  gpu_texture src = texture(gpu_format_rgba8unorm, 16, 8);
  std::vector<uint8_t> pattern(16 * 8 * 4);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 37);
  gpu_texture_set_bits(src, 0, 0, static_cast<uint32_t>(pattern.size()), pattern.data(), 0);
  gpu_texture dst = texture(gpu_format_rgba8unorm, 16, 8);
  with_cmdbuf([&](gpu_cmdbuf cmds) { im_copy_texture(cmds, src, dst); });
  EXPECT_EQ(bytes(dst), pattern);
  gpu_destroy_texture(src);
  gpu_destroy_texture(dst);
}

// Parts copied onto a texture without a handle (a drawable's) hold the
// bytes a draw of each part's rectangle gives them, and nothing else
// changes: parts apart, overlapping, tall enough to be copied in bands of
// rows, past the far edges, empty. Of another size or format nothing is
// recorded.
TEST_F(ImDraw, PartsCopiedOntoADrawableAreTheBytesOfTheirDraws) {
  constexpr uint32_t kW = 70, kH = 90;
  std::mt19937 rng(23);
  std::vector<uint8_t> texels(size_t{kW} * kH * 4), ground(texels.size());
  for (uint8_t& b : texels) b = static_cast<uint8_t>(rng());
  for (uint8_t& b : ground) b = static_cast<uint8_t>(rng());
  gpu_texture src = texture(gpu_format_rgba8unorm, kW, kH);
  gpu_texture_set_bits(src, 0, 0, static_cast<uint32_t>(texels.size()), texels.data(), 0);
  auto drawable = [&](MTLPixelFormat format, uint32_t w, uint32_t h) {
    MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, w, h, false);
    d.usage = MTLTextureUsageRenderTarget;
    std::shared_ptr<MTLTexture> t = s_gpu.device->newTextureWithDescriptor(d);
    std::vector<uint8_t> g(size_t{w} * h * 4);
    std::copy_n(ground.begin(), std::min(g.size(), ground.size()), g.begin());
    t->replaceRegion(MTLRegionMake2D(0, 0, w, h), 0, g.data(), w * 4);
    return t;
  };
  auto shown = [](const MTLTexture& t) {
    std::vector<uint8_t> out(t.width() * t.height() * 4);
    t.getBytes(out.data(), t.width() * 4, MTLRegionMake2D(0, 0, t.width(), t.height()), 0);
    return out;
  };
  const std::vector<CGRect> cases[] = {
      {CGRectMake(0, 0, kW, kH)},
      {CGRectMake(3, 5, 20, 11), CGRectMake(40, 60, 9, 20)},
      {CGRectMake(10, 2, 30, 75), CGRectMake(25, 30, 30, 40)},
      {CGRectMake(kW - 7, kH - 66, 7, 66), CGRectMake(60, 80, 30, 50), CGRectMake(12, 12, 0, 5)},
  };
  for (const std::vector<CGRect>& parts : cases) {
    SCOPED_TRACE(testing::Message() << parts.size() << " parts, the first " << parts[0].size.width << " x "
                                    << parts[0].size.height);
    const std::shared_ptr<MTLTexture> copied = drawable(MTLPixelFormatBGRA8Unorm, kW, kH);
    const std::shared_ptr<MTLTexture> drawn = drawable(MTLPixelFormatBGRA8Unorm, kW, kH);
    with_cmdbuf([&](gpu_cmdbuf cmds) {
      EXPECT_TRUE(im_copy_texture_parts_onto(cmds, "copy", src, copied, parts));
      for (const CGRect& p : parts) {
        const float rect[4] = {float(p.origin.x), float(p.origin.y), float(p.size.width), float(p.size.height)};
        im_draw_texture_onto(cmds, "draw", src, drawn, gpu_format_rgba8unorm, false, rect);
      }
    });
    EXPECT_TRUE(shown(*copied) == shown(*drawn));
  }
  const std::vector<CGRect> whole = {CGRectMake(0, 0, kW, kH)};
  const std::shared_ptr<MTLTexture> others[] = {drawable(MTLPixelFormatBGRA8Unorm_sRGB, kW, kH),
                                                drawable(MTLPixelFormatBGRA8Unorm, kW, kH - 1)};
  for (const std::shared_ptr<MTLTexture>& other : others) {
    const std::vector<uint8_t> before = shown(*other);
    with_cmdbuf([&](gpu_cmdbuf cmds) { EXPECT_FALSE(im_copy_texture_parts_onto(cmds, "copy", src, other, whole)); });
    EXPECT_TRUE(shown(*other) == before);
  }
  gpu_destroy_texture(src);
}

// A texture drawn one texel per pixel at full opacity lands byte for byte,
// wherever the quad sits in the target.
TEST_F(ImDraw, QuadTexAtFullOpacityPlacesEveryByteOfTheTexture) {
  gpu_texture src = texture(gpu_format_rgba8unorm, 32, 8);
  std::vector<uint8_t> pattern(32 * 8 * 4);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 53 + 7);
  gpu_texture_set_bits(src, 0, 0, static_cast<uint32_t>(pattern.size()), pattern.data(), 0);
  gpu_texture target = texture(gpu_format_rgba8unorm, 64, 16);
  render(target, gpu_load_clear, [&](gpu_encoder enc) { im_draw_quad_tex(enc, src, false, 8, 3, 32, 8, 1); });
  std::vector<uint8_t> px = bytes(target);
  int wrong = 0;
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      const bool inside = x >= 8 && x < 40 && y >= 3 && y < 11;
      const uint8_t zero[4] = {0, 0, 0, 0};
      const uint8_t* want = inside ? pixel(pattern, 32, x - 8, y - 3) : zero;
      wrong += std::memcmp(pixel(px, 64, x, y), want, 4) != 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  gpu_destroy_texture(src);
  gpu_destroy_texture(target);
}

// A textured quad without blending drawn a row at a time leaves the bytes
// of the span-by-span path: texel for pixel (copied at full opacity,
// scaled below it), off the texel grid, scaled, cut by the target's edge,
// from a texture of another format, onto 8-bit and sRGB targets; rows of
// several spans, cut by a scissor, half a pixel off the rows' centres, of
// a width that is not a power of two, and wider than 2048 pixels.
TEST_F(ImDraw, QuadTexRowsEqualTheSpanPath) {
  std::mt19937 rng(11);
  struct Case {
    gpu_format source, target;
    float x, y, w, h, opacity;
    uint32_t sw = 32, sh = 16, tw = 48, th = 24;
    float scissor[4] = {0, 0, 0, 0};  // none when empty
  } cases[] = {
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 3, 2, 32, 16, 1},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 3, 2, 32, 16, 0.6f},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 2.5f, 4.25f, 32, 16, 1},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 1, 1, 45, 19, 1},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 30, 12, 32, 16, 1},
      {gpu_format_rgba8unorm_srgb, gpu_format_rgba8unorm_srgb, 5, 3, 32, 16, 1},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm_srgb, 5, 3, 32, 16, 1},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 0, 2, 512, 8, 1, 512, 8, 600, 12},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 0, 2, 512, 8, 1, 512, 8, 600, 12, {100, 3, 300, 5}},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 0, 2.5f, 512, 8, 1, 512, 8, 600, 12},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 7, 2, 300, 8, 1, 300, 8, 600, 12},
      {gpu_format_rgba8unorm_srgb, gpu_format_rgba8unorm_srgb, 0, 1, 512, 8, 1, 512, 8, 600, 12, {3, 0, 500, 9}},
      {gpu_format_rgba8unorm, gpu_format_rgba8unorm, 2, 1, 4096, 2, 1, 4096, 2, 4100, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y << " size " << c.w << " x " << c.h
                                    << " opacity " << c.opacity << " formats " << c.source << " " << c.target
                                    << " scissor width " << c.scissor[2]);
    std::vector<uint8_t> texels(size_t{c.sw} * c.sh * 4), ground(size_t{c.tw} * c.th * 4);
    for (uint8_t& b : texels) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : ground) b = static_cast<uint8_t>(rng());
    gpu_texture src = texture(c.source, c.sw, c.sh);
    gpu_texture_set_bits(src, 0, 0, static_cast<uint32_t>(texels.size()), texels.data(), 0);
    const auto drawn = quadTexBothWays(src, {c.target, c.tw, c.th, c.scissor, c.x, c.y, c.w, c.h, c.opacity}, ground);
    EXPECT_NE(drawn[0], ground);
    EXPECT_TRUE(drawn[1] == drawn[0]);
    gpu_destroy_texture(src);
  }
}

// A texture copied one texel per pixel over many rows leaves the bytes of
// the span path, which looks each row's texels up on its own: heights that
// are not powers of two (the rows' v then rounds), the quad a fraction of a
// pixel off the texel rows (near a quarter, a half and three quarters),
// above and below the target's edges, cut by a scissor, one and two rows
// tall, and stretched (filtered, not copied).
TEST_F(ImDraw, QuadTexCopiesOfTallTexturesEqualTheSpanPath) {
  std::mt19937 rng(23);
  struct Case {
    uint32_t sh, th;
    float y, h;
    float scissor[4] = {0, 0, 0, 0};  // none when empty
  } cases[] = {
      {1536, 1536, 0, 1536},  {37, 48, 0, 37},     {37, 48, 0.25f, 37}, {37, 48, 0.26f, 37},
      {37, 48, 0.49f, 37},    {37, 48, 0.5f, 37},  {37, 48, 0.51f, 37}, {37, 48, 0.74f, 37},
      {37, 48, 0.75f, 37},    {37, 48, 2.76f, 37}, {100, 48, -20, 100}, {100, 48, -20.5f, 100},
      {1000, 700, 0.5f, 1000}, {37, 48, 3, 37, {0, 7, 16, 20}}, {2, 8, 1, 2}, {1, 8, 1, 1},
      {37, 48, 1, 44},        {1536, 1536, 0.5f, 1536}, {37, 48, -0.5f, 37}, {700, 600, -40.5f, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.sh << " at " << c.y << " drawn " << c.h << " target "
                                    << c.th << " scissor height " << c.scissor[3]);
    constexpr uint32_t w = 16, tw = 24;
    std::vector<uint8_t> texels(size_t{w} * c.sh * 4), ground(size_t{tw} * c.th * 4);
    for (uint8_t& b : texels) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : ground) b = static_cast<uint8_t>(rng());
    gpu_texture src = texture(gpu_format_rgba8unorm, w, c.sh);
    gpu_texture_set_bits(src, 0, 0, static_cast<uint32_t>(texels.size()), texels.data(), 0);
    const auto drawn = quadTexBothWays(src, {gpu_format_rgba8unorm, tw, c.th, c.scissor, 3, c.y, w, c.h, 1}, ground);
    EXPECT_NE(drawn[0], ground);
    EXPECT_TRUE(drawn[1] == drawn[0]);
    gpu_destroy_texture(src);
  }
}

TEST_F(ImDraw, CopyTextureScalesAndKeepsTheCornerColours) {
  const uint8_t checker[16] = {0, 0, 255, 255, 0, 255, 0, 255,     // red, green
                               255, 0, 0, 255, 255, 255, 255, 255};  // blue, white
  gpu_texture src = texture(gpu_format_rgba8unorm, 2, 2);
  gpu_texture_set_bits(src, 0, 0, 16, checker, 0);
  gpu_texture dst = filled(gpu_format_rgba8unorm, 8, 8, {9, 9, 9, 9});
  with_cmdbuf([&](gpu_cmdbuf cmds) { im_copy_texture(cmds, src, dst); });
  std::vector<uint8_t> px = bytes(dst);
  EXPECT_EQ(std::memcmp(pixel(px, 8, 0, 0), checker + 0, 4), 0);
  EXPECT_EQ(std::memcmp(pixel(px, 8, 7, 0), checker + 4, 4), 0);
  EXPECT_EQ(std::memcmp(pixel(px, 8, 0, 7), checker + 8, 4), 0);
  EXPECT_EQ(std::memcmp(pixel(px, 8, 7, 7), checker + 12, 4), 0);
  gpu_destroy_texture(src);
  gpu_destroy_texture(dst);
}

TEST_F(ImDraw, LerpTowardNothingHalvesPremultipliedRedUnlessAlphaIsLocked) {
  for (bool lock : {false, true}) {
    SCOPED_TRACE(lock ? "alpha lock" : "no lock");
    gpu_texture target = filled(gpu_format_rgba8unorm, 8, 8, k_red);
    render(target, gpu_load_load, [&](gpu_encoder enc) {
      im_tex_lerp_to(enc, gpu_texture{0}, gpu_texture{0}, gpu_texture{0}, lock, 0, 0, 8, 8, 0.5f);
    });
    std::vector<uint8_t> px = bytes(target);
    const uint8_t* p = pixel(px, 8, 3, 3);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_NEAR(p[3], lock ? 255 : 128, 1);
    gpu_destroy_texture(target);
  }
}

TEST_F(ImDraw, LerpTowardATextureUnderAMask) {
  gpu_texture target = filled(gpu_format_rgba8unorm, 8, 8, k_red);
  gpu_texture blue = filled(gpu_format_rgba8unorm, 8, 8, k_blue);
  gpu_texture mask = texture(gpu_format_r8unorm, 8, 8);
  std::vector<uint8_t> m(64, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) m[y * 8 + x] = 255;  // left half
  gpu_texture_set_bits(mask, 0, 0, 64, m.data(), 0);
  render(target, gpu_load_load, [&](gpu_encoder enc) {
    im_tex_lerp_to(enc, blue, mask, gpu_texture{0}, false, 0, 0, 8, 8, 1.0f);
  });
  std::vector<uint8_t> px = bytes(target);
  EXPECT_EQ(std::vector<uint8_t>(pixel(px, 8, 1, 5), pixel(px, 8, 1, 5) + 4), k_blue);
  EXPECT_EQ(std::vector<uint8_t>(pixel(px, 8, 6, 5), pixel(px, 8, 6, 5) + 4), k_red);
  EXPECT_DEATH(render(target, gpu_load_load, [&](gpu_encoder enc) {
                 im_tex_lerp_to(enc, mask, gpu_texture{0}, gpu_texture{0}, false, 0, 0, 8, 8, 1);
               }),
               assertion("sd.format == gpu_format_rgba8unorm || sd.format == gpu_format_rgba16f"));
  for (gpu_texture t : {target, blue, mask}) gpu_destroy_texture(t);
}

TEST_F(ImDraw, MaskLerpMovesTowardTheOtherTextureWhereTheMaskIsSet) {
  gpu_texture a = filled(gpu_format_rgba8unorm, 8, 8, k_red);
  gpu_texture b = filled(gpu_format_rgba8unorm, 8, 8, k_blue);
  gpu_texture mask = texture(gpu_format_r8unorm, 8, 8);
  std::vector<uint8_t> m(64, 0);
  for (int x = 0; x < 8; ++x) m[2 * 8 + x] = 255;  // row 2
  gpu_texture_set_bits(mask, 0, 0, 64, m.data(), 0);
  with_cmdbuf([&](gpu_cmdbuf cmds) { im_tex_mask_lerp(cmds, a, b, mask); });
  std::vector<uint8_t> px = bytes(a);
  EXPECT_EQ(std::vector<uint8_t>(pixel(px, 8, 5, 2), pixel(px, 8, 5, 2) + 4), k_blue);
  EXPECT_EQ(std::vector<uint8_t>(pixel(px, 8, 5, 3), pixel(px, 8, 5, 3) + 4), k_red);
  EXPECT_DEATH(with_cmdbuf([&](gpu_cmdbuf cmds) { im_tex_mask_lerp(cmds, a, b, gpu_texture{0}); }),
               assertion("a.id && b.id && mask.id"));
  for (gpu_texture t : {a, b, mask}) gpu_destroy_texture(t);
}

TEST_F(ImDraw, CheckerUsesTheTwoGreys) {
  gpu_texture target = texture(gpu_format_rgba8unorm, 32, 32);
  render(target, gpu_load_clear, [](gpu_encoder enc) { im_draw_checker(enc, 0, 0, 32, 32); });
  std::vector<uint8_t> px = bytes(target);
  uint8_t a = pixel(px, 32, 1, 1)[0], b = pixel(px, 32, 9, 1)[0];
  EXPECT_NE(a, b);
  EXPECT_EQ(std::min(a, b), 230);
  EXPECT_EQ(std::max(a, b), 255);
  EXPECT_EQ(pixel(px, 32, 9, 9)[0], a) << "squares alternate";
  gpu_destroy_texture(target);
}

TEST_F(ImDraw, BlurKeepsAUniformTextureUniform) {
  gpu_texture src = texture(gpu_format_rgba16f, 16, 16);
  uint16_t half = mtl_float_to_half(0.5f);
  std::vector<uint16_t> px(16 * 16 * 4, half);
  gpu_texture_set_bits(src, 0, 0, 16 * 16 * 8, px.data(), 0);
  gpu_texture dst = texture(gpu_format_rgba16f, 16, 16);
  for (bool eight : {false, true}) {
    with_cmdbuf([&](gpu_cmdbuf cmds) { im_draw_blur(cmds, src, dst, eight, 2 / 16.0f, 0); });
    for (uint32_t x : {0u, 7u, 15u}) EXPECT_NEAR(halfs(dst, x, 3)[0], 0.5f, 1e-3f) << x;
  }
  gpu_destroy_texture(src);
  gpu_destroy_texture(dst);
}

// Every blur tap is a linear sample of the source along the step: 5 taps
// weighted 1 4 6 4 1, or 8 equal taps; checked against the texture's own
// sampling, for a source of the target's size and for a smaller one.
TEST_F(ImDraw, BlurTapsAreLinearSamplesAlongTheStep) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  MTLSamplerDescriptor sd;
  sd.minFilter = sd.magFilter = MTLSamplerMinMagFilterLinear;
  MTLSamplerState linear(sd);
  const uint32_t w = 16, h = 12;
  gpu_texture dst = texture(gpu_format_rgba16f, w, h);
  for (uint32_t sw : {16u, 8u}) {
    uint32_t sh = sw == 16 ? 12 : 8;
    gpu_texture src = texture(gpu_format_rgba16f, sw, sh);
    std::vector<uint16_t> px(size_t{sw} * sh * 4);
    for (uint16_t& v : px) v = mtl_float_to_half(unit(rng));
    gpu_texture_set_bits(src, 0, 0, static_cast<uint32_t>(px.size() * 2), px.data(), 0);
    const MTLTexture& native = *gpu_texture_get_native(src);
    for (bool eight : {false, true}) {
      for (float2 step : {float2{1.0f / w, 0}, float2{0, 2.0f / h}, float2{0.3f / w, 0.7f / h}}) {
        SCOPED_TRACE(testing::Message() << sw << " taps " << (eight ? 8 : 5) << " step "
                                        << step[0] << "," << step[1]);
        with_cmdbuf([&](gpu_cmdbuf c) { im_draw_blur(c, src, dst, eight, step[0], step[1]); });
        float worst = 0;
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            float2 uv{(x + 0.5f) / w, (y + 0.5f) / h};
            float4 want{0, 0, 0, 0};
            int taps = eight ? 8 : 5;
            const float five[5] = {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f};
            for (int t = 0; t < taps; ++t) {
              float off = t - (taps - 1) * 0.5f;
              want += native.sample(linear, uv + step * off) * (eight ? 1.0f / 8 : five[t]);
            }
            std::vector<float> got = halfs(dst, x, y);
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(got[c] - want[c]));
          }
        }
        EXPECT_LT(worst, 2e-3f);
      }
    }
    gpu_destroy_texture(src);
  }
  gpu_destroy_texture(dst);
}

// Fills an 8 x 8 colour texture with distinct opaque pixels; gives its bytes.
std::vector<uint8_t> fill_distinct(gpu_texture src) {
  std::vector<uint8_t> pattern(8 * 8 * 4);
  for (size_t i = 0; i < pattern.size(); i += 4) {
    pattern[i] = static_cast<uint8_t>(i);
    pattern[i + 1] = static_cast<uint8_t>(255 - i / 2);
    pattern[i + 2] = 40;
    pattern[i + 3] = 255;
  }
  gpu_texture_set_bits(src, 0, 0, static_cast<uint32_t>(pattern.size()), pattern.data(), 0);
  return pattern;
}

TEST_F(ImDraw, XformWithIdentityMatricesDrawsTheTextureInPlace) {
  gpu_texture src = texture(gpu_format_rgba8unorm, 8, 8);
  const std::vector<uint8_t> pattern = fill_distinct(src);
  // Unit quad to the whole target (y down), and to texture coordinates.
  const float matrices[32] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1,
                              1, 0, 0, 0, 0, 1,  0, 0, 0, 0, 1, 0, 0,  0, 0, 1};
  for (gpu_filter filter : {gpu_filter_nearest, gpu_filter_linear, gpu_filter_bicubic}) {
    SCOPED_TRACE(filter);
    gpu_texture target = texture(gpu_format_rgba8unorm, 8, 8);
    render(target, gpu_load_clear, [&](gpu_encoder enc) {
      im_draw_xform(enc, src, 0, matrices, false, filter, 1.0f);
    });
    EXPECT_EQ(bytes(target), pattern);
    gpu_destroy_texture(target);
  }
  gpu_texture wide = texture(gpu_format_rgba16f, 8, 8);
  EXPECT_DEATH(render(wide, gpu_load_clear,
                      [&](gpu_encoder enc) {
                        im_draw_xform(enc, src, 0, matrices, false, gpu_filter_linear, 1);
                      }),
               assertion("td.format == gpu_format_rgba8unorm"));
  gpu_destroy_texture(wide);
  gpu_destroy_texture(src);
}

TEST_F(ImDraw, XformDividesTextureCoordinatesByTheirW) {
  gpu_texture src = texture(gpu_format_rgba8unorm, 8, 8);
  const std::vector<uint8_t> pattern = fill_distinct(src);
  // Texture coordinates (u, v, w) of unit quad point (a, b): w = 2 at every
  // corner halves them, so the texture's top-left quarter fills the target;
  // w = 1 + a changes across the quad, and each pixel's coordinates are
  // divided by its own w.
  const struct {
    const char* name;
    float w0, wa;  // w = w0 + wa * a
  } cases[] = {{"w 2", 2, 0}, {"w 1 + a", 1, 1}};
  for (const auto& c : cases) {
    const float matrices[32] = {2, 0, 0, 0,  0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1,
                                1, 0, 0, c.wa, 0, 1,  0, 0, 0, 0, 1, 0, 0,  0, 0, c.w0};
    std::vector<uint8_t> expected(pattern.size());
    std::vector<bool> sure(64, true);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const double a = (x + 0.5) / 8, b = (y + 0.5) / 8, w = c.w0 + c.wa * a;
        const double tu = 8 * a / w, tv = 8 * b / w;
        // Coordinates on a texel edge may round either way.
        for (double t : {tu, tv}) sure[y * 8 + x] = sure[y * 8 + x] && std::fabs(t - std::round(t)) > 1e-3;
        std::memcpy(&expected[(y * 8 + x) * 4], &pattern[(int(tv) * 8 + int(tu)) * 4], 4);
      }
    for (bool tile : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (tile ? ", tiled" : ""));
      gpu_texture target = texture(gpu_format_rgba8unorm, 8, 8);
      render(target, gpu_load_clear, [&](gpu_encoder enc) {
        im_draw_xform(enc, src, 0, matrices, tile, gpu_filter_nearest, 1.0f);
      });
      const std::vector<uint8_t> got = bytes(target);
      int wrong = 0;
      for (int i = 0; i < 64; ++i)
        if (sure[i] && std::memcmp(&got[i * 4], &expected[i * 4], 4) != 0) ++wrong;
      EXPECT_EQ(wrong, 0);
      gpu_destroy_texture(target);
    }
  }
  gpu_destroy_texture(src);
}

// Dab transforms map tile row 0 to clip y = -1; the dab must still land on
// the memory rows of its canvas rows.
TEST_F(ImDraw, DabsLandOnTheirCanvasRows) {
  gpu_texture tile = texture(gpu_format_r16f, 64, 64);
  gpu_texture nib = filled(gpu_format_r8unorm, 8, 8, {255});
  const float quad[12] = {10, 5, 1, 20, 5, 1, 20, 15, 1, 10, 15, 1};
  gpu_buffer vb = buffer(quad, sizeof quad);
  const float uniforms[14] = {0, 0, 64, 64, 2 / 64.0f, 0, 0, 2 / 64.0f, -1, -1, 1, 1, 1, 1};
  render(tile, gpu_load_clear,
         [&](gpu_encoder enc) { im_draw_dabs(enc, nib, vb, 0, uniforms, 1); });
  EXPECT_NEAR(halfs(tile, 15, 10)[0], 1.0f, 1e-3f);
  EXPECT_NEAR(halfs(tile, 10, 5)[0], 1.0f, 1e-3f);
  EXPECT_EQ(halfs(tile, 15, 53)[0], 0.0f) << "not mirrored to the bottom rows";
  EXPECT_EQ(halfs(tile, 15, 15)[0], 0.0f);
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(nib);
  gpu_destroy_texture(tile);
}

// The dab's source alone (nib coverage times opacity times the colour),
// for a pipeline that blends it with the fixed-function premultiplied
// "over": the blend dabs were drawn with before they blended themselves.
void dab_source_fs(MTLFragmentSpan& s) {
  float4* nib = im_shader::scratch_row(0, s.count);
  im_shader::sample_span(s, *s.args->texture(0), im_shader::linear_clamp_sampler(), 0, nib);
  const float4 color = s.varying4(3, 0);
  for (int k = 0; k < s.count; ++k) s.color[k] = color * (nib[k][0] * s.varying(2, k));
}

// Overlapping dabs, upright and turned, of several opacities, sampling a
// soft nib (inked only in its middle) up and down in scale, over a varied
// tile: the dab's own "over" (whole quads, skipping what samples no ink,
// and span by span) stores the bytes of the fixed-function blend.
TEST_F(ImDraw, DabsBlendThemselvesToTheBytesOfTheFixedFunctionOver) {
  MTLRegisterFragmentFunction("test_dab_source_fs", 7, dab_source_fs, false);
  gpu_texture_desc nd;
  nd.dims_x = nd.dims_y = 32;
  nd.format = gpu_format_r8unorm;
  nd.mips = 0;
  gpu_texture nib = gpu_create_texture(&nd);
  std::vector<uint8_t> soft(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      soft[size_t(y) * 32 + size_t(x)] = uint8_t(std::max(0.0, 255 - 30 * std::hypot(x - 14.5, y - 16.5)));
  const float inked[4] = {7, 9, 23, 25};  // exactly where the nib is not zero
  gpu_texture_set_bits(nib, 0, 0, uint32_t(soft.size()), soft.data(), 0);
  with_cmdbuf([&](gpu_cmdbuf cmds) {
    gpu_encoder blit = gpu_blit_begin(cmds);
    gpu_blit_generate_mips(blit, nib);
    gpu_blit_end(blit);
    gpu_destroy_encoder(blit);
  });
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<float> quads;
  for (int i = 0; i < 60; ++i) {
    const float cx = 8 + 112 * u(rng), cy = 8 + 112 * u(rng), r = 1.5f + 20 * u(rng) * u(rng);
    const float t = i % 3 ? 0.0f : 6.28f * u(rng), a = r * std::cos(t), b = r * std::sin(t), o = 0.05f + u(rng);
    const float q[12] = {cx - a + b, cy - b - a, o, cx + a + b, cy + b - a, o,
                         cx + a - b, cy + b + a, o, cx - a - b, cy - b + a, o};
    quads.insert(quads.end(), q, q + 12);
  }
  gpu_buffer vb = buffer(quads.data(), quads.size() * 4);
  const float uniforms[14] = {0, 0, 128, 128, 2 / 128.0f, 0, 0, 2 / 128.0f, -1, -1, 1, 1, 1, 1};
  std::vector<uint8_t> ground(128 * 128 * 2);
  for (size_t i = 0; i < ground.size(); i += 2) {
    const uint16_t h = uint16_t(0x3000 + (i * 131) % 0x0c00);  // halves of 0.125 up to about 0.9
    std::memcpy(&ground[i], &h, 2);
  }
  auto draw = [&](gpu_pipeline reference) {
    gpu_texture tile = texture(gpu_format_r16f, 128, 128);
    gpu_texture_set_bits(tile, 0, 0, uint32_t(ground.size()), ground.data(), 0);
    render(tile, gpu_load_load, [&](gpu_encoder enc) {
      if (!reference.id) return im_draw_dabs(enc, nib, vb, 0, uniforms, 60, inked);
      gpu_render_set_pipeline(enc, reference);
      gpu_render_set_bytes(enc, gpu_stage_vertex, 0, 56, uniforms);
      gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, 0);
      gpu_render_set_texture(enc, gpu_stage_fragment, 0, nib);
      gpu_render_draw_indexed(enc, gpu_prim_triangle, im_quad_index_buffer(), 0, 6, 60);
    });
    std::vector<uint8_t> out = bytes(tile);
    gpu_destroy_texture(tile);
    return out;
  };
  gpu_shader_desc vd, fd;
  vd.name = "dab_draw_vs";
  fd.name = "test_dab_source_fs";
  gpu_pipeline_desc pd;
  pd.blend = gpu_blend_premul;
  pd.color_format = gpu_format_r16f;
  pd.shader_vertex = gpu_create_shader(&vd);
  pd.shader_fragment = gpu_create_shader(&fd);
  gpu_pipeline fixed = gpu_create_pipeline(&pd);
  const std::vector<uint8_t> expected = draw(fixed);
  EXPECT_EQ(draw(gpu_pipeline{0}), expected);
  MTLSetQuadFastPath(false);
  EXPECT_EQ(draw(gpu_pipeline{0}), expected);
  MTLSetQuadFastPath(true);
  gpu_destroy_pipeline(fixed);
  gpu_destroy_shader(pd.shader_vertex);
  gpu_destroy_shader(pd.shader_fragment);
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(nib);
}

TEST_F(ImDraw, MixLoadBringsTheCanvasColourIn) {
  gpu_texture layer = filled(gpu_format_rgba8unorm, 8, 8, k_red);
  gpu_texture mix = texture(gpu_format_rgba16f, 8, 8);
  render(mix, gpu_load_clear, [&](gpu_encoder enc) {
    im_draw_mix_load(enc, layer, gpu_texture{0}, false, 0, 0, 1, 0.0f, 1.0f, 0.0f, 0, 0, 8, 8);
  });
  std::vector<float> c = halfs(mix, 4, 4);
  EXPECT_NEAR(c[0], 1.0f, 1e-3f);
  EXPECT_NEAR(c[2], 0.0f, 1e-3f);
  EXPECT_NEAR(c[3], 1.0f, 1e-3f);
  gpu_destroy_texture(layer);
  gpu_destroy_texture(mix);
}

TEST_F(ImDraw, SmudgeCarriesColourUnderTheDab) {
  gpu_texture tile = filled(gpu_format_rgba16f, 16, 16, std::vector<uint8_t>(8, 0));
  gpu_texture carry = filled(gpu_format_rgba8unorm, 4, 4, k_blue);
  gpu_texture dab = filled(gpu_format_r8unorm, 4, 4, {255});
  // Canvas pixels to the clip space of a 16-pixel tile at the origin.
  const float params[32] = {2 / 16.0f, 0, 0, 0, 0, -2 / 16.0f, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1,
                            1,         0, 0, 0, 0, 1,          0, 0, 0, 0, 1, 0, 0,  0, 0, 1};
  const float verts[24] = {0, 0, 0, 0, 0, 0, 8, 0, 1, 0, 1, 0, 8, 8, 1, 1, 1, 1, 0, 8, 0, 1, 0, 1};
  gpu_buffer vb = buffer(verts, sizeof verts);
  render(tile, gpu_load_load, [&](gpu_encoder enc) {
    im_draw_smudge(enc, 0, carry, dab, gpu_texture{0}, params, vb, 0, 1.0f, 1);
  });
  std::vector<float> in = halfs(tile, 3, 3), out = halfs(tile, 12, 12);
  EXPECT_NEAR(in[2], 1.0f, 1e-3f);
  EXPECT_NEAR(in[3], 1.0f, 1e-3f);
  EXPECT_EQ(out[3], 0.0f);
  gpu_destroy_buffer(vb);
  for (gpu_texture t : {tile, carry, dab}) gpu_destroy_texture(t);
}

// Between an 8-bit tile and a half-float one the colour changes encoding.
TEST_F(ImDraw, QuadTexConvertsBetweenGammaAndLinearByFormat) {
  gpu_texture gamma = filled(gpu_format_rgba8unorm, 8, 8, {188, 188, 188, 255});
  gpu_texture linear = texture(gpu_format_rgba16f, 8, 8);
  render(linear, gpu_load_clear,
         [&](gpu_encoder enc) { im_draw_quad_tex(enc, gamma, false, 0, 0, 8, 8, 1); });
  EXPECT_NEAR(halfs(linear, 2, 2)[0], 0.5029f, 2e-3f);
  EXPECT_NEAR(halfs(linear, 2, 2)[3], 1.0f, 1e-3f);
  gpu_texture back = texture(gpu_format_rgba8unorm, 8, 8);
  render(back, gpu_load_clear,
         [&](gpu_encoder enc) { im_draw_quad_tex(enc, linear, false, 0, 0, 8, 8, 1); });
  EXPECT_EQ(bytes(back), bytes(gamma));
  for (gpu_texture t : {gamma, linear, back}) gpu_destroy_texture(t);
}

TEST_F(ImDraw, QuadTexRequiresASource) {
  gpu_texture target = texture(gpu_format_rgba8unorm, 4, 4);
  EXPECT_DEATH(render(target, gpu_load_clear,
                      [](gpu_encoder enc) {
                        im_draw_quad_tex(enc, gpu_texture{0}, false, 0, 0, 4, 4, 1);
                      }),
               assertion("src.id"));
  gpu_destroy_texture(target);
}

}  // namespace

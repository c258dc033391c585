// Quads over a rectangle of the target: checker, clear, solid colour,
// textured quad and the two blurs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/shaders/im_shader_library.h"
#include "gpu/shaders/im_shader_util.h"
#include "platform/metal/metal_copy_rows.h"
#include "platform/metal/metal_sample_r8.h"

namespace im_shader {
namespace {

// Unit-quad corner from vertex buffer 1 placed over the target-quad block
// (vertex bytes 0); varyings u, v.
void checker_draw_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const target_quad& q = *in.args->buffer<target_quad>(0);
  const float* corner = in.args->buffer<float>(1) + 2 * in.vertexID;
  out.position = target_quad_position(q, corner[0], corner[1]);
  out.varyings[0] = corner[0];
  out.varyings[1] = corner[1];
}

// Squares of 8 pixels in the two grey levels of fragment bytes 0.
void checker_draw_fs(MTLFragmentSpan& s) {
  const float* greys = s.args->buffer<float>(0);
  for (int k = 0; k < s.count; ++k) {
    int cell = (((s.x + k) >> 3) + (s.y >> 3)) & 1;
    float g = greys[cell];
    s.color[k] = float4{g, g, g, 1.0f};
  }
}

void clear_fs(MTLFragmentSpan& s) {
  for (int k = 0; k < s.count; ++k) s.color[k] = float4{0, 0, 0, 0};
}

void draw_quad_solid_fs(MTLFragmentSpan& s) {
  const float* c = s.args->buffer<float>(0);
  float4 color{c[0], c[1], c[2], c[3]};
  for (int k = 0; k < s.count; ++k) s.color[k] = color;
}

// Targets of four bytes a pixel that the quad forms below write.
bool four_byte_target(MTLPixelFormat format) {
  return format == MTLPixelFormatBGRA8Unorm || format == MTLPixelFormatBGRA8Unorm_sRGB ||
         format == MTLPixelFormatRGBA8Unorm;
}

// draw_quad_solid_fs row by row: every pixel gets the one value, so it is
// stored once through the target's codec and its bytes repeated.
void draw_quad_solid_quad_fs(const MTLFragmentQuad& q) {
  const float* c = q.args->buffer<float>(0);
  const float4 color{c[0], c[1], c[2], c[3]};
  uint8_t px[4];
  MTLPixelCodecFor(q.targetFormat)->storeRow(&color, 1, px);
  constexpr int k_run = 64;
  uint8_t run[4 * k_run];
  for (int i = 0; i < k_run; ++i) std::memcpy(run + 4 * i, px, 4);
  for (int y = q.y0; y < q.y1; ++y) {
    const int a = std::max(q.xs[y - q.y0], q.clipX0), b = std::min(q.xe[y - q.y0], q.clipX1);
    uint8_t* row = q.targetRow(y);
    for (int x = a; x < b; x += k_run)
      std::memcpy(row + 4 * static_cast<size_t>(x), run, 4 * static_cast<size_t>(std::min(k_run, b - x)));
  }
}

MTLFunctionDefinition draw_quad_solid_definition() {
  MTLFunctionDefinition d;
  d.name = "draw_quad_solid_fs";
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = 0;
  d.readsDestination = false;
  d.makeFragment = [](const MTLFunctionConstantValues&) { return MTLFragmentFunction(&draw_quad_solid_fs); };
  d.makeQuadFragment = [](const MTLFunctionConstantValues&, MTLPixelFormat format) -> MTLQuadFragmentFunction {
    return four_byte_target(format) ? &draw_quad_solid_quad_fs : nullptr;
  };
  return d;
}

// A texture drawn one texel per pixel at full opacity into a target of
// its own 8-bit format (presenting the canvas, say) changes no byte: the
// row is copied. (Unorm bytes come back from float exactly; sRGB ones
// decode and encode exactly.)
bool copy_fast_path(MTLFragmentSpan& s, float opacity) {
  if (opacity != 1.0f || !s.target) return false;
  const MTLTexture& tex = *s.args->texture(0);
  const MTLPixelFormat format = tex.pixelFormat();
  if (format != s.targetFormat || (format != MTLPixelFormatBGRA8Unorm && format != MTLPixelFormatBGRA8Unorm_sRGB))
    return false;
  const uint8_t* src = tex.alignedTexelRow(*s.args->sampler(0), s.varying2(0, 0), float2{s.ddx[0], s.ddx[1]},
                                           float2{s.ddy[0], s.ddy[1]}, s.count);
  if (!src) return false;
  std::memcpy(s.target, src, static_cast<size_t>(s.count) * 4);
  s.wroteTarget = true;
  return true;
}

// Texture 0 through sampler 0, times the opacity of fragment bytes 0; the
// source is taken out of gamma or the result into it as the flags say.
template <bool SrcGamma, bool DstGamma>
void quad_tex_fs(MTLFragmentSpan& s) {
  float opacity = *s.args->buffer<float>(0);
  if (!SrcGamma && !DstGamma && copy_fast_path(s, opacity)) return;
  s.sample(0, 0, 0, s.color);
  for (int k = 0; k < s.count; ++k) {
    float4 c = s.color[k];
    if (SrcGamma) c = decode_gamma(c);
    if (DstGamma) c = encode_gamma(c);
    s.color[k] = c * opacity;
  }
}

// The spans of a quad_tex_quad_fs quad that are not copied: the samples
// quad_tex_fs takes, times the opacity, stored. Kept out of line, so that
// the copying loops hold none of its values across their copies.
class QuadTexShade {
 public:
  explicit QuadTexShade(const MTLFragmentQuad& q)
      : q_(q), tex_(*q.args->texture(0)), sampler_(*q.args->sampler(0)), opacity_(*q.args->buffer<float>(0)),
        ddx_{q.ddx()[0], q.ddx()[1]}, ddy_{q.ddy()[0], q.ddy()[1]} {}

  const MTLTexture& texture() const { return tex_; }
  const MTLSamplerState& sampler() const { return sampler_; }
  float opacity() const { return opacity_; }
  float2 ddx() const { return ddx_; }
  float2 ddy() const { return ddy_; }

  // Pixels x + k0 .. x + k1 - 1 of row y, of the span at x with varyings v.
  [[gnu::noinline]] void operator()(int y, int x, int k0, int k1, const float* v) {
    if (!codec_) {
      codec_ = MTLPixelCodecFor(q_.targetFormat);
      color_ = scratch_row(0, kMTLMaxSpan);
    }
    tex_.sampleSpanPart(sampler_, float2{v[0], v[1]}, ddx_, ddy_, k1, k0, k1, color_);
    for (int i = k0; i < k1; ++i) color_[i] = color_[i] * opacity_;
    codec_->storeRow(color_ + k0, k1 - k0, q_.targetRow(y) + 4 * static_cast<size_t>(x + k0));
  }

 private:
  const MTLFragmentQuad& q_;
  const MTLTexture& tex_;
  const MTLSamplerState& sampler_;
  float opacity_;
  float2 ddx_, ddy_;
  // Taken by the first span shaded (copies need neither).
  const MTLPixelCodec* codec_ = nullptr;
  float4* color_ = nullptr;
};

// The texels of the quad's first row for `rows` (nearest filtering), when
// every later row's are those stepped by the stride, as rows.row() would
// find them from v at pixel column x: else nullptr.
//
// v is linear in y; the lookup floors v * scale after v is evaluated in
// double, rounded to float and scaled in float. Where the first and last
// rows' scaled v land on texel rows one apart per pixel row, each within
// a quarter of a texel of its row's centre, the exact line lies there too
// up to the rounding error E, and so does every row between them (the
// distance from a row's centre is linear along the line); rounding moves
// each row's value by at most E more. With E under a sixteenth of a texel
// every row floors to the first's plus its distance, inside the texture.
// Linear filtering copies only rows whose v falls exactly on a centre,
// which the two ends do not prove: nullptr.
const uint8_t* stepped_texel_rows(const MTLFragmentQuad& q, const MTLTexture::TexelRows& rows, int x) {
  const int m = q.y1 - q.y0;
  if (!rows.base || rows.centres || m < 2) return nullptr;
  const int n = q.varyingCount;
  const double a = q.planes[1], bx = q.planes[n + 1], by = q.planes[2 * n + 1];
  const double cx = x + 0.5 - q.refX, cy0 = q.y0 + 0.5 - q.refY, cy1 = q.y1 - 0.5 - q.refY;
  const float v0 = q.varyingAt(1, x, q.y0) * rows.scale, v1 = q.varyingAt(1, x, q.y1 - 1) * rows.scale;
  const int r0 = mtl_floor_int(v0), r1 = mtl_floor_int(v1);
  if (r1 - r0 != m - 1 || r0 < 0 || r1 >= rows.height) return nullptr;
  const double f0 = v0 - static_cast<double>(r0), f1 = v1 - static_cast<double>(r1);
  if (f0 < 0.25 || f0 > 0.75 || f1 < 0.25 || f1 > 0.75) return nullptr;
  // The double sums' error (three roundings of terms at most this large),
  // then the float rounding of v and of the product, each a half ulp.
  const double terms = std::fabs(a) + std::fabs(bx * cx) + std::max(std::fabs(by * cy0), std::fabs(by * cy1));
  const double error = terms * 0x1p-50 * std::fabs(rows.scale) + (std::max(std::fabs(v0), std::fabs(v1)) + 1) * 0x1p-23;
  if (!(error < 0.0625)) return nullptr;
  return rows.base + static_cast<size_t>(r0) * rows.stride;
}

// The copying quad_tex_quad_fs over a quad whose rows all cover the same
// pixels and whose texture coordinates move along rows and columns only:
// the spans of a row and their texel columns are the same on every row,
// and so is v along a row (it does not move with x), so each span place
// is tested once, and each run of spans whose texels lie side by side as
// their pixels do is copied in one per row: from texel rows stepped by
// the stride where that is proved the same, else each row looking up its
// own. False (nothing drawn) when the row has more spans than are kept
// (rows over 2048 pixels).
bool copy_box_rows(const MTLFragmentQuad& q, QuadTexShade& shade) {
  struct Span {
    int x, k0, k1;
    MTLTexture::TexelRows columns;
  };
  // Spans [first, last] copied as one: `bytes` from the first's texels
  // at column k0 to byte `at` of the target row.
  struct Run {
    int first, last;
    size_t at, bytes;
  };
  constexpr int k_spans = 8;
  if (q.y0 >= q.y1) return true;
  Span spans[k_spans];
  int n = 0;
  bool kept = true;
  q.forEachSpan(q.y0, [&](int x, int k0, int k1, const float* v) {
    if (n == k_spans) {
      kept = false;
      return;
    }
    spans[n++] = Span{x, k0, k1, shade.texture().alignedTexelRows(shade.sampler(), v[0], shade.ddx(), shade.ddy(), k1)};
  });
  if (!kept) return false;
  if (n == 0) return true;
  Run runs[k_spans];
  int r = 0;
  for (int i = 0; i < n; ++i) {
    const Span& s = spans[i];
    const size_t at = 4 * static_cast<size_t>(s.x + s.k0), bytes = 4 * static_cast<size_t>(s.k1 - s.k0);
    if (r > 0 && s.columns.base) {
      // One texture and sampler: the texel rows differ only in their base.
      Run& run = runs[r - 1];
      const Span& f = spans[run.first];
      if (f.columns.base && at == run.at + run.bytes &&
          s.columns.base + 4 * static_cast<size_t>(s.k0) == f.columns.base + 4 * static_cast<size_t>(f.k0) + run.bytes) {
        run.last = i;
        run.bytes += bytes;
        continue;
      }
    }
    runs[r++] = Run{i, i, at, bytes};
  }
  bool stepped[k_spans];
  bool looked_up = false;
  for (int i = 0; i < r; ++i) {
    const Run& run = runs[i];
    const Span& f = spans[run.first];
    const uint8_t* src = stepped_texel_rows(q, f.columns, spans[0].x);
    stepped[i] = src != nullptr;
    if (!src) {
      looked_up = true;
      continue;
    }
    MTLCopyRows(q.targetRow(q.y0) + run.at, q.targetBytesPerRow, src + 4 * static_cast<size_t>(f.k0),
                f.columns.stride, run.bytes, static_cast<size_t>(q.y1 - q.y0));
  }
  if (!looked_up) return true;
  // The other runs a few rows at a time: their v, then each run's texel
  // rows, then the copies (no values held across them).
  constexpr int k_rows = 16;
  for (int y0 = q.y0; y0 < q.y1; y0 += k_rows) {
    const int m = std::min(k_rows, q.y1 - y0);
    float v[k_rows];
    for (int j = 0; j < m; ++j) v[j] = q.varyingAt(1, spans[0].x, y0 + j);
    for (int i = 0; i < r; ++i) {
      const Run& run = runs[i];
      const Span& f = spans[run.first];
      if (stepped[i]) continue;
      const uint8_t* src[k_rows];
      for (int j = 0; j < m; ++j) src[j] = f.columns.row(v[j]);
      for (int j = 0; j < m; ++j) {
        const int y = y0 + j;
        if (src[j]) {
          std::memcpy(q.targetRow(y) + run.at, src[j] + 4 * static_cast<size_t>(f.k0), run.bytes);
          continue;
        }
        for (int k = run.first; k <= run.last; ++k) {
          const Span& s = spans[k];
          float w[kMTLMaxVaryings];
          q.varyingsAt(s.x, y, w);
          shade(y, s.x, s.k0, s.k1, w);
        }
      }
    }
  }
  return true;
}

// quad_tex_fs without gamma row by row on a four-byte target: the same
// copy where it applies, else the same samples times the opacity, stored.
void quad_tex_quad_fs(const MTLFragmentQuad& q) {
  QuadTexShade shade(q);
  const MTLTexture& tex = shade.texture();
  const bool copies = shade.opacity() == 1.0f && tex.pixelFormat() == q.targetFormat &&
                      (q.targetFormat == MTLPixelFormatBGRA8Unorm || q.targetFormat == MTLPixelFormatBGRA8Unorm_sRGB);
  const float2 ddx = shade.ddx(), ddy = shade.ddy();
  if (copies && q.box && ddx[1] == 0.0f && ddy[0] == 0.0f && copy_box_rows(q, shade)) return;
  MTLTexture::AlignedRows rows(tex, shade.sampler(), ddx, ddy);
  for (int y = q.y0; y < q.y1; ++y) {
    q.forEachSpan(y, [&](int x, int k0, int k1, const float* v) {
      if (copies) {
        if (const uint8_t* src = rows.row(float2{v[0], v[1]}, k1)) {
          const size_t k = static_cast<size_t>(k0);
          std::memcpy(q.targetRow(y) + 4 * (static_cast<size_t>(x) + k), src + 4 * k,
                      4 * static_cast<size_t>(k1 - k0));
          return;
        }
      }
      shade(y, x, k0, k1, v);
    });
  }
}

// Whether the span walks the texture one texel per pixel (source and
// target of equal size) through a linear, clamped, unmipped sampler: then
// every tap has the same bilinear weights along the whole span.
bool texel_aligned(const MTLFragmentSpan& s, const MTLTexture& tex, const MTLSamplerState& sampler) {
  const MTLSamplerDescriptor& d = sampler.descriptor();
  if (d.minFilter != MTLSamplerMinMagFilterLinear || d.magFilter != MTLSamplerMinMagFilterLinear ||
      d.sAddressMode != MTLSamplerAddressModeClampToEdge ||
      d.tAddressMode != MTLSamplerAddressModeClampToEdge || !d.normalizedCoordinates ||
      tex.sampleCount() != 1 || !tex.codec()) {
    return false;
  }
  float w = static_cast<float>(tex.width()), h = static_cast<float>(tex.height());
  return std::fabs(s.ddx[0] * w - 1.0f) < 1e-4f && std::fabs(s.ddy[1] * h - 1.0f) < 1e-4f &&
         s.ddx[1] == 0.0f && s.ddy[0] == 0.0f;
}

// One tap of a texel-aligned span at texel position (fx, fy) of its first
// pixel (fx, fy already shifted by half a texel): two rows, clamped at the
// edges, mixed with fixed weights.
void aligned_tap(const MTLTexture& tex, float fx, float fy, int n, float weight, float4* acc) {
  int w = static_cast<int>(tex.width()), h = static_cast<int>(tex.height());
  float flx = std::floor(fx), fly = std::floor(fy);
  int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
  float ax = fx - flx, ay = fy - fly;
  int lo = std::clamp(ix, 0, w - 1), hi = std::clamp(ix + n, 0, w - 1);
  float4* rows[2] = {scratch_row(1, hi - lo + 1), scratch_row(2, hi - lo + 1)};
  for (int r = 0; r < 2; ++r) {
    int y = std::clamp(iy + r, 0, h - 1);
    const uint8_t* row = tex.levelData(0) + static_cast<size_t>(y) * tex.levelBytesPerRow(0);
    tex.codec()->loadRow(row + static_cast<size_t>(lo) * tex.bytesPerPixel(), hi - lo + 1, rows[r]);
  }
  float w00 = (1 - ax) * (1 - ay) * weight, w10 = ax * (1 - ay) * weight;
  float w01 = (1 - ax) * ay * weight, w11 = ax * ay * weight;
  for (int k = 0; k < n; ++k) {
    int x0 = std::clamp(ix + k, 0, w - 1) - lo, x1 = std::clamp(ix + k + 1, 0, w - 1) - lo;
    acc[k] += rows[0][x0] * w00 + rows[0][x1] * w10 + rows[1][x0] * w01 + rows[1][x1] * w11;
  }
}

constexpr float k_five_taps[5] = {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f};

// Taps of texture 0 along the step {dx, dy} of fragment bytes 0.
template <int Taps>
void blur_fs(MTLFragmentSpan& s) {
  const float* step = s.args->buffer<float>(0);
  const MTLTexture& tex = *s.args->texture(0);
  const MTLSamplerState& sampler = *s.args->sampler(0);
  for (int k = 0; k < s.count; ++k) s.color[k] = float4{0, 0, 0, 0};
  const bool aligned = texel_aligned(s, tex, sampler);
  float4* tap = scratch_row(0, s.count);
  for (int t = 0; t < Taps; ++t) {
    float offset = t - (Taps - 1) * 0.5f;
    float weight = Taps == 5 ? k_five_taps[t] : 1.0f / Taps;
    float2 coord{s.varyings[0] + step[0] * offset, s.varyings[1] + step[1] * offset};
    if (aligned) {
      float fx = coord[0] * static_cast<float>(tex.width()) - 0.5f;
      float fy = coord[1] * static_cast<float>(tex.height()) - 0.5f;
      aligned_tap(tex, fx, fy, s.count, weight, s.color);
      continue;
    }
    tex.sampleSpan(sampler, coord, float2{s.ddx[0], s.ddx[1]}, float2{s.ddy[0], s.ddy[1]}, s.count, tap);
    for (int k = 0; k < s.count; ++k) s.color[k] += tap[k] * weight;
  }
}

// quad_tex_fs (no gamma) drawn only within a part of the scissor: fragment
// bytes 0 are the opacity, then the part's left, top, right and bottom
// pixel edges. Spans keep their starts (those of the quad on the target),
// so the part's pixels get the bytes a draw of the whole scissor gives
// them; the rest is left as it is. Shading span by span (the quad form
// off) draws the whole scissor, with the same bytes.
void quad_tex_part_quad_fs(const MTLFragmentQuad& q) {
  const float* bytes = q.args->buffer<float>(0);
  const float opacity = bytes[0];
  const int px0 = static_cast<int>(bytes[1]), py0 = static_cast<int>(bytes[2]);
  const int px1 = static_cast<int>(bytes[3]), py1 = static_cast<int>(bytes[4]);
  const MTLTexture& tex = *q.args->texture(0);
  const MTLSamplerState& sampler = *q.args->sampler(0);
  const MTLPixelCodec* codec = MTLPixelCodecFor(q.targetFormat);
  const float2 ddx{q.ddx()[0], q.ddx()[1]}, ddy{q.ddy()[0], q.ddy()[1]};
  float4* color = scratch_row(0, kMTLMaxSpan);
  // At full opacity into the texture's own format the sampler gives the
  // stored bytes itself where it can.
  const bool direct = opacity == 1.0f && tex.pixelFormat() == q.targetFormat;
  for (int y = std::max(q.y0, py0); y < std::min(q.y1, py1); ++y) {
    const int rowEnd = q.xe[y - q.y0];
    q.forEachSpan(y, [&](int x, int k0, int k1, const float* v) {
      const int ka = std::max(k0, px0 - x), kb = std::min(k1, px1 - x);
      if (ka >= kb) return;
      const int n = std::min(kMTLMaxSpan, rowEnd - x);
      uint8_t* to = q.targetRow(y) + static_cast<size_t>(x + ka) * 4;
      if (direct && tex.sampleSpanPartBytes(sampler, float2{v[0], v[1]}, ddx, ddy, n, ka, kb, to)) return;
      tex.sampleSpanPart(sampler, float2{v[0], v[1]}, ddx, ddy, n, ka, kb, color);
      for (int k = ka; k < kb; ++k) color[k] = color[k] * opacity;
      codec->storeRow(color + ka, kb - ka, to);
    });
  }
}

MTLFunctionDefinition quad_tex_part_definition() {
  MTLFunctionDefinition d;
  d.name = "quad_tex_part_fs";
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = 2;
  d.readsDestination = false;
  d.makeFragment = [](const MTLFunctionConstantValues&) {
    return MTLFragmentFunction(&quad_tex_fs<false, false>);
  };
  d.makeQuadFragment = [](const MTLFunctionConstantValues&,
                          MTLPixelFormat format) -> MTLQuadFragmentFunction {
    return format == MTLPixelFormatBGRA8Unorm || format == MTLPixelFormatRGBA8Unorm ? &quad_tex_part_quad_fs
                                                                                    : nullptr;
  };
  return d;
}

MTLFunctionDefinition quad_tex_definition() {
  MTLFunctionDefinition d;
  d.name = "quad_tex_fs";
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = 2;
  d.readsDestination = false;
  d.constants = {{"SRC_SRGB_GAMMA", MTLDataTypeBool}, {"DST_SRGB_GAMMA", MTLDataTypeBool}};
  d.makeFragment = [](const MTLFunctionConstantValues& c) {
    unsigned key = (c.boolValue("SRC_SRGB_GAMMA") ? 1u : 0u) | (c.boolValue("DST_SRGB_GAMMA") ? 2u : 0u);
    return MTLSpecialize<4>(key, [](auto k) {
      constexpr unsigned K = decltype(k)::value;
      return MTLFragmentFunction(&quad_tex_fs<(K & 1) != 0, (K & 2) != 0>);
    });
  };
  d.makeQuadFragment = [](const MTLFunctionConstantValues& c, MTLPixelFormat format) -> MTLQuadFragmentFunction {
    const bool gamma = c.boolValue("SRC_SRGB_GAMMA") || c.boolValue("DST_SRGB_GAMMA");
    return !gamma && four_byte_target(format) ? &quad_tex_quad_fs : nullptr;
  };
  return d;
}

}  // namespace

void register_quad_shaders() {
  MTLRegisterVertexFunction("checker_draw_vs", 2, checker_draw_vs);
  MTLRegisterFragmentFunction("checker_draw_fs", 0, checker_draw_fs, false);
  MTLRegisterFragmentFunction("clear_fs", 0, clear_fs, false);
  MTLRegisterFunction(draw_quad_solid_definition());
  MTLRegisterVertexFunction("quad_tex_vs", 2, checker_draw_vs);
  MTLRegisterFunction(quad_tex_definition());
  MTLRegisterFunction(quad_tex_part_definition());
  MTLRegisterVertexFunction("blur_vs", 2, checker_draw_vs);
  MTLRegisterFragmentFunction("blur_5_fs", 2, blur_fs<5>, false);
  MTLRegisterFragmentFunction("blur_8m_fs", 2, blur_fs<8>, false);
}

}  // namespace im_shader

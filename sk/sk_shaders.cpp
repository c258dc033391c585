// The live engine's shader functions, registered with the application's
// library. Colours are premultiplied; every formula is plain arithmetic on
// floats, so every device draws a canvas to the same pixels.
//
// Rectangle constants (DrawRectVS, 32 or 36 bytes): target width, height,
// 0, 0, x, y, w, h [, alpha]. Composite constants (CompositeVS, 28 bytes):
// x, y, w, h of the quad, then the target's width and height and the
// texture size. Tile constants (stamps, triangles, vector; 48 bytes): the
// tile's rectangle in canvas pixels, an affine transform (a, b, c, d, tx, ty)
// of canvas positions, and two zeros; the tile rectangle maps onto the whole
// target, whatever its size (256 or the 512 supersample texture).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "gpu/shaders/im_blend.h"
#include "platform/metal/metal.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_shader_rows.h"

namespace {

const float kCorner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};

// Target pixels to shader_clip space (y up).
float4 shader_clip(float px, float py, float w, float h) { return float4{px / w * 2.0f - 1.0f, 1.0f - py / h * 2.0f, 0, 1}; }

const MTLSamplerState& linear_clamp() {
  static const MTLSamplerState sampler([] {
    MTLSamplerDescriptor d;
    d.minFilter = d.magFilter = MTLSamplerMinMagFilterLinear;
    return d;
  }());
  return sampler;
}

// What the composites read of a span: its first pixel, its length, the
// varyings there and their steps to the right, and the arguments (of a
// span function's span, or of a span of a quad's row).
struct Run {
  int x, y, count;
  const float* varyings;
  const float* ddx;
  const MTLArguments* args;
  float varying(int v, int k) const { return varyings[v] + ddx[v] * static_cast<float>(k); }
};

Run run_of(const MTLFragmentSpan& s) { return {s.x, s.y, s.count, s.varyings, s.ddx, s.args}; }

// Texel of a 1:1 mapped texture at the run's pixel k (nearest).
float4 texel_at(const Run& s, int texture, int k) {
  MTLTexture* t = s.args->texture(texture);
  float u = s.varying(0, k), v = s.varying(1, k);
  auto x = static_cast<uint32_t>(std::clamp(u * static_cast<float>(t->width()), 0.0f, t->width() - 1.0f));
  auto y = static_cast<uint32_t>(std::clamp(v * static_cast<float>(t->height()), 0.0f, t->height() - 1.0f));
  return t->read(x, y);
}

// ---- rectangles -------------------------------------------------------------

void draw_rect_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* c = in.args->buffer<float>(0);
  const float* k = kCorner[in.vertexID % 6];
  out.position = shader_clip(c[4] + k[0] * c[6], c[5] + k[1] * c[7], c[0], c[1]);
  out.varyings[0] = k[0];
  out.varyings[1] = k[1];
}

// The average of the n x m texels a pixel covers when an axis-aligned image
// is reduced by more than 2:1 (thumbnails).
float4 box_average(MTLTexture* t, float u, float v, int n, int m) {
  auto first = [](float centre, int size, int limit) {
    return std::clamp(static_cast<int>(std::floor(centre - size * 0.5f + 0.5f)), 0, limit - size);
  };
  int w = static_cast<int>(t->width()), h = static_cast<int>(t->height());
  n = std::min(n, w);
  m = std::min(m, h);
  int x0 = first(u * static_cast<float>(w), n, w), y0 = first(v * static_cast<float>(h), m, h);
  float4 sum = {0, 0, 0, 0};
  for (int y = y0; y < y0 + m; ++y)
    for (int x = x0; x < x0 + n; ++x) sum += t->read(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  return sum * (1.0f / static_cast<float>(n * m));
}

// The image times the alpha constant, filtered bilinearly (a 2:1 reduction
// averages four texels) or, reduced further, averaged over each pixel's
// texels.
void draw_rect_fs(MTLFragmentSpan& s) {
  float alpha = *s.args->buffer<float>(0);
  MTLTexture* t = s.args->texture(0);
  float across = s.ddx[0] * static_cast<float>(t->width()), down = s.ddy[1] * static_cast<float>(t->height());
  if ((across > 2.01f || down > 2.01f) && s.ddx[1] == 0 && s.ddy[0] == 0) {
    int n = std::max(1, static_cast<int>(std::lround(across))), m = std::max(1, static_cast<int>(std::lround(down)));
    for (int k = 0; k < s.count; ++k) s.color[k] = box_average(t, s.varying(0, k), s.varying(1, k), n, m) * alpha;
    return;
  }
  for (int k = 0; k < s.count; ++k) s.color[k] = t->sample(linear_clamp(), s.varying2(0, k)) * alpha;
}

// Squares of 8 target pixels, white and light grey, opaque.
void draw_checker_fs(MTLFragmentSpan& s) {
  for (int k = 0; k < s.count; ++k) {
    bool light = (((s.x + k) >> 3) + (s.y >> 3)) % 2 == 0;
    float g = light ? 1.0f : 0.8f;
    s.color[k] = float4{g, g, g, 1.0f};
  }
}

// A white disc filling the quad; pixels whose centre lies outside go.
void draw_dot_fs(MTLFragmentSpan& s) {
  for (int k = 0; k < s.count; ++k) {
    float2 uv = s.varying2(0, k);
    float dx = uv[0] - 0.5f, dy = uv[1] - 0.5f;
    if (dx * dx + dy * dy > 0.25f) s.discard(k);
    s.color[k] = float4{1, 1, 1, 1};
  }
}

// ---- composite --------------------------------------------------------------

// Drawn as an instance of the quad indices (0, 1, 2, 2, 1, 3): vertex k is
// corner k of (0, 0), (1, 0), (0, 1), (1, 1).
void composite_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  static const float kQuad[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const float* c = in.args->buffer<float>(0);
  const float* k = kQuad[in.vertexID & 3];
  out.position = shader_clip(c[0] + k[0] * c[2], c[1] + k[1] * c[3], c[4], c[5]);
  out.varyings[0] = k[0];
  out.varyings[1] = k[1];
}

// The texels of a texture that lie under the span one for one (an rgba16
// tile drawn over the whole tile pass), or null when they do not: then
// texel_at reads them.
// What texel_row takes of a texture, looked up once for all the spans of
// a quad.
struct TexelRows {
  const uint8_t* texels = nullptr;  // null: no rgba16 texture
  size_t stride = 0;
  float w = 0, h = 0;
  explicit TexelRows(const MTLTexture* t) {
    if (!t || t->pixelFormat() != MTLPixelFormatRGBA16Unorm) return;
    texels = t->levelData(0);
    stride = t->levelBytesPerRow(0);
    w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
  }
  const uint16_t* under(const Run& s) const {
    size_t at;
    return texels && place(s, &at) ? at_offset(at) : nullptr;
  }
  // The offset of the run's first texel, when the run lies on texels one
  // for one (the same for every texture of this size and row stride).
  bool place(const Run& s, size_t* at) const {
    float x = std::floor(s.varyings[0] * w), y = std::floor(s.varyings[1] * h);
    if (s.ddx[0] * w != 1.0f || s.ddx[1] != 0.0f || s.varyings[0] * w != x + 0.5f || s.varyings[1] * h != y + 0.5f)
      return false;
    if (x < 0 || y < 0 || x + static_cast<float>(s.count) > w || y >= h) return false;
    *at = static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 8;
    return true;
  }
  const uint16_t* at_offset(size_t at) const { return reinterpret_cast<const uint16_t*>(texels + at); }
  bool same_shape(const TexelRows& o) const { return texels && o.texels && w == o.w && h == o.h && stride == o.stride; }
};

const uint16_t* texel_row(const Run& s, int texture) { return TexelRows(s.args->texture(texture)).under(s); }

// One layer cell onto what the layers below left: the stage (a stroke in
// progress) lies over the layer's own pixels at its opacity, the layer's
// alpha scales both, and the layer's blend mode puts them on the
// destination.
template <bool Layer, bool Stage, int Blend>
inline float4 composite_pixel(float4 layer, float4 stage, float4 dst, float alpha, float stage_opacity) {
  float4 src = Layer ? layer : float4{0, 0, 0, 0};
  if (Stage) {
    stage = stage * stage_opacity;
    src = stage + src * (1.0f - stage[3]);
  }
  return im_shader::blend(Blend, src * alpha, dst);
}

// The layer's and the stage's texels (a and b, either null when absent)
// that lie under a run one for one, as the direct paths read them.
struct Sources {
  const uint16_t* a = nullptr;
  const uint16_t* b = nullptr;
};

// Where the layer's and the stage's rows lie under the run one for one
// (a tile pass); false elsewhere.
template <bool Layer, bool Stage>
bool composite_sources(const Run& s, const uint16_t*, Sources* src) {
  src->a = Layer ? texel_row(s, 0) : nullptr;
  src->b = Stage ? texel_row(s, 1) : nullptr;
  return (!Layer || src->a) && (!Stage || src->b);
}

// n pixels of one layer cell onto rgba16 target pixels `dst`, from their
// rows in place, with the same arithmetic as the general path.
template <bool Layer, bool Stage, int Blend>
void composite_blend(uint16_t* dst, const Sources& src, int n, float alpha, float stage_opacity) {
  const uint16_t *layer = src.a, *stage = src.b;
  if constexpr (Layer && !Stage && Blend == 0) {
    sk__rgba16_over(dst, layer, n, alpha);  // the common case, several pixels at a time
  } else if constexpr (Layer && Stage && Blend == 0) {
    sk__rgba16_over_staged(dst, layer, stage, n, alpha, stage_opacity);  // a stroke in progress
  } else if constexpr (!Layer && Stage && Blend == 0) {
    // A stroke where its layer has no tile: the same over a clear layer.
    static const uint16_t clear[4 * kMTLMaxSpan] = {};
    sk__rgba16_over_staged(dst, clear, stage, n, alpha, stage_opacity);
  } else {
    const float4 none = {0, 0, 0, 0};
    for (int k = 0; k < n; ++k) {
      float4 l = Layer ? sk__rgba16_unpack(layer + 4 * k) : none;
      float4 st = Stage ? sk__rgba16_unpack(stage + 4 * k) : none;
      float4 out = composite_pixel<Layer, Stage, Blend>(l, st, sk__rgba16_unpack(dst + 4 * k), alpha, stage_opacity);
      sk__rgba16_pack(out, dst + 4 * k);
    }
  }
}

template <bool Layer, bool Stage, int Blend>
float4 composite_texel(const Run& s, int k, float4 dst, float alpha, float stage_opacity) {
  const float4 none = {0, 0, 0, 0};
  float4 l = Layer ? texel_at(s, 0, k) : none, st = Stage ? texel_at(s, 1, k) : none;
  return composite_pixel<Layer, Stage, Blend>(l, st, dst, alpha, stage_opacity);
}

// Whether a layer cell goes onto a destination taken as 0 whatever it
// holds (the third constant, when given: the pass's first draw, which
// reaches every pixel the pass may change).
bool onto_clear(const MTLArguments& args) {
  return args.bufferLengths[0] >= 3 * sizeof(float) && args.buffer<float>(0)[2] != 0;
}

// n pixels of one layer cell onto rgba16 pixels taken as 0: the stage over
// its layer without reading them; anything else over 0.
template <bool Layer, bool Stage, int Blend>
void composite_onto_clear(uint16_t* dst, const Sources& src, int n, float alpha, float stage_opacity) {
  if constexpr (Layer && !Stage && Blend == 0) {
    // A layer at alpha 1 over 0 stores its own values: each comes back from
    // the blend's float round trip unchanged.
    if (alpha == 1.0f) {
      std::memcpy(dst, src.a, size_t{4} * sizeof(uint16_t) * static_cast<size_t>(n));
      return;
    }
  }
  if constexpr (Stage && Blend == 0) {
    static const uint16_t clear[4 * kMTLMaxSpan] = {};
    sk__rgba16_staged_onto_clear(dst, Layer ? src.a : clear, src.b, n, alpha, stage_opacity);
  } else {
    std::memset(dst, 0, size_t{4} * sizeof(uint16_t) * static_cast<size_t>(n));
    composite_blend<Layer, Stage, Blend>(dst, src, n, alpha, stage_opacity);
  }
}

// Tile passes take the direct path (composite_sources).
template <bool Layer, bool Stage, int Blend>
void composite_fs(MTLFragmentSpan& s) {
  const float* c = s.args->buffer<float>(0);
  float alpha = c[0], stage_opacity = c[1];
  const bool clear = onto_clear(*s.args);
  const Run run = run_of(s);
  Sources src;
  if (s.target && s.targetFormat == MTLPixelFormatRGBA16Unorm && composite_sources<Layer, Stage>(run, nullptr, &src)) {
    auto* dst = reinterpret_cast<uint16_t*>(s.target);
    if (clear)
      composite_onto_clear<Layer, Stage, Blend>(dst, src, s.count, alpha, stage_opacity);
    else
      composite_blend<Layer, Stage, Blend>(dst, src, s.count, alpha, stage_opacity);
    s.wroteTarget = true;
    return;
  }
  if (clear)
    std::fill_n(s.color, s.count, float4{0, 0, 0, 0});
  else
    s.loadDestination();
  for (int k = 0; k < s.count; ++k)
    s.color[k] = composite_texel<Layer, Stage, Blend>(run, k, s.color[k], alpha, stage_opacity);
}

// The stage at its opacity over the base tile, or over the destination: a
// tile pass over its own base (or over what it holds) blends rows in place.
template <bool Base>
bool composite_stage_sources(const Run& s, const uint16_t* dst, Sources* src) {
  src->a = texel_row(s, 0);
  return src->a && (!Base || texel_row(s, 1) == dst);
}

template <bool Base>
float4 composite_stage_texel(const Run& s, int k, float4 dst, float opacity) {
  float4 stage = texel_at(s, 0, k) * opacity;
  float4 below = Base ? texel_at(s, 1, k) : dst;
  return stage + below * (1.0f - stage[3]);
}

template <bool Base>
void composite_stage_fs(MTLFragmentSpan& s) {
  const float opacity = s.args->buffer<float>(0)[1];
  const Run run = run_of(s);
  auto* dst = reinterpret_cast<uint16_t*>(s.target);
  Sources src;
  if (s.target && s.targetFormat == MTLPixelFormatRGBA16Unorm && composite_stage_sources<Base>(run, dst, &src)) {
    sk__rgba16_over(dst, src.a, s.count, opacity);
    s.wroteTarget = true;
    return;
  }
  if (!Base) s.loadDestination();
  for (int k = 0; k < s.count; ++k) s.color[k] = composite_stage_texel<Base>(run, k, s.color[k], opacity);
}

// Whether a source row goes on where another, n pixels long, ends (or
// both are absent).
bool follows(const uint16_t* next, const uint16_t* first, int n) {
  return next && first ? next == first + 4 * static_cast<size_t>(n) : next == first;
}

// The span forms a quad's rows at a time on an rgba16 target (both parts
// of a split quad's row, each with its own planes): the same spans, each
// in place where it can be (the parts of a row whose sources follow on
// from each other in one run, as long as a span), else pixel by pixel
// through the target's format as the renderer loads and stores a span.
template <class Find, class Blend, class Texel>
__attribute__((flatten)) void composite_quad(const MTLFragmentQuad& q, Find find, Blend blend, Texel texel) {
  const MTLPixelCodec* codec = MTLPixelCodecFor(q.targetFormat);
  struct Pending {
    uint16_t* dst = nullptr;
    Sources src;
    int n = 0;
  } run_on;
  auto flush = [&] {
    if (run_on.n) blend(run_on.dst, run_on.src, run_on.n);
    run_on.n = 0;
  };
  for (int y = q.y0; y < q.y1; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(q.targetRow(y));
    q.forEachPartSpan(y, [&](int x, int k0, int k1, const float* v, const float* ddx) {
      const Run run{x, y, k1, v, ddx, q.args};
      uint16_t* dst = row + 4 * static_cast<size_t>(x);
      Sources src;
      if (find(run, dst, &src)) {
        // Pixels k0 .. k1 - 1 (a scissor may leave out the first), each
        // over its own source texels.
        const auto from = [k0](const uint16_t* p) { return p ? p + 4 * static_cast<size_t>(k0) : p; };
        uint16_t* at = dst + 4 * static_cast<size_t>(k0);
        const Sources part{from(src.a), from(src.b)};
        const int n = k1 - k0;
        if (run_on.n && at == run_on.dst + 4 * static_cast<size_t>(run_on.n) && follows(part.a, run_on.src.a, run_on.n) &&
            follows(part.b, run_on.src.b, run_on.n) && run_on.n + n <= kMTLMaxSpan) {
          run_on.n += n;
          return;
        }
        flush();
        run_on = {at, part, n};
        return;
      }
      flush();
      for (int k = k0; k < k1; ++k) {
        auto* p = reinterpret_cast<uint8_t*>(dst + 4 * k);
        codec->store(texel(run, k, codec->load(p)), p);
      }
    });
    flush();
  }
}

template <bool Layer, bool Stage, int Blend>
void composite_quad_fs(const MTLFragmentQuad& q) {
  const float* c = q.args->buffer<float>(0);
  const float alpha = c[0], stage_opacity = c[1];
  const bool clear = onto_clear(*q.args);
  // composite_sources with the textures looked up once.
  const TexelRows layer(Layer ? q.args->texture(0) : nullptr), stage(Stage ? q.args->texture(1) : nullptr);
  // A layer tile and a stage tile of one size lie under a run alike: one
  // look for both.
  const bool alike = Layer && Stage && layer.same_shape(stage);
  composite_quad(
      q,
      [&](const Run& s, const uint16_t*, Sources* src) {
        size_t at;
        if (alike) {
          const bool under = layer.place(s, &at);
          src->a = under ? layer.at_offset(at) : nullptr;
          src->b = under ? stage.at_offset(at) : nullptr;
          return under;
        }
        src->a = Layer ? layer.under(s) : nullptr;
        src->b = Stage ? stage.under(s) : nullptr;
        return (!Layer || src->a) && (!Stage || src->b);
      },
      [&](uint16_t* dst, const Sources& src, int n) {
        if (clear)
          composite_onto_clear<Layer, Stage, Blend>(dst, src, n, alpha, stage_opacity);
        else
          composite_blend<Layer, Stage, Blend>(dst, src, n, alpha, stage_opacity);
      },
      [&](const Run& s, int k, float4 dst) {
        return composite_texel<Layer, Stage, Blend>(s, k, clear ? float4{0, 0, 0, 0} : dst, alpha, stage_opacity);
      });
}

template <bool Base>
void composite_stage_quad_fs(const MTLFragmentQuad& q) {
  const float opacity = q.args->buffer<float>(0)[1];
  composite_quad(
      q, &composite_stage_sources<Base>,
      [&](uint16_t* dst, const Sources& src, int n) { sk__rgba16_over(dst, src.a, n, opacity); },
      [&](const Run& s, int k, float4 dst) { return composite_stage_texel<Base>(s, k, dst, opacity); });
}

// ---- tile geometry ----------------------------------------------------------

// A canvas position through the transform, into the tile's shader_clip space.
float4 tile_clip(const float* t, float x, float y) {
  float cx = t[4] * x + t[6] * y + t[8], cy = t[5] * x + t[7] * y + t[9];
  return float4{(cx - t[0]) / t[2] * 2.0f - 1.0f, 1.0f - (cy - t[1]) / t[3] * 2.0f, 0, 1};
}

// Stamp record: x, y, radius x, radius y, r, g, b, flow, angle. Six
// vertices per stamp: the nib's square turned by the angle.
void draw_stamp_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* t = in.args->buffer<float>(0);
  const float* stamp = in.args->buffer<float>(1) + (in.vertexID / 6) * 9;
  const float* k = kCorner[in.vertexID % 6];
  float ox = (k[0] * 2 - 1) * stamp[2], oy = (k[1] * 2 - 1) * stamp[3];
  float cs = std::cos(stamp[8]), sn = std::sin(stamp[8]);
  out.position = tile_clip(t, stamp[0] + ox * cs - oy * sn, stamp[1] + ox * sn + oy * cs);
  out.varyings[0] = k[0];
  out.varyings[1] = k[1];
  for (int i = 0; i < 4; ++i) out.varyings[2 + i] = stamp[4 + i];  // r, g, b, flow
}

// The nib's coverage (its first channel, filtered bilinearly from level 0
// with its edges clamped: the sampler's arithmetic, read straight from the
// r16 texels) times the flow, in the colour.
void draw_stamp_fs(MTLFragmentSpan& s) {
  MTLTexture* nib = s.args->texture(0);
  if (nib->pixelFormat() == MTLPixelFormatR16Unorm) {
    const sk__nib_texels texels{nib->levelData(0), nib->levelBytesPerRow(0), static_cast<int>(nib->width()),
                                static_cast<int>(nib->height())};
    constexpr int kRun = 64;
    float cover[kRun];
    for (int k0 = 0; k0 < s.count; k0 += kRun) {
      const int n = std::min(kRun, s.count - k0);
      const float *v = s.varyings, *d = s.ddx;
      sk__nib_cover_row(texels, v[0], d[0], v[1], d[1], v[5], d[5], k0, n, cover);
      for (int j = 0; j < n; ++j) {
        const float c = cover[j];
        s.color[k0 + j] = float4{s.varying(2, k0 + j) * c, s.varying(3, k0 + j) * c, s.varying(4, k0 + j) * c, c};
      }
    }
    return;
  }
  for (int k = 0; k < s.count; ++k) {
    float cover = nib->sample(linear_clamp(), s.varying2(0, k))[0] * s.varying(5, k);
    s.color[k] = float4{s.varying(2, k) * cover, s.varying(3, k) * cover, s.varying(4, k) * cover, cover};
  }
}

// The stamps as instances of the shared quad indices (0, 1, 2, 2, 1, 3):
// the stamp of instance i, corner k of kQuadCorner, the same corners (so
// the same positions and varyings) as draw_stamp_vs's six vertices.
const float kQuadCorner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

void stamp_corner(const float* t, const float* stamp, int corner, float cs, float sn, MTLVertexOut& out) {
  const float* k = kQuadCorner[corner];
  float ox = (k[0] * 2 - 1) * stamp[2], oy = (k[1] * 2 - 1) * stamp[3];
  out.position = tile_clip(t, stamp[0] + ox * cs - oy * sn, stamp[1] + ox * sn + oy * cs);
  out.varyings[0] = k[0];
  out.varyings[1] = k[1];
  for (int i = 0; i < 4; ++i) out.varyings[2 + i] = stamp[4 + i];  // r, g, b, flow
}

void draw_stamp_quad_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* stamp = in.args->buffer<float>(1) + in.instanceID * 9;
  stamp_corner(in.args->buffer<float>(0), stamp, static_cast<int>(in.vertexID & 3), std::cos(stamp[8]),
               std::sin(stamp[8]), out);
}

// The four corners of an instance at once. An unturned stamp (most of
// them) skips the library calls: cos(±0) is 1 and sin(±0) is that zero.
void draw_stamp_quad_corners(const MTLVertexIn& in, MTLVertexOut* corners) {
  const float* stamp = in.args->buffer<float>(1) + in.instanceID * 9;
  const float angle = stamp[8];
  const bool upright = angle == 0.0f;
  const float cs = upright ? 1.0f : std::cos(angle), sn = upright ? angle : std::sin(angle);
  for (int k = 0; k < 4; ++k) stamp_corner(in.args->buffer<float>(0), stamp, k, cs, sn, corners[k]);
}

// The nib's coverage times the flow at span pixels [first, first + n), as
// draw_stamp_fs works it out (v, d: the varyings at the span's first pixel
// and their steps).
void stamp_cover(MTLTexture* nib, const float* v, const float* d, int first, int n, float* cover) {
  if (nib->pixelFormat() == MTLPixelFormatR16Unorm) {
    const sk__nib_texels texels{nib->levelData(0), nib->levelBytesPerRow(0), static_cast<int>(nib->width()),
                                static_cast<int>(nib->height())};
    sk__nib_cover_row(texels, v[0], d[0], v[1], d[1], v[5], d[5], first, n, cover);
    return;
  }
  for (int j = 0; j < n; ++j) {
    const float k = static_cast<float>(first + j);
    cover[j] = nib->sample(linear_clamp(), float2{v[0] + d[0] * k, v[1] + d[1] * k})[0] * (v[5] + d[5] * k);
  }
}

// draw_stamp_fs with the premultiplied "over" done here (the pipeline's
// blending is off): the colour clamped to 0..1, then src + dst * (1 -
// src.a), as the blend stage does it; rgba16 rows are written directly.
void draw_stamp_over_fs(MTLFragmentSpan& s) {
  float cover[kMTLMaxSpan];
  stamp_cover(s.args->texture(0), s.varyings, s.ddx, 0, s.count, cover);
  if (s.target && s.targetFormat == MTLPixelFormatRGBA16Unorm) {
    sk__stamp_over_row(reinterpret_cast<uint16_t*>(s.target), cover, s.varyings + 2, s.ddx + 2, 0, s.count);
    s.wroteTarget = true;
    return;
  }
  s.loadDestination();
  for (int k = 0; k < s.count; ++k) {
    const float c = cover[k];
    float4 src = mtl_saturate(float4{s.varying(2, k) * c, s.varying(3, k) * c, s.varying(4, k) * c, c});
    s.color[k] = src + s.color[k] * (1.0f - src[3]);
  }
}

// Whether varyings 2 .. 5 of a quad's planes (a stamp's colour and flow)
// have slopes of 0: each then takes its plane's value at every pixel (a
// zero's sign aside, which neither the coverage nor the blend keeps).
bool flat_colour(const float* planes, int n) {
  for (int v = 2; v < 6; ++v)
    if (!(planes[n + v] == 0.0f && planes[2 * n + v] == 0.0f)) return false;
  return true;
}

// The spans of row y's pixels [a, b) from planes p (reference point rx,
// ry), as MTLFragmentQuad::forEachPartSpan walks them, with only u and v
// worked out at each span's start: fn(x, k0, k1, varyings, ddx).
template <class Fn>
void flat_spans(const MTLFragmentQuad& q, const float* p, double rx, double ry, int y, int a, int b, Fn&& fn) {
  const int n = q.varyingCount;
  float values[6] = {0, 0, p[2], p[3], p[4], p[5]};
  for (int x = a; x < b; x += kMTLMaxSpan) {
    const int lo = std::max(x, q.clipX0), hi = std::min({b, x + kMTLMaxSpan, q.clipX1});
    if (lo >= hi) continue;
    const double cx = x + 0.5 - rx, cy = y + 0.5 - ry;
    for (int v = 0; v < 2; ++v)
      values[v] = static_cast<float>(p[v] + static_cast<double>(p[n + v]) * cx + static_cast<double>(p[2 * n + v]) * cy);
    fn(x, lo - x, hi - x, static_cast<const float*>(values), p + n);
  }
}

// draw_stamp_over_quad for a quad of one colour with an r16 nib: row by
// row, the coverage of every span flat_spans gives (each worked out from
// its own start, as there) in one call, then each run of spans that follow
// on from each other in one colour goes over the row. A pixel's blend
// depends on its own coverage, colour and destination alone, so the runs
// store what the span-by-span path stores. Rows whose first part is one
// upright span with the same start and the same u0 (an upright stamp's
// left halves) share its columns: their coverage is worked out a band of
// rows at a time.
// A quad's part's planes (its triangle's; n varyings) for u and v, in the
// doubles a span's start works them out in, and their reference point.
struct StampPlanes {
  const float* p;
  sk__uv_planes uv;
  StampPlanes(const float* planes, double refX, double refY, int n)
      : p(planes), uv{planes[0], planes[n], planes[2 * n], planes[1], planes[n + 1], planes[2 * n + 1], refX, refY} {}
  // u and v at the centre of pixel (x, y).
  float u_at(int x, int y) const { return sk__uv_planes_u(uv, x, y); }
  float v_at(int x, int y) const { return sk__uv_planes_v(uv, x, y); }
};

struct FlatR16Quad {
  static constexpr int n = 6;  // varyings: u, v, r, g, b, flow
  static constexpr int kMost = 8;
  struct Part {
    const float* p;  // its planes (the colour: p[2], p[3], p[4])
    uint16_t* dst;
  };

  const MTLFragmentQuad& q;
  const sk__nib_texels& texels;
  const StampPlanes first_planes, second_planes;  // the second: the first's where the quad has no second part
  sk__nib_span spans[kMost];
  Part parts[kMost];
  float cover[kMTLMaxSpan];
  alignas(32) float band[kNibColumnRows][kMTLMaxSpan];
  float* cover_at = cover;  // the spans' coverage, one after another
  int count = 0, covered = 0, done = 0;  // done: spans whose coverage cover_at holds already

  FlatR16Quad(const MTLFragmentQuad& quad, const sk__nib_texels& nib)
      : q(quad),
        texels(nib),
        first_planes(q.planes, q.refX, q.refY, n),
        second_planes(q.xm ? StampPlanes(q.planes2, q.refX2, q.refY2, n) : first_planes) {}

  void draw() {
    for (int y = q.y0; y < q.y1;) {
      sk__nib_span first[kNibColumnRows];
      float v0s[kNibColumnRows];
      int most = 0;
      const int rows = band_rows(y, first, v0s, &most);
      if (rows < 2) {
        add(first_planes, row_of(y), y, q.xs[y - q.y0], middle(y));
        draw_rest(y++);
        continue;
      }
      draw_band(y, first, v0s, rows, most);
      y += rows;
    }
  }

  // Covers the pending spans (those from `done` on), then puts each run of
  // them that follows on in one colour over its row.
  void flush() {
    static const float kNone[3] = {0, 0, 0};
    if (!count) return;
    int at = 0;
    for (int i = 0; i < done; ++i) at += spans[i].n;
    sk__nib_cover_spans(texels, spans + done, count - done, cover_at + at);
    for (int i = 0, from = 0; i < count;) {
      int j = i + 1, len = spans[i].n;
      while (j < count && parts[j].dst == parts[i].dst + 4 * static_cast<size_t>(len) &&
             std::memcmp(parts[j].p + 2, parts[i].p + 2, 3 * sizeof(float)) == 0)
        len += spans[j++].n;
      sk__stamp_over_row(parts[i].dst, cover_at + from, parts[i].p + 2, kNone, 0, len);
      from += len, i = j;
    }
    count = covered = done = 0;
    cover_at = cover;
  }

  static sk__nib_span span_at(const StampPlanes& s, int x, int y, int lo, int hi) {
    const float* p = s.p;
    return sk__nib_span{s.u_at(x, y), p[n], s.v_at(x, y), p[n + 1], p[5], p[n + 5], lo - x, hi - lo};
  }

  // Row y's pixels [a, b) from planes s, as flat_spans splits them.
  void add(const StampPlanes& s, uint16_t* row, int y, int a, int b) {
    for (int x = a; x < b; x += kMTLMaxSpan) {
      const int lo = std::max(x, q.clipX0), hi = std::min({b, x + kMTLMaxSpan, q.clipX1});
      if (lo >= hi) continue;
      if (count == kMost || covered + (hi - lo) > kMTLMaxSpan) flush();
      spans[count] = span_at(s, x, y, lo, hi);
      parts[count++] = {s.p, row + 4 * static_cast<size_t>(lo)};
      covered += hi - lo;
    }
  }

  uint16_t* row_of(int y) const { return reinterpret_cast<uint16_t*>(q.targetRow(y)); }
  int middle(int y) const { return q.xm ? q.xm[y - q.y0] : q.xe[y - q.y0]; }

  // Row y's second part, if any, then everything pending.
  void draw_rest(int y) {
    if (q.xm) add(second_planes, row_of(y), y, middle(y), q.xe[y - q.y0]);
    flush();
  }

  // Row y's first part as the one span add() makes of it, if it is one (an
  // upright span: v does not change along it).
  bool first_part(int y, sk__nib_span* s) const {
    const int a = q.xs[y - q.y0], m = middle(y);
    const int lo = std::max(a, q.clipX0), hi = std::min({m, a + kMTLMaxSpan, q.clipX1});
    if (m - a > kMTLMaxSpan || lo >= hi || q.planes[n + 1] != 0.0f) return false;
    *s = span_at(first_planes, a, y, lo, hi);
    return true;
  }

  // How many rows from y on have first parts that share their columns:
  // their spans in `first`, their v in `v0s`, the longest in `most`.
  int band_rows(int y, sk__nib_span* first, float* v0s, int* most) const {
    int rows = 0;
    while (rows < kNibColumnRows && y + rows < q.y1 && first_part(y + rows, &first[rows]) &&
           q.xs[y + rows - q.y0] == q.xs[y - q.y0] &&
           std::memcmp(&first[rows].u0, &first[0].u0, sizeof(float)) == 0 && first[rows].first == first[0].first) {
      v0s[rows] = first[rows].v0;
      *most = std::max(*most, first[rows].n);
      ++rows;
    }
    return rows;
  }

  // The band's first parts covered together, then the second parts of
  // the rows band_run takes (those upright in one call, their set-up
  // shared), then each row's rest. A row's pixels depend on its own
  // coverage alone, so covering a row's second part before the rows above
  // it are drawn stores what covering it row by row stores.
  void draw_band(int y, const sk__nib_span* first, const float* v0s, int rows, int most) {
    static const float kNone[3] = {0, 0, 0};
    const sk__nib_span& s = first[0];
    sk__nib_cover_column_rows(texels, s.u0, s.du, s.f0, s.df, s.first, most, v0s, rows, band[0], kMTLMaxSpan);
    int runs[kNibColumnRows];
    sk__nib_upright_span seconds[kNibColumnRows];
    int uprights = 0;
    for (int r = 0; r < rows; ++r)
      runs[r] = band_run(y + r, first[r], band_dst(y + r, first[r]), band[r], seconds, &uprights);
    const float* p = second_planes.p;
    sk__nib_cover_upright_spans(texels, p[n], p[5], p[n + 5], seconds, uprights);
    for (int r = 0; r < rows; ++r, ++y) {
      uint16_t* const dst = band_dst(y, first[r]);
      if (runs[r] >= 0) {
        sk__stamp_over_row(dst, band[r], q.planes + 2, kNone, 0, runs[r]);
        continue;
      }
      spans[0] = first[r];
      parts[0] = {q.planes, dst};
      count = done = 1;
      covered = first[r].n;
      cover_at = band[r];
      draw_rest(y);
    }
  }

  // Pixel first.first of row y's first part in a band.
  uint16_t* band_dst(int y, const sk__nib_span& first) const {
    return row_of(y) + 4 * static_cast<size_t>(q.xs[y - q.y0] + first.first);
  }

  // Row y of a band whose first part (its coverage in `cover`, its pixels
  // from dst) has a second part that is one span following on from it in
  // the same colour, or none: the pixels the row's one run takes, that
  // span's coverage to come after the first's (an upright span added to
  // `uprights`, any other covered here), as draw_rest would put them
  // there. -1 (nothing done) for any other row.
  int band_run(int y, const sk__nib_span& left, uint16_t* dst, float* cover, sk__nib_upright_span* uprights,
               int* count) const {
    const int len = left.n;
    if (!q.xm) return len;
    const int m = middle(y), b = q.xe[y - q.y0];
    const int lo = std::max(m, q.clipX0), hi = std::min(b, q.clipX1);
    if (lo >= hi) return len;
    if (b - m > kMTLMaxSpan || row_of(y) + 4 * static_cast<size_t>(lo) != dst + 4 * static_cast<size_t>(len) ||
        len + (hi - lo) > kMTLMaxSpan || std::memcmp(q.planes2 + 2, q.planes + 2, 3 * sizeof(float)) != 0)
      return -1;
    const sk__nib_span s = span_at(second_planes, m, y, lo, hi);
    if (s.dv == 0.0f)
      uprights[(*count)++] = {s.u0, s.v0, s.first, s.n, cover + len};
    else
      sk__nib_cover_row(texels, s.u0, s.du, s.v0, s.dv, s.f0, s.df, s.first, s.n, cover + len);
    return len + s.n;
  }
};

void draw_flat_r16_quad(const MTLFragmentQuad& q, const sk__nib_texels& texels) { FlatR16Quad(q, texels).draw(); }

// Whether a one-colour quad takes draw_upright_r16_quad: a box no wider
// than kNarrowStamp pixels, upright (v does not change along its rows, in
// either part), with one colour in both parts. Wider rows are left to
// draw_flat_r16_quad, whose bands share their columns' work from row to
// row, which there outweighs the work it does for each row.
constexpr int kNarrowStamp = 32;
bool narrow_upright_quad(const MTLFragmentQuad& q) {
  const int n = q.varyingCount;
  if (!q.box || q.xe[0] - q.xs[0] > kNarrowStamp || q.planes[n + 1] != 0.0f) return false;
  return !q.xm || (q.planes2[n + 1] == 0.0f && std::memcmp(q.planes + 2, q.planes2 + 2, 3 * sizeof(float)) == 0);
}

// draw_upright_r16_quad for a split quad: its rows' parts as the halves'
// planes give them (sk__stamp_upright_split_rows), a batch of rows at a
// time.
void draw_upright_split_quad(const MTLFragmentQuad& q, const sk__nib_texels& nib, const StampPlanes& left,
                             const StampPlanes& right) {
  constexpr int kBatch = 32;
  const int n = q.varyingCount, a = q.xs[0], b = q.xe[0];
  sk__stamp_halves h{nullptr, q.targetBytesPerRow, a, b, q.clipX0, q.clipX1, {left.p[n], right.p[n]},
                     {left.p[5], right.p[5]}, {left.p[n + 5], right.p[n + 5]}};
  sk__stamp_split_row rows[kBatch];
  for (int y0 = q.y0; y0 < q.y1; y0 += kBatch) {
    const int count = std::min(kBatch, q.y1 - y0);
    sk__stamp_split_starts(left.uv, right.uv, a, y0, q.xm + (y0 - q.y0), count, rows);
    h.row = reinterpret_cast<uint16_t*>(q.targetRow(y0));
    sk__stamp_upright_split_rows(nib, h, rows, count, q.planes + 2);
  }
}

// draw_stamp_over_quad for a narrow upright quad of one colour with an r16
// nib (narrow_upright_quad): each part of a row is one span (no wider than
// kMTLMaxSpan), with u and v worked out at its start as flat_spans does;
// the spans go over their rows a batch at a time, their coverage worked
// out as it is blended. A split quad's rows go through
// draw_upright_split_quad.
void draw_upright_r16_quad(const MTLFragmentQuad& q, const sk__nib_texels& nib) {
  static_assert(kNarrowStamp <= kMTLMaxSpan);
  constexpr int kBatch = 64;
  sk__stamp_part parts[kBatch];
  int count = 0;
  const int n = q.varyingCount;
  const StampPlanes left(q.planes, q.refX, q.refY, n);
  if (q.xm) return draw_upright_split_quad(q, nib, left, StampPlanes(q.planes2, q.refX2, q.refY2, n));
  for (int y = q.y0; y < q.y1; ++y) {
    if (count == kBatch) sk__stamp_upright_parts(nib, parts, std::exchange(count, 0), q.planes + 2);
    const int a = q.xs[y - q.y0], lo = std::max(a, q.clipX0), hi = std::min(q.xe[y - q.y0], q.clipX1);
    if (lo < hi)
      parts[count++] = {reinterpret_cast<uint16_t*>(q.targetRow(y)), left.u_at(a, y), left.p[n], left.v_at(a, y),
                        left.p[5], left.p[n + 5], a, lo, hi};
  }
  sk__stamp_upright_parts(nib, parts, count, q.planes + 2);
}

// draw_stamp_over_fs a whole quad at a time on an rgba16 target (both
// halves of a split quad, each with its own planes). Where both halves of
// a row hold one colour (a stamp's colour does not vary across it), their
// coverage goes over the row in one run.
void draw_stamp_over_quad(const MTLFragmentQuad& q) {
  MTLTexture* nib = q.args->texture(0);
  // stamp_cover with an r16 nib's texels looked up once for the quad
  // rather than at every span.
  const bool r16 = nib->pixelFormat() == MTLPixelFormatR16Unorm;
  const sk__nib_texels texels = r16 ? sk__nib_texels{nib->levelData(0), nib->levelBytesPerRow(0),
                                                     static_cast<int>(nib->width()), static_cast<int>(nib->height())}
                                    : sk__nib_texels{};
  auto coverOf = [&](const float* v, const float* ddx, int k0, int n, float* out) {
    if (r16) return sk__nib_cover_row(texels, v[0], ddx[0], v[1], ddx[1], v[5], ddx[5], k0, n, out);
    stamp_cover(nib, v, ddx, k0, n, out);
  };
  float cover[kMTLMaxSpan];
  static const float kNone[3] = {0, 0, 0};
  struct Pending {
    uint16_t* dst = nullptr;
    float rgb[3] = {0, 0, 0};
    int n = 0;
  } run_on;
  auto flush = [&] {
    if (run_on.n) sk__stamp_over_row(run_on.dst, cover, run_on.rgb, kNone, 0, run_on.n);
    run_on.n = 0;
  };
  uint16_t* row = nullptr;
  auto span = [&](int x, int k0, int k1, const float* v, const float* ddx) {
    uint16_t* dst = row + 4 * static_cast<size_t>(x + k0);
    const int n = k1 - k0;
    if (ddx[2] != 0.0f || ddx[3] != 0.0f || ddx[4] != 0.0f) {  // the colour varies along the span
      flush();
      coverOf(v, ddx, k0, n, cover);
      sk__stamp_over_row(dst, cover, v + 2, ddx + 2, k0, n);
      return;
    }
    if (!run_on.n || dst != run_on.dst + 4 * static_cast<size_t>(run_on.n) ||
        std::memcmp(v + 2, run_on.rgb, sizeof run_on.rgb) != 0 || run_on.n + n > kMTLMaxSpan) {
      flush();
      run_on.dst = dst;
      std::memcpy(run_on.rgb, v + 2, sizeof run_on.rgb);
    }
    coverOf(v, ddx, k0, n, cover + run_on.n);
    run_on.n += n;
  };
  // A stamp's colour and flow are the same at its four corners: its rows
  // work out only u and v.
  const bool flat = q.varyingCount == 6 && flat_colour(q.planes, 6) && (!q.xm || flat_colour(q.planes2, 6));
  if (flat && r16 && narrow_upright_quad(q)) return draw_upright_r16_quad(q, texels);
  if (flat && r16) return draw_flat_r16_quad(q, texels);
  for (int y = q.y0; y < q.y1; ++y) {
    row = reinterpret_cast<uint16_t*>(q.targetRow(y));
    if (!flat) {
      q.forEachPartSpan(y, span);
    } else {
      const int a = q.xs[y - q.y0], b = q.xe[y - q.y0], m = q.xm ? q.xm[y - q.y0] : b;
      flat_spans(q, q.planes, q.refX, q.refY, y, a, m, span);
      if (q.xm) flat_spans(q, q.planes2, q.refX2, q.refY2, y, m, b, span);
    }
    flush();
  }
}

// Vertex: x, y, r, g, b, a.
void triangles_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* t = in.args->buffer<float>(0);
  const float* v = in.args->buffer<float>(1) + in.vertexID * 6;
  out.position = tile_clip(t, v[0], v[1]);
  for (int i = 0; i < 4; ++i) out.varyings[i] = v[2 + i];
}

void triangles_fs(MTLFragmentSpan& s) {
  for (int k = 0; k < s.count; ++k) {
    float a = s.varying(3, k);
    s.color[k] = float4{s.varying(0, k) * a, s.varying(1, k) * a, s.varying(2, k) * a, a};
  }
}

// Vertex: x, y.
void vector_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* t = in.args->buffer<float>(0);
  const float* v = in.args->buffer<float>(1) + in.vertexID * 2;
  out.position = tile_clip(t, v[0], v[1]);
}

// A fan's triangle k is (0, k + 1, k + 2): vertex 3k + c of the draw reads
// the fan's vertex 0 for c = 0, else k + c.
void draw_vector_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* t = in.args->buffer<float>(0);
  const uint32_t k = in.vertexID / 3, c = in.vertexID % 3;
  const float* v = in.args->buffer<float>(1) + (c == 0 ? 0 : k + c) * 2;
  out.position = tile_clip(t, v[0], v[1]);
}

// The fill colour of fragment constants 0 (premultiplied), black without.
void vector_fill_fs(MTLFragmentSpan& s) {
  const float* c = s.args->buffer<float>(0);
  float4 color = c ? float4{c[0], c[1], c[2], c[3]} : float4{0, 0, 0, 1};
  for (int k = 0; k < s.count; ++k) s.color[k] = color;
}

// Only the stencil counts; the colour is masked off.
void vector_stencil_fs(MTLFragmentSpan& s) {
  for (int k = 0; k < s.count; ++k) s.color[k] = float4{0, 0, 0, 0};
}

// ---- registration -----------------------------------------------------------

std::vector<MTLFunctionConstantDecl> family_constants() {
  return {{"layer_present", MTLDataTypeBool, 0}, {"stage_present", MTLDataTypeBool, 1}, {"blend", MTLDataTypeInt, 2}};
}

void register_composite() {
  MTLFunctionDefinition d;
  d.name = "CompositeFS";
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = 2;
  d.readsDestination = false;  // loaded on the general path only
  d.constants = family_constants();
  d.makeFragment = [](const MTLFunctionConstantValues& c) -> MTLFragmentFunction {
    int blend = c.intValue("blend");
    if (blend < 0 || blend > 15) return {};
    unsigned key = (c.boolValue("layer_present") ? 32u : 0u) + (c.boolValue("stage_present") ? 16u : 0u) +
                   static_cast<unsigned>(blend);
    return MTLSpecialize<64>(key, [](auto k) {
      constexpr unsigned K = decltype(k)::value;
      return MTLFragmentFunction(&composite_fs<(K & 32) != 0, (K & 16) != 0, K & 15>);
    });
  };
  // The quad form for tile passes (composites drawn as one instanced quad).
  d.makeQuadFragment = [](const MTLFunctionConstantValues& c, MTLPixelFormat format) -> MTLQuadFragmentFunction {
    int blend = c.intValue("blend");
    if (format != MTLPixelFormatRGBA16Unorm || blend < 0 || blend > 15) return nullptr;
    unsigned key = (c.boolValue("layer_present") ? 32u : 0u) + (c.boolValue("stage_present") ? 16u : 0u) +
                   static_cast<unsigned>(blend);
    return MTLSpecialize<64>(key, [](auto k) {
      constexpr unsigned K = decltype(k)::value;
      return MTLQuadFragmentFunction(&composite_quad_fs<(K & 32) != 0, (K & 16) != 0, K & 15>);
    });
  };
  d.quadFragmentSplits = true;
  MTLRegisterFunction(d);

  MTLFunctionDefinition stage;
  stage.name = "CompositeStageFS";
  stage.type = MTLFunctionTypeFragment;
  stage.varyingCount = 2;
  stage.readsDestination = false;  // loaded on the general path only
  stage.constants = family_constants();
  stage.makeFragment = [](const MTLFunctionConstantValues& c) -> MTLFragmentFunction {
    if (c.boolValue("layer_present")) return &composite_stage_fs<true>;
    return &composite_stage_fs<false>;
  };
  stage.makeQuadFragment = [](const MTLFunctionConstantValues& c, MTLPixelFormat format) -> MTLQuadFragmentFunction {
    if (format != MTLPixelFormatRGBA16Unorm) return nullptr;
    return c.boolValue("layer_present") ? &composite_stage_quad_fs<true> : &composite_stage_quad_fs<false>;
  };
  stage.quadFragmentSplits = true;
  MTLRegisterFunction(stage);
}

// Functions without constants of their own accept (and ignore) the family's.
void register_plain(const char* name, MTLFunctionType type, int varyings, MTLVertexFunction vs,
                    MTLFragmentFunction fs, bool reads_destination = false) {
  MTLFunctionDefinition d;
  d.name = name;
  d.type = type;
  d.varyingCount = varyings;
  d.readsDestination = reads_destination;
  d.constants = family_constants();
  if (vs) d.makeVertex = [vs](const MTLFunctionConstantValues&) { return vs; };
  if (fs) d.makeFragment = [fs](const MTLFunctionConstantValues&) { return fs; };
  MTLRegisterFunction(d);
}

// The stamps' instanced pipeline: the vertex function with its quad form,
// the fragment function with its quad form for rgba16 targets.
void register_stamp_quads() {
  MTLFunctionDefinition vs;
  vs.name = "DrawStampQuadVS";
  vs.type = MTLFunctionTypeVertex;
  vs.varyingCount = 6;
  vs.constants = family_constants();
  vs.makeVertex = [](const MTLFunctionConstantValues&) -> MTLVertexFunction { return &draw_stamp_quad_vs; };
  vs.makeQuadVertex = [](const MTLFunctionConstantValues&) -> MTLQuadVertexFunction {
    return &draw_stamp_quad_corners;
  };
  MTLRegisterFunction(vs);
  MTLFunctionDefinition fs;
  fs.name = "DrawStampOverFS";
  fs.type = MTLFunctionTypeFragment;
  fs.varyingCount = 6;
  fs.readsDestination = false;  // loaded on the general path only
  fs.constants = family_constants();
  fs.makeFragment = [](const MTLFunctionConstantValues&) -> MTLFragmentFunction { return &draw_stamp_over_fs; };
  fs.makeQuadFragment = [](const MTLFunctionConstantValues&, MTLPixelFormat format) -> MTLQuadFragmentFunction {
    return format == MTLPixelFormatRGBA16Unorm ? &draw_stamp_over_quad : nullptr;
  };
  fs.quadFragmentSplits = true;
  MTLRegisterFunction(fs);
}

}  // namespace

void sk_shaders_register() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto V = MTLFunctionTypeVertex, F = MTLFunctionTypeFragment;
  register_plain("CompositeVS", V, 2, composite_vs, nullptr);
  register_composite();
  register_plain("DrawRectVS", V, 2, draw_rect_vs, nullptr);
  register_plain("DrawRectFS", F, 2, nullptr, draw_rect_fs);
  register_plain("DrawCheckerFS", F, 0, nullptr, draw_checker_fs);
  register_plain("DrawDotFS", F, 2, nullptr, draw_dot_fs);
  register_plain("DrawStampVS", V, 6, draw_stamp_vs, nullptr);
  register_plain("DrawStampFS", F, 6, nullptr, draw_stamp_fs);
  register_stamp_quads();
  register_plain("TrianglesVS", V, 4, triangles_vs, nullptr);
  register_plain("TrianglesFS", F, 4, nullptr, triangles_fs);
  register_plain("VectorFillVS", V, 0, vector_vs, nullptr);
  register_plain("VectorFillFS", F, 0, nullptr, vector_fill_fs);
  register_plain("DrawVectorVS", V, 0, draw_vector_vs, nullptr);
  register_plain("DrawVectorStencilFS", F, 0, nullptr, vector_stencil_fs);
}

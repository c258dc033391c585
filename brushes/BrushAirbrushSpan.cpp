// Drawing one span of stamps into the stage's tiles: blend decisions,
// quads, pattern, paint and carry amounts, the mix state, then one draw
// per stage tile.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/br_inputs.h"
#include "gpu/im_color.h"
#include "platform/base/im_assert.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMTexture.h"
#include "raster/im_stage.h"
#include "brushes/settings/BrushAirbrushSettings.h"

namespace {

constexpr uint32_t kQuadFloats = BrushAirbrush::kQuadFloats;
constexpr uint32_t kQuadBytes = kQuadFloats * sizeof(float);
constexpr uint32_t kMinVbBytes = 278528;

// Stamp flag values of the brush (1 and 2 belong to the draw).
enum : uint32_t {
  kFlagPatternMoving = 8,
  kFlagMixTextures = 16,
  kFlagTiltFade = 32,
  kFlagMixLocal = 64,
  kFlagMixOil = 128,
  kFlagViscosity = 256,
};

float span_clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

void fill_quad(float* q, const im_plot_point_s& p, const float* color, int i, int count) {
  const float v[kQuadFloats] = {p.x,  p.y,  p.rx, p.ry, p.angle, p.px,    p.py,       p.pa, p.ps,
                                color[0] * p.flow, color[1] * p.flow, color[2] * p.flow, p.flow,
                                p.azi, p.elev, p.pressure, float(i + 1) / float(count)};
  std::memcpy(q, v, sizeof v);
}

// True when the mips were made now.
bool generate_mips_if_needed(gpu_cmdbuf cmds, IMTexture* tex) {
  if (!tex || !tex->gpuTextureNeedsMipGen()) return false;
  tex->setGpuTextureNeedsMipGen(false);
  gpu_encoder blit = gpu_blit_begin(cmds);
  gpu_blit_generate_mips(blit, tex->gpuTexture());
  gpu_blit_end(blit);
  gpu_destroy_encoder(blit);
  return true;
}

// The pattern's mode, scale and aspect for this span; no pattern without a
// texture or with mode 0.
struct pattern_setup {
  int mode = 0, style = 1;
  float scale = 1, aspect = 1;
};

pattern_setup pattern_for(const BrushAirbrushSettings& s, const IMTexture* tex) {
  pattern_setup p;
  if (!tex || s.patternMode() == 0) return p;
  float w = float(tex->size().width), h = float(tex->size().height);
  p.mode = s.patternMode();
  p.style = s.patternStyle();
  p.scale = 1 / std::max(s.patternScale(), 0.001f) / w;
  if (p.style == 1) p.scale /= s.size() * s.overrideScale() / 50;
  p.aspect = w / h;
  return p;
}

uint32_t stamp_flags(const BrushAirbrushSettings& s, const pattern_setup& p, float viscosity) {
  int mix = s.mixMode();
  uint32_t flags = 0;
  if (p.style == 1) flags |= kFlagPatternMoving;
  if (mix >= 2 && mix <= 4) flags |= kFlagMixTextures;
  if (s.tiltFade() > 0) flags |= kFlagTiltFade;
  if (mix == 1 || mix == 3) flags |= kFlagMixLocal;
  if (mix == 4) flags |= kFlagMixOil;
  if (viscosity > 0) flags |= kFlagViscosity;
  return flags;
}

// A curve set's value on the span's inputs, or `fallback` without one.
float curve_or(br_input_set_s* set, const im_plot_span_s& span, float fallback) {
  return set ? br_input_set_evaluate(set, span.inputs) : fallback;
}

// Earlier stamps of a span handed over in pieces that reach what the
// piece's box adds to theirs: up to four strips, and for each the stamps
// whose quads reach it.
struct earlier_stamps {
  int strips = 0;
  im_rect strip[4];
  std::vector<uint32_t> picked[4];
  size_t total = 0;
};

// Writes one quad per stamp into the stream buffer (recoloured when the
// colour jitters), then, right after them, the kept quads of the earlier
// stamps picked, and returns the byte offset of the first; `endColor` gets
// the last stamp's colour, unpremultiplied, opaque. With `keep`, the
// stamps' quads are also added to it.
uint32_t write_quads(BrushAirbrush& brush, gpu_buffer vb, const im_plot_span_s& span, const float* color,
                     bool jitter, float endColor[4], const earlier_stamps* earlier, std::vector<float>* keep) {
  uint32_t offset = 0;
  void* curr = nullptr;
  void* term = nullptr;
  const size_t extra = earlier ? earlier->total : 0;
  gpu_buffer_stream_map(vb, kQuadBytes, static_cast<uint32_t>(size_t(span.count) + extra), &offset, &curr, &term);
  float* quads = static_cast<float*>(curr);
  for (int i = 0; i < span.count; ++i) fill_quad(quads + i * kQuadFloats, span.points[i], color, i, span.count);
  float* end = quads + span.count * kQuadFloats;
  if (jitter) brush.jitterStampColorsFrom(quads, end);
  const float* last = end - kQuadFloats;
  im_color c = im_color_unpremultiply(im_color{last[9], last[10], last[11], last[12]});
  endColor[0] = c.r, endColor[1] = c.g, endColor[2] = c.b, endColor[3] = 1;
  float* out = end;
  for (int k = 0; earlier && k < earlier->strips; ++k)
    for (uint32_t i : earlier->picked[k]) out = std::copy_n(&(*keep)[size_t(i) * kQuadFloats], kQuadFloats, out);
  if (keep) keep->insert(keep->end(), quads, end);
  gpu_buffer_stream_unmap(vb, out);
  return offset;
}

// The debug group of a span's draws, "updateStage blend:n", written
// directly: every frame of a stroke makes one.
struct stage_group_name {
  char text[40];
  explicit stage_group_name(int blend) {
    constexpr std::string_view kHead = "updateStage blend:";
    char* at = std::copy(kHead.begin(), kHead.end(), text);
    *std::to_chars(at, text + sizeof text - 1, blend).ptr = '\0';
  }
};

// The tile's clip square in canvas pixels, through any mirror image.
CGRect tile_area(const CGAffineTransform& t) {
  return CGRectApplyAffineTransform(CGRectMake(-1, -1, 2, 2), CGAffineTransformInvert(t));
}

// The last tile's area, kept for its draw: a tile's test and its draw get
// the same transform, and the area is worked out once for both.
class tile_areas {
 public:
  CGRect of(const CGAffineTransform& t) {
    if (!_known || !CGAffineTransformEqualToTransform(t, _transform)) {
      _transform = t;
      _area = tile_area(t);
      _known = true;
    }
    return _area;
  }

 private:
  CGAffineTransform _transform{};
  CGRect _area{};
  bool _known = false;
};

// Everything one span's draws share; the tile fills in the rest.
struct span_draw {
  im_stamps_new_opts_s opts;
  float vsu[28];  // from index 10 on; 0..9 are the tile's
  float fsu[5];
  tile_areas areas;
  bool declaresWork;  // each draw declares its work (see draw_runs)
};

// Canvas box of a quad, a pixel wider all round.
CGRect quad_box(const im_plot_point_s& p) {
  float r = im_plot_point_reach(p);
  return CGRectMake(p.x - r - 1, p.y - r - 1, 2 * r + 2, 2 * r + 2);
}

// Canvas boxes of the span's quads, in a buffer the thread keeps from span
// to span, and the pixels the stamps reach (their boxes' areas, worked out
// in doubles).
const std::vector<CGRect>& quad_boxes(const im_plot_span_s& span, size_t* work) {
  thread_local std::vector<CGRect> boxes;
  boxes.resize(static_cast<size_t>(span.count));
  double area = 0;
  for (int i = 0; i < span.count; ++i) {
    boxes[size_t(i)] = quad_box(span.points[i]);
    const double side = 2.0 * im_plot_point_reach(span.points[i]) + 2;
    area += side * side;
  }
  *work = size_t(area) + 1;
  return boxes;
}

// Whether two boxes of positive size overlap or touch (as
// CGRectIntersectsRect has it), inline: every tile tests every quad.
struct box_test {
  CGFloat x0, y0, x1, y1;
  explicit box_test(CGRect r)
      : x0(r.origin.x), y0(r.origin.y), x1(r.origin.x + r.size.width), y1(r.origin.y + r.size.height) {}
  bool meets(const CGRect& b) const {
    return !(b.origin.x + b.size.width < x0 || x1 < b.origin.x || b.origin.y + b.size.height < y0 ||
             y1 < b.origin.y);
  }
  // The area of a box that meets this one inside it.
  CGFloat within(const CGRect& b) const {
    const CGFloat w = std::min(x1, b.origin.x + b.size.width) - std::max(x0, b.origin.x);
    const CGFloat h = std::min(y1, b.origin.y + b.size.height) - std::max(y0, b.origin.y);
    return std::max<CGFloat>(w, 0) * std::max<CGFloat>(h, 0);
  }
};

// Draws the quads that reach the tile: consecutive runs of them, in span
// order, so quads far from the tile cost nothing there. Where the work is
// shared between workers, each draw declares its quads' boxes within the
// tile as its work (a pixel wider all round than the quads, so never less
// than they shade): the GPU then need not run the quads' vertex stage to
// find it (one worker never looks for it).
void draw_runs(gpu_encoder enc, const std::vector<CGRect>& boxes, CGRect area, const span_draw& d) {
  const size_t n = boxes.size();
  const box_test tile(CGRectStandardize(area));
  for (size_t first = 0; first < n;) {
    while (first < n && !tile.meets(boxes[first])) ++first;
    size_t end = first;
    CGFloat work = 0;
    for (; end < n && tile.meets(boxes[end]); ++end)
      if (d.declaresWork) work += tile.within(boxes[end]);
    if (end == first) break;
    if (d.declaresWork) gpu_render_set_draw_work(enc, static_cast<size_t>(std::ceil(work)));
    im_stamps_new_opts_s o = d.opts;
    o.vs_uniforms = d.vsu;
    o.fs_uniforms = d.fsu;
    o.vb_offset += static_cast<uint32_t>(first) * kQuadBytes;
    o.count = static_cast<uint32_t>(end - first);
    im_draw_stamps_new(enc, &o);
    first = end;
  }
}

void draw_tiles(IMStage& stage, const std::vector<CGRect>& boxes, CGRect bounds, IMLayer* layer, bool linear,
                gpu_cmdbuf cmds, span_draw& d) {
  stage.renderToEachTileInRect(
      bounds, layer, linear, cmds,
      [&](gpu_encoder enc, const CGAffineTransform& t, CGRect tile) {
        const float head[10] = {float(tile.origin.x), float(tile.origin.y), float(tile.size.width),
                                float(tile.size.height), float(t.a), float(t.b), float(t.c), float(t.d),
                                float(t.tx), float(t.ty)};
        std::copy(head, head + 10, d.vsu);
        draw_runs(enc, boxes, d.areas.of(t), d);
      },
      [&](const CGAffineTransform& t) {
        const box_test tile(CGRectStandardize(d.areas.of(t)));
        return std::any_of(boxes.begin(), boxes.end(), [&](const CGRect& b) { return tile.meets(b); });
      });
}

CGRect cg_rect(const im_rect& r) { return CGRectMake(r.x, r.y, r.w, r.h); }

// What box `outer` adds to box `inner` (inside it, or zero): up to four
// strips, left and right full height, top and bottom between them.
int rect_minus(const im_rect& outer, const im_rect& inner, im_rect (&out)[4]) {
  if (inner.w <= 0 || inner.h <= 0) {
    out[0] = outer;
    return outer.w > 0 && outer.h > 0 ? 1 : 0;
  }
  const float ox1 = outer.x + outer.w, oy1 = outer.y + outer.h;
  const float ix1 = inner.x + inner.w, iy1 = inner.y + inner.h;
  const im_rect strips[4] = {{outer.x, outer.y, inner.x - outer.x, outer.h},
                             {ix1, outer.y, ox1 - ix1, outer.h},
                             {inner.x, outer.y, inner.w, inner.y - outer.y},
                             {inner.x, iy1, inner.w, oy1 - iy1}};
  int n = 0;
  for (const im_rect& r : strips)
    if (r.w > 0 && r.h > 0) out[n++] = r;
  return n;
}

earlier_stamps pick_earlier(const im_plot_piece_s& piece) {
  earlier_stamps e;
  im_rect strips[4];
  const int n = rect_minus(piece.bounds, piece.drawn, strips);
  for (int k = 0; k < n; ++k) {
    const box_test strip(cg_rect(strips[k]));
    std::vector<uint32_t>& picked = e.picked[e.strips];
    for (int i = 0; i < piece.first; ++i)
      if (strip.meets(quad_box(piece.points[i]))) picked.push_back(uint32_t(i));
    if (picked.empty()) continue;
    e.total += picked.size();
    e.strip[e.strips++] = strips[k];
  }
  return e;
}

// Draws the earlier stamps picked over their strips, their quads at
// `offset`; returns the pixels their boxes cover.
size_t draw_earlier(IMStage& stage, const im_plot_piece_s& piece, const earlier_stamps& e, uint32_t offset,
                    IMLayer* layer, bool linear, gpu_cmdbuf cmds, const span_draw& draw) {
  std::vector<CGRect> boxes;
  double area = 0;
  for (int k = 0; k < e.strips; ++k) {
    boxes.clear();
    for (uint32_t i : e.picked[k]) {
      boxes.push_back(quad_box(piece.points[i]));
      area += boxes.back().size.width * boxes.back().size.height;
    }
    span_draw d = draw;
    d.opts.vb_offset = offset;
    d.opts.count = static_cast<uint32_t>(boxes.size());
    draw_tiles(stage, boxes, cg_rect(e.strip[k]), layer, linear, cmds, d);
    offset += static_cast<uint32_t>(boxes.size()) * kQuadBytes;
  }
  return size_t(area);
}

}  // namespace

void BrushAirbrush::drawSpan(const im_plot_span_s& span) { drawStamps(span, nullptr); }

void BrushAirbrush::drawPiece(const im_plot_piece_s& piece) {
  if (piece.first == 0) _pieceQuads.clear();
  const im_plot_span_s span{piece.count, const_cast<im_plot_point_s*>(piece.points + piece.first), piece.bounds,
                            piece.inputs};
  drawStamps(span, &piece);
}

void BrushAirbrush::drawStamps(const im_plot_span_s& span, const im_plot_piece_s* piece) {
  const BrushAirbrushSettings& s = *_settings;
  CGRect bounds = CGRectMake(span.bounds.x, span.bounds.y, span.bounds.w, span.bounds.h);
  dirtyRectAdd(bounds);
  std::shared_ptr<IMStage> stage = strokeParams()->stage();
  if (!stage) return;

  // Blend decisions.
  int B = s.blend(), P = strokeParams()->blendMode();
  bool differ = P != B && P != 0;
  bool glazing = differ || s.blendGlaze();
  int stampBlend = glazing ? 0 : B;
  if (!differ && s.blendGlaze()) strokeParams()->setBlendMode(B);
  bool linear = !s.blendGlaze() || s.mixMode() != 0 || s.jitterColorMode() != 0;
  stage->setLinearBlend(linear);
  stage->setViscosity(glazing && !linear ? s.blendViscosity() : 0);

  if (!_texStamp) onSettingsApply();
  IM_ASSERT(_texStamp);
  size_t work = 0;
  const std::vector<CGRect>& boxes = quad_boxes(span, &work);
  gpu_cmdbuf cmds = stampCmds(work);
  // Mips are work of another size: the update is not kept to one thread.
  if (generate_mips_if_needed(cmds, _texStamp.get())) _cmdsWorkKnown = false;
  if (generate_mips_if_needed(cmds, _texPattern.get())) _cmdsWorkKnown = false;

  const earlier_stamps earlier = piece && piece->first > 0 ? pick_earlier(*piece) : earlier_stamps{};
  uint32_t needed = static_cast<uint32_t>(size_t(span.count) + earlier.total) * kQuadBytes;
  if (!_vb.id || gpu_buffer_get_capacity(_vb) < needed) {
    if (_vb.id) gpu_destroy_buffer(_vb);
    gpu_buffer_desc desc;
    desc.bytes = std::max(needed, kMinVbBytes);
    desc.label = "brush vb";
    desc.usage = gpu_usage_stream;
    _vb = gpu_create_buffer(&desc);
    IM_ASSERT(_vb.id);
  }

  static const float kWhite[3] = {1, 1, 1};
  float endColor[4];
  const uint32_t offset = write_quads(*this, _vb, span, linear ? _strokeColor : kWhite,
                                      s.jitterColorMode() != 0, endColor, &earlier, piece ? &_pieceQuads : nullptr);

  // Paint and carry amounts.
  br_input_set_s** curves = _settings->curves();
  float pressure = span.inputs ? span.inputs[br_input_pressure] : 1.0f;
  _mixPaintNext = span_clamp01(s.mixPaint() * curve_or(curves[br_curve_target_paint], span, pressure) +
                          mixInCalc(span));
  if (_mixNeedsClear) {
    _mixPaintPrev = _mixPaintNext;
    _prevSpanPoint = span.points[span.count - 1];
  }
  _mixCarry = span_clamp01(s.mixCarry() * curve_or(curves[br_curve_target_carry], span, 1.0f));

  // The mix state and its window.
  const int mixMode = s.mixMode();
  CGRect window = bounds;
  span_draw d = {};
  if (mixMode >= 2 && mixMode <= 4) {
    window = updateMixForSpan(span, endColor);
    d.opts.mix_tex0 = _mixBuffer[0]->gpuTexture();
    d.opts.mix_tex1 = _mixBuffer[1]->gpuTexture();
  } else if (mixMode == 1) {
    updateMeanForSpan(span, endColor);
    d.opts.mix_tex0 = _mean[0];
    d.opts.mix_tex1 = _mean[1];
  }

  IMLayer* layer = strokeParams()->activeLayer().get();
  if (glazing && !(mixMode >= 2 && mixMode <= 4 && strokeParams()->blendMode() == 0)) layer = nullptr;
  const float viscosity = (!glazing || linear) ? s.blendViscosity() : 0.0f;
  const pattern_setup pattern = pattern_for(s, _texPattern.get());
  const im_plot_point_s& prev = _prevSpanPoint;
  const float vsu[18] = {float(window.origin.x), float(window.origin.y), float(window.size.width),
                         float(window.size.height), float(_prevMixRect.origin.x),
                         float(_prevMixRect.origin.y), pattern.scale, s.patternScatter(),
                         s.patternStrength(), pattern.aspect, _patternJitterOffset[0],
                         _patternJitterOffset[1], s.tiltFade(), prev.angle, prev.x, prev.y, prev.rx, prev.ry};
  std::copy(vsu, vsu + 18, d.vsu + 10);
  const float fsu[5] = {_mixPaintPrev, _mixPaintNext, s.mixCarry(), s.blendStrength(), viscosity};
  std::copy(fsu, fsu + 5, d.fsu);
  d.opts.nib_tex = _texStamp->gpuTexture();
  d.opts.pattern_tex = _texPattern ? _texPattern->gpuTexture() : gpu_texture{0};
  d.opts.blend = stampBlend;
  d.opts.pattern_mode = pattern.mode;
  d.opts.stamp_flags = stamp_flags(s, pattern, viscosity);
  d.opts.count = static_cast<uint32_t>(span.count);
  d.opts.vb = _vb;
  d.opts.vb_offset = offset;
  d.declaresWork = MTLWorkerCount() > 1;
  gpu_cmdbuf_debug_push_(cmds, stage_group_name(stampBlend).text);
  if (earlier.strips > 0) {
    const uint32_t at = offset + static_cast<uint32_t>(span.count) * kQuadBytes;
    stampCmds(draw_earlier(*stage, *piece, earlier, at, layer, linear, cmds, d));
  }
  draw_tiles(*stage, boxes, bounds, layer, linear, cmds, d);
  gpu_cmdbuf_debug_pop(cmds);
  _prevSpanPoint = span.points[span.count - 1];
  _mixPaintPrev = _mixPaintNext;
  _prevMixRect = window;
}

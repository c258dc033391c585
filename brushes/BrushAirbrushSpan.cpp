// Drawing one span of stamps into the stage's tiles.
#include <algorithm>
#include <cstring>

#include "brushes/BrushAirbrush.h"
#include "gpu/im_color.h"
#include "platform/base/im_assert.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMTexture.h"
#include "raster/im_stage.h"
#include "toolsettings/BrushAirbrushSettings.h"

namespace {

constexpr uint32_t kQuadFloats = 17;
constexpr uint32_t kQuadBytes = kQuadFloats * 4;
constexpr uint32_t kMinVbBytes = 278528;

void fill_quad(float* q, const im_plot_point_s& p, const float* color, int i, int count) {
  const float v[kQuadFloats] = {p.x,  p.y,  p.rx, p.ry, p.angle, p.px,    p.py,       p.pa, p.ps,
                                color[0] * p.flow, color[1] * p.flow, color[2] * p.flow, p.flow,
                                p.azi, p.elev, p.pressure, float(i + 1) / float(count)};
  std::memcpy(q, v, sizeof v);
}

}  // namespace

void BrushAirbrush::drawSpan(const im_plot_span_s& span) {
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

  gpu_cmdbuf cmds = getOrCreateCmds();
  if (!_texStamp) onSettingsApply();
  {
    const BrushAirbrush* s = this;  // the assertion names the brush `s`
    IM_ASSERT(s->_texStamp);
  }
  if (_texStamp->gpuTextureNeedsMipGen()) {
    _texStamp->setGpuTextureNeedsMipGen(false);
    gpu_encoder blit = gpu_blit_begin(cmds);
    gpu_blit_generate_mips(blit, _texStamp->gpuTexture());
    gpu_blit_end(blit);
  }

  uint32_t needed = static_cast<uint32_t>(span.count) * kQuadBytes;
  if (!_vb.id || gpu_buffer_get_capacity(_vb) < needed) {
    if (_vb.id) gpu_destroy_buffer(_vb);
    gpu_buffer_desc desc;
    desc.bytes = std::max(needed, kMinVbBytes);
    desc.label = "brush vb";
    desc.usage = gpu_usage_stream;
    _vb = gpu_create_buffer(&desc);
    {
      const BrushAirbrush* s = this;
      IM_ASSERT(s->_vb.id);
    }
  }

  static const float kWhite[3] = {1, 1, 1};
  const float* color = linear ? _strokeColor : kWhite;
  uint32_t offset = 0;
  void* curr = nullptr;
  void* term = nullptr;
  gpu_buffer_stream_map(_vb, kQuadBytes, static_cast<uint32_t>(span.count), &offset, &curr, &term);
  float* quads = static_cast<float*>(curr);
  for (int i = 0; i < span.count; ++i) fill_quad(quads + i * kQuadFloats, span.points[i], color, i, span.count);
  float* end = quads + span.count * kQuadFloats;
  if (s.jitterColorMode() != 0) jitterStampColorsFrom(quads, end);
  gpu_buffer_stream_unmap(_vb, end);

  IMLayer* layer = glazing ? nullptr : strokeParams()->activeLayer().get();
  uint32_t flags = s.tiltFade() > 0 ? 32u : 0u;
  const float fsu[5] = {0, 0, s.mixCarry(), s.blendStrength(),
                        (!glazing || linear) ? s.blendViscosity() : 0.0f};
  const im_plot_point_s& prev = _prevSpanPoint;
  gpu_cmdbuf_debug_push(cmds, "updateStage blend:%d", stampBlend);
  stage->renderToEachTileInRect(
      bounds, layer, linear, cmds, [&](gpu_encoder enc, const CGAffineTransform& t, CGRect tile) {
        const float vsu[28] = {float(tile.origin.x), float(tile.origin.y), float(tile.size.width),
                               float(tile.size.height), float(t.a), float(t.b), float(t.c), float(t.d),
                               float(t.tx), float(t.ty), span.bounds.x, span.bounds.y, span.bounds.w,
                               span.bounds.h, 0, 0, 1, s.patternScatter(), s.patternStrength(), 1,
                               _patternJitterOffset[0], _patternJitterOffset[1], s.tiltFade(),
                               prev.angle, prev.x, prev.y, prev.rx, prev.ry};
        im_stamps_new_opts_s o = {};
        o.nib_tex = _texStamp->gpuTexture();
        o.blend = stampBlend;
        o.pattern_mode = 0;
        o.stamp_flags = flags;
        o.count = static_cast<uint32_t>(span.count);
        o.vb = _vb;
        o.vb_offset = offset;
        o.vs_uniforms = vsu;
        o.fs_uniforms = fsu;
        im_draw_stamps_new(enc, &o);
      });
  gpu_cmdbuf_debug_pop(cmds);
  _prevSpanPoint = span.points[span.count - 1];
}

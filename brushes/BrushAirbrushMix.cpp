// Colour mixing of the stamp brush: the mix textures and mean colours that
// each span loads from the canvas before its stamps are drawn. All GPU work
// goes into the brush's command buffer of the redraw, in order.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "brushes/BrushAirbrush.h"
#include "brushes/IMMath.h"
#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMTiling.h"
#include "brushes/settings/BrushAirbrushSettings.h"

namespace {

// 16-bit float RGBA, shader-writable, full mip chain.
constexpr uint64_t kMixBufferOptions = 0x34;
constexpr int kMaxMeanRegions = 16;

// The square around a stamp; radii may be negative (mirrored stamps).
CGRect square_around(const im_plot_point_s& p) {
  float r = std::max(std::fabs(p.rx), std::fabs(p.ry));
  return CGRectMake(p.x - r, p.y - r, 2 * r, 2 * r);
}

gpu_texture make_mean_texture(uint32_t width) {
  gpu_texture_desc d;
  d.label = "mix mean";
  d.format = gpu_format_rgba16f;
  d.dims_x = width;
  d.dims_y = 1;
  d.mips = 1;
  d.shader_write = true;
  return gpu_create_texture(&d);
}

gpu_encoder begin_pass(gpu_cmdbuf cmds, gpu_texture target, gpu_load load) {
  gpu_render_desc rd;
  rd.color = target;
  rd.color_load = load;
  rd.color_store = gpu_store_store;
  return gpu_render_begin(cmds, &rd);
}

void end_pass(gpu_encoder enc) {
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
}

// The canvas tiles under a rectangle: the layer's tile and the stage's
// colour tile at each tile position (either may be missing). A
// single-channel stage tile holds coverage without colour and is left out.
struct canvas_tiles {
  std::shared_ptr<IMGraphicsBuffer> layer, stage;
};

canvas_tiles tiles_at(IMLayer* layer, IMStage* stage, uint32_t x, uint32_t y) {
  canvas_tiles t;
  if (layer) t.layer = layer->getTileX(x, y);
  if (stage) {
    bool colour = false;
    std::shared_ptr<IMStageTile> s = stage->tileAtX(x, y, &colour);
    if (s && colour) t.stage = s;
  }
  return t;
}

gpu_texture texture_of(const std::shared_ptr<IMGraphicsBuffer>& b) {
  return b ? b->gpuTexture() : gpu_texture{0};
}

// The g-sided square centred on the span's square, on whole pixels.
CGRect window_centred(CGRect square, int g) {
  double left = std::floor(square.origin.x + square.size.width / 2 - g / 2.0);
  double top = std::floor(square.origin.y + square.size.height / 2 - g / 2.0);
  return CGRectMake(left, top, g, g);
}

// The window moved inside the canvas: its far edges first, then its near
// ones (a window larger than the canvas starts at 0).
CGRect window_inside(CGRect w, CGSize canvas) {
  double left = w.origin.x, top = w.origin.y;
  if (left + w.size.width > canvas.width) left = canvas.width - w.size.width;
  if (top + w.size.height > canvas.height) top = canvas.height - w.size.height;
  return CGRectMake(std::max(left, 0.0), std::max(top, 0.0), w.size.width, w.size.height);
}

// Where the canvas comes from: the active layer (or, without one, the
// stage) gives the tile grid.
struct canvas_source {
  std::shared_ptr<IMLayer> layer;
  std::shared_ptr<IMStage> stage;
  uint32_t tileSize() const { return layer ? layer->tileSize() : stage->tileSize(); }
  void forEachTile(CGRect rect, const std::function<void(uint32_t, uint32_t)>& block) const {
    uint32_t xs = uint32_t(layer ? layer->xTiles() : stage->xTiles());
    uint32_t ys = uint32_t(layer ? layer->yTiles() : stage->yTiles());
    IMTiling::forEachTileInRect(rect, tileSize(), xs, ys, block, IMTilingSerial);
  }
};

struct mix_load_args {
  float alpha, paint, feedback;
  const float* colour;
};

// Loads every canvas tile under the window into `target` (whose side
// covers the window) in one render pass.
void load_tiles(gpu_cmdbuf cmds, gpu_texture target, double targetSide, CGRect window,
                const canvas_source& src, const mix_load_args& a) {
  const uint32_t ts = src.tileSize();
  const double scale = targetSide / window.size.width;
  const double left = window.origin.x, top = window.origin.y;
  gpu_cmdbuf_debug_push(cmds, "load (%0.1f,%0.1f %0.1f, %0.1f) scale:%0.1f alpha:%0.1f", left, top,
                        window.size.width, window.size.height, scale, a.alpha);
  gpu_encoder enc = begin_pass(cmds, target, a.alpha >= 1 ? gpu_load_clear : gpu_load_load);
  src.forEachTile(window, [&](uint32_t x, uint32_t y) {
    canvas_tiles t = tiles_at(src.layer.get(), src.stage.get(), x, y);
    if (!t.layer && !t.stage) return;
    im_draw_mix_load(enc, texture_of(t.layer), texture_of(t.stage), src.stage->layerShadowing(),
                     a.colour[0], a.colour[1], a.colour[2], a.paint, a.alpha, a.feedback,
                     float(scale * (double(ts) * x - left)), float(scale * (double(ts) * y - top)),
                     float(scale * ts), float(scale * ts));
    if (t.layer) t.layer->gpuAccessedWith(cmds);
    if (t.stage) t.stage->gpuAccessedWith(cmds);
  });
  end_pass(enc);
  gpu_cmdbuf_debug_pop(cmds);
}

using buffer_ptr = std::shared_ptr<IMGraphicsBuffer>;

// Smears `current` along the span with eight-tap blurs that reach eight
// times further each pass; `current` ends as the texture last written.
void smear(gpu_cmdbuf cmds, const im_plot_span_s& span, int g, float drag, buffer_ptr& current,
           buffer_ptr& scratch) {
  const im_plot_point_s& a = span.points[0];
  const im_plot_point_s& b = span.points[span.count - 1];
  float dist = std::hypot(b.x - a.x, b.y - a.y);
  float ux = dist > 0 ? (b.x - a.x) / dist / float(g) : 0.0f;
  float uy = dist > 0 ? (b.y - a.y) / dist / float(g) : 0.0f;
  float reach = drag * dist;
  if (!(reach > 1)) return;
  for (float v = 1; v < reach; v *= 8) {
    float step = std::min(v, reach / 8);
    gpu_cmdbuf_debug_push(cmds, "smear dist %0.1f", v);
    im_draw_blur(cmds, current->gpuTexture(), scratch->gpuTexture(), true, ux * step, uy * step);
    gpu_cmdbuf_debug_pop(cmds);
    std::swap(current, scratch);
  }
}

// Reduces the canvas under the square to at most 16 region means (one per
// tile it meets, weighted by area) in `means`; returns their count.
int mean_regions(gpu_encoder enc, gpu_cmdbuf cmds, CGRect square, const canvas_source& src,
                 float feedback, gpu_texture means, float weights[kMaxMeanRegions]) {
  const uint32_t ts = src.tileSize();
  const bool shadow = src.stage->layerShadowing();
  int count = 0;
  src.forEachTile(square, [&](uint32_t x, uint32_t y) {
    CGRect tile = CGRectMake(double(ts) * x, double(ts) * y, ts, ts);
    CGRect part = CGRectIntersection(CGRectIntegral(CGRectIntersection(tile, square)), tile);
    if (count >= kMaxMeanRegions || CGRectIsNull(part) || !(part.size.width * part.size.height > 0))
      return;
    canvas_tiles t = tiles_at(src.layer.get(), src.stage.get(), x, y);
    // A shadowing stage tile already is the layer tile with the stroke on it.
    bool alone = shadow && t.stage;
    if (alone) t.layer.reset();
    weights[count] = float(part.size.width * part.size.height);
    im_mean_calc(enc, texture_of(t.layer), texture_of(t.stage), means,
                 int32_t(part.origin.x - tile.origin.x), int32_t(part.origin.y - tile.origin.y),
                 int32_t(part.size.width), int32_t(part.size.height), alone ? 1.0f : feedback, count);
    if (t.layer) t.layer->gpuAccessedWith(cmds);
    if (t.stage) t.stage->gpuAccessedWith(cmds);
    ++count;
  });
  return count;
}

}  // namespace

int BrushAirbrush::checkResizeMixBuffersTo(int needed) {
  // Mixing switched on after the stroke began has no side yet.
  if (_mixDims <= 0) _mixDims = static_cast<int>(std::min(256u, gpu_max_texture_size()));
  if (_settings->mixMode() == 4 && _mixDims < needed) {
    unsigned side = IMMath::nextPow2(static_cast<unsigned>(needed), 256);
    _mixDims = static_cast<int>(std::min(side, gpu_max_texture_size()));
  }
  if (!_mixBuffer[0] || _mixBuffer[0]->size().width != _mixDims) {
    freeMixBuffers();
    CGSize size = CGSizeMake(_mixDims, _mixDims);
    for (auto& b : _mixBuffer) b = IMGraphicsBuffer::poolGetBufferWithSize(size, kMixBufferOptions);
    _mixNeedsClear = true;
  }
  return _mixDims;
}

void BrushAirbrush::freeMixBuffers() {
  for (auto& b : _mixBuffer) {
    if (b) IMGraphicsBuffer::poolPutBuffer(b);
    b.reset();
  }
}

// The scratch texture is cleared rather than loaded: texels the moved mix
// does not cover would otherwise keep an older mix from another place.
void BrushAirbrush::mixScrollDx(float dx, float dy) {
  if (!_mixBuffer[0] || !_mixBuffer[2]) return;
  gpu_cmdbuf cmds = getOrCreateCmds();
  gpu_cmdbuf_debug_push(cmds, "scroll dx:%g dy:%g", dx, dy);
  CGSize size = _mixBuffer[0]->size();
  gpu_encoder enc = begin_pass(cmds, _mixBuffer[2]->gpuTexture(), gpu_load_clear);
  im_draw_quad_tex(enc, _mixBuffer[0]->gpuTexture(), false, dx, dy, float(size.width),
                   float(size.height), 1.0f);
  end_pass(enc);
  gpu_cmdbuf_debug_pop(cmds);
  std::swap(_mixBuffer[0], _mixBuffer[2]);
}

float BrushAirbrush::mixInCalc(const im_plot_span_s& span) {
  float load = _settings->mixLoad();
  if (load <= 0) return 0;
  if (load >= 1) return 1;
  float d = span.points[span.count - 1].dist;
  float reach = _settings->size() * _settings->overrideScale() * (1 / (1 - load) - 1);
  if (!(reach > 0)) return 0;
  return std::max(0.0f, 1 - std::min(d / reach, 1.0f));
}

CGRect BrushAirbrush::updateMixForSpan(const im_plot_span_s& span, const float endColor[4]) {
  gpu_cmdbuf cmds = getOrCreateCmds();
  gpu_cmdbuf_debug_push(cmds, "updateLiquid");
  const int mode = _settings->mixMode();
  CGRect square = mode == 3 ? square_around(span.points[span.count - 1])
                            : CGRectMake(span.bounds.x, span.bounds.y, span.bounds.w, span.bounds.h);
  const int g = checkResizeMixBuffersTo(
      int(std::ceil(std::max(square.size.width, square.size.height))));
  std::swap(_mixBuffer[0], _mixBuffer[1]);
  CGRect window = window_centred(square, g);
  if (_mixNeedsClear) _prevMixRect = window;
  if (mode != 3) window = window_inside(window, strokeParams()->canvasSize());
  if (mode == 2) {
    mixScrollDx(float(-(window.origin.x - _prevMixRect.origin.x)),
                float(-(window.origin.y - _prevMixRect.origin.y)));
  }
  if (!_mixNeedsClear) im_copy_texture(cmds, _mixBuffer[0]->gpuTexture(), _mixBuffer[1]->gpuTexture());
  mix_load_args args{(_mixNeedsClear || mode == 4) ? 1.0f : 1 - _mixCarry,
                     mode == 4 ? 0.0f : _mixPaintNext, _settings->mixFeedback(), endColor};
  load_tiles(cmds, _mixBuffer[1]->gpuTexture(), _mixBuffer[1]->size().width, window,
             canvas_source{strokeParams()->activeLayer(), strokeParams()->stage()}, args);
  if (_mixNeedsClear) {
    _mixNeedsClear = false;
    im_copy_texture(cmds, _mixBuffer[1]->gpuTexture(), _mixBuffer[0]->gpuTexture());
  }
  if (_settings->mixDrag() > 0) smear(cmds, span, g, _settings->mixDrag(), _mixBuffer[1], _mixBuffer[2]);
  if (_settings->mixBlur() > 0) {
    float sigma = _settings->mixBlur() * _settings->size() * _settings->overrideScale();
    im_mps_gaussian_blur(cmds, _mixBuffer[1]->gpuTexture(), _mixBuffer[2]->gpuTexture(), sigma);
    std::swap(_mixBuffer[1], _mixBuffer[2]);
  }
  gpu_encoder blit = gpu_blit_begin(cmds);
  gpu_blit_generate_mips(blit, _mixBuffer[1]->gpuTexture());
  gpu_blit_end(blit);
  gpu_destroy_encoder(blit);
  gpu_cmdbuf_debug_pop(cmds);
  return window;
}

void BrushAirbrush::updateMeanForSpan(const im_plot_span_s& span, const float endColor[4]) {
  CGRect square = square_around(span.points[span.count - 1]);
  freeMixBuffers();
  if (!_means.id) {
    _mean[0] = make_mean_texture(1);
    _mean[1] = make_mean_texture(1);
    _means = make_mean_texture(kMaxMeanRegions);
  }
  std::swap(_mean[0], _mean[1]);
  gpu_encoder enc = gpu_compute_begin(getOrCreateCmds());
  float weights[kMaxMeanRegions] = {};
  int count = mean_regions(enc, getOrCreateCmds(), square,
                           canvas_source{strokeParams()->activeLayer(), strokeParams()->stage()},
                           _settings->mixFeedback(), _means, weights);
  if (count > 0) {
    float sum = 0;
    for (int i = 0; i < count; ++i) sum += weights[i];
    for (int i = 0; i < count; ++i) weights[i] /= sum;
    im_mean_combine(enc, _means, _mean[1], count, weights);
    im_mean_lerp(enc, _mean[0], _mean[1], _mixNeedsClear ? 1.0f : 1 - _mixCarry);
  } else {
    im_mean_lerp(enc, _mean[0], _mean[1], 0);
  }
  if (_mixPaintNext > 0)
    im_mean_lerp_color(enc, _mean[1], endColor[0], endColor[1], endColor[2], 1, _mixPaintNext);
  if (_mixNeedsClear) {
    _mixNeedsClear = false;
    im_mean_lerp(enc, _mean[1], _mean[0], 0);
  }
  gpu_compute_end(enc);
  gpu_destroy_encoder(enc);
}

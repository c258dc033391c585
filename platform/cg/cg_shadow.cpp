// Shadows cast by drawing: the shape's alpha, drawn again into a mask and
// blurred by three box passes (close to a Gaussian of deviation blur / 2),
// painted in the shadow's colour beneath the shape. The state keeps offset and blur in device
// pixels, so a later change of the CTM leaves a set shadow alone.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/cg/cg_check_context.h"
#include "platform/cg/cg_context.h"

namespace {

CGFloat shadowSigma(CGFloat blur) { return std::isfinite(blur) && blur > 0 ? std::min<CGFloat>(blur, 1000) / 2 : 0; }

// Pixels a blur of deviation `sigma` reaches on each side.
int shadowReach(CGFloat sigma) { return int(std::ceil(3 * sigma)) + 1; }

// One running-mean pass of radius `r` along `n` values `step` apart.
void boxPass(uint8_t* p, int n, int step, int r, std::vector<uint8_t>& line) {
  line.resize(size_t(n));
  for (int i = 0; i < n; ++i) line[size_t(i)] = p[i * step];
  const int width = 2 * r + 1;
  uint32_t sum = 0;
  for (int i = -r; i <= r; ++i)
    if (i >= 0 && i < n) sum += line[size_t(i)];
  for (int i = 0; i < n; ++i) {
    p[i * step] = uint8_t((sum + uint32_t(width / 2)) / uint32_t(width));
    int out = i - r, in = i + r + 1;
    if (out >= 0) sum -= line[size_t(out)];
    if (in < n) sum += line[size_t(in)];
  }
}

// The radii of three boxes whose sum of variances is σ²: odd widths wl
// and wl + 2, the first `m` passes the narrower.
std::array<int, 3> boxRadii(CGFloat sigma) {
  const CGFloat ideal = std::sqrt(4 * sigma * sigma + 1);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const CGFloat m = std::round((12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4));
  std::array<int, 3> radii{};
  for (int i = 0; i < 3; ++i) radii[size_t(i)] = (i < m ? wl : wl + 2) / 2;
  return radii;
}

void blurAlpha(cairo_surface_t* mask, CGFloat sigma) {
  if (sigma <= 0) return;
  cairo_surface_flush(mask);
  uint8_t* data = cairo_image_surface_get_data(mask);
  int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
  int stride = cairo_image_surface_get_stride(mask);
  std::vector<uint8_t> line;
  for (int r : boxRadii(sigma)) {
    if (r <= 0) continue;
    for (int y = 0; y < h; ++y) boxPass(data + ptrdiff_t(y) * stride, w, 1, r, line);
    for (int x = 0; x < w; ++x) boxPass(data + x, h, stride, r, line);
  }
  cairo_surface_mark_dirty(mask);
}

}  // namespace

bool CGContext::castsShadow() const {
  const GState& s = state_;
  if (!s.shadowColor || s.shadowColor->patternImage() || s.shadowColor->alpha() <= 0) return false;
  return std::isfinite(s.shadowOffset.width) && std::isfinite(s.shadowOffset.height);
}

CGRect CGContext::withShadow(CGRect bounds) const {
  if (CGRectIsNull(bounds) || CGRectIsInfinite(bounds)) return bounds;
  CGFloat reach = shadowReach(shadowSigma(state_.shadowBlur));
  CGRect cast = CGRectInset(CGRectOffset(bounds, state_.shadowOffset.width, state_.shadowOffset.height), -reach, -reach);
  return CGRectUnion(bounds, cast);
}

void CGContext::paintShadow(cairo_t* cr, const std::function<void(cairo_t*)>& body, const IntBox& box) const {
  CGFloat sigma = shadowSigma(state_.shadowBlur);
  int reach = shadowReach(sigma);
  // Device offset with rows counted from the top; the mask covers the
  // pixels whose shadow can reach the box.
  double dx = state_.shadowOffset.width, dy = -state_.shadowOffset.height;
  double ox = box.x0 - reach - dx, oy = box.y0 - reach - dy;
  cairo_surface_t* mask =
      cairo_image_surface_create(CAIRO_FORMAT_A8, box.x1 - box.x0 + 2 * reach, box.y1 - box.y0 + 2 * reach);
  cairo_surface_set_device_offset(mask, -ox, -oy);
  cairo_t* mc = cairo_create(mask);
  cairo_set_antialias(mc, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  setCairoMatrix(mc, state_.ctm);
  body(mc);
  cairo_destroy(mc);
  cairo_surface_set_device_offset(mask, 0, 0);
  blurAlpha(mask, sigma);
  CGFloat c[4] = {0, 0, 0, 1};
  state_.shadowColor->rgba(c);
  cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
  cairo_mask_surface(cr, mask, ox + dx, oy + dy);
  cairo_surface_destroy(mask);
}

void CGContextSetShadowWithColor(const CGContextRef& c, CGSize offset, CGFloat blur, const CGColorRef& color) {
  CG_CHECK_CONTEXT(c);
  CGContext::GState& s = c->gstate();
  const CGAffineTransform& t = s.ctm;
  s.shadowColor = color;
  s.shadowOffset = CGSizeMake(t.a * offset.width + t.c * offset.height, t.b * offset.width + t.d * offset.height);
  s.shadowBlur = std::isfinite(blur) ? std::max<CGFloat>(0, blur) * std::sqrt(std::fabs(t.a * t.d - t.b * t.c)) : 0;
}

void CGContextSetShadow(const CGContextRef& c, CGSize offset, CGFloat blur) {
  CGContextSetShadowWithColor(c, offset, blur, CGColorCreateGenericGray(0, 1.0 / 3));
}

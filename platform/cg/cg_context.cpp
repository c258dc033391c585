#include "platform/cg/cg_context.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/im_log.h"
#include "platform/cg/cg_check_context.h"
#include "platform/cg/cg_pixel_memory.h"

CGContext::CGContext(void* data, size_t width, size_t height, size_t bytesPerRow, size_t bpc, CGColorSpaceRef space,
                     CGBitmapInfo info, CGPixelFormat format, bool ownsData)
    : data_(data),
      width_(width),
      height_(height),
      bytesPerRow_(bytesPerRow),
      bpc_(bpc),
      space_(std::move(space)),
      info_(info),
      format_(format),
      ownsData_(ownsData) {
  direct_ = (format_.isNativeARGB() || format_.isNativeXRGB()) && bytesPerRow_ % 4 == 0 &&
            reinterpret_cast<uintptr_t>(data_) % 4 == 0;
  if (direct_) {
    surface_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data_),
                                                   format_.hasAlpha() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                   int(width_), int(height_), int(bytesPerRow_));
  } else {
    work_.assign(width_ * height_, 0);
    if (format_.kind == CGPixelFormat::kGray16) loaded_.assign(width_ * height_, 0);
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(work_.data()), CAIRO_FORMAT_ARGB32,
                                                   int(width_), int(height_), int(width_ * 4));
  }
  cr_ = cairo_create(surface_);
  state_.fill = CGColorCreateGenericGray(0, 1);
  state_.stroke = state_.fill;
}

CGContext::~CGContext() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
  if (ownsData_) cg_pixel_memory_free(data_);
}

void CGContext::saveGState() {
  stack_.push_back(state_);
  cairo_save(cr_);
}

void CGContext::restoreGState() {
  if (stack_.empty()) {
    im_log("CGContextRestoreGState: invalid context state (nothing saved)");
    return;
  }
  state_ = std::move(stack_.back());
  stack_.pop_back();
  cairo_restore(cr_);
}

bool cg_transform_is_drawable(const CGAffineTransform& t) {
  CGFloat det = t.a * t.d - t.b * t.c;
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) && std::isfinite(t.tx) &&
         std::isfinite(t.ty) && std::isfinite(det) && det != 0;
}

void CGContext::setCairoMatrix(cairo_t* cr, const CGAffineTransform& t) const {
  CGAffineTransform flip{1, 0, 0, -1, 0, CGFloat(height_)};
  CGAffineTransform m = CGAffineTransformConcat(t, flip);
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
  cairo_set_matrix(cr, &cm);
}

void CGContext::appendPathToCairo(cairo_t* cr, const CGPath& path, const CGAffineTransform& toDevice) const {
  if (!cg_transform_is_drawable(toDevice)) return;
  setCairoMatrix(cr, toDevice);
  CGPoint last{0, 0};
  for (const CGPathElement& e : path.elements()) {
    const CGPoint* p = e.points;
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        cairo_move_to(cr, p[0].x, p[0].y);
        last = p[0];
        break;
      case kCGPathElementAddLineToPoint:
        cairo_line_to(cr, p[0].x, p[0].y);
        last = p[0];
        break;
      case kCGPathElementAddQuadCurveToPoint:
        cairo_curve_to(cr, last.x + 2.0 / 3 * (p[0].x - last.x), last.y + 2.0 / 3 * (p[0].y - last.y),
                       p[1].x + 2.0 / 3 * (p[0].x - p[1].x), p[1].y + 2.0 / 3 * (p[0].y - p[1].y), p[1].x, p[1].y);
        last = p[1];
        break;
      case kCGPathElementAddCurveToPoint:
        cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        last = p[2];
        break;
      case kCGPathElementCloseSubpath:
        cairo_close_path(cr);
        break;
    }
  }
}

void CGContext::setSource(cairo_t* cr, const CGColorRef& color, CGFloat extraAlpha) const {
  if (color && color->patternImage()) {
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, color->patternImage()->cairoSurface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_set_matrix(cr, &saved);
    return;
  }
  CGFloat c[4] = {0, 0, 0, 1};
  if (color) color->rgba(c);
  cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3] * state_.alpha * extraAlpha);
}

CGContext::IntBox CGContext::deviceBox(CGRect bounds) const {
  IntBox b{0, 0, int(width_), int(height_)};
  if (CGRectIsNull(bounds) || CGRectIsInfinite(bounds)) return b;
  if (!std::isfinite(bounds.origin.x) || !std::isfinite(bounds.origin.y) || !std::isfinite(bounds.size.width) ||
      !std::isfinite(bounds.size.height))
    return b;
  // Device y-up to rows counted from the top.
  CGFloat x0 = std::floor(CGRectGetMinX(bounds)) - 1, x1 = std::ceil(CGRectGetMaxX(bounds)) + 1;
  CGFloat y0 = std::floor(CGFloat(height_) - CGRectGetMaxY(bounds)) - 1;
  CGFloat y1 = std::ceil(CGFloat(height_) - CGRectGetMinY(bounds)) + 1;
  b.x0 = int(std::clamp<CGFloat>(x0, 0, CGFloat(width_)));
  b.x1 = int(std::clamp<CGFloat>(x1, 0, CGFloat(width_)));
  b.y0 = int(std::clamp<CGFloat>(y0, 0, CGFloat(height_)));
  b.y1 = int(std::clamp<CGFloat>(y1, 0, CGFloat(height_)));
  return b;
}

void CGContext::load(const IntBox& b) {
  auto* bytes = static_cast<uint8_t*>(data_);
  size_t n = size_t(b.x1 - b.x0);
  for (int y = b.y0; y < b.y1; ++y) {
    const uint8_t* src = bytes + size_t(y) * bytesPerRow_ + size_t(b.x0) * size_t(format_.bytesPerPixel);
    format_.toNative(src, work_.data() + size_t(y) * width_ + size_t(b.x0), n);
    if (!loaded_.empty()) {
      uint8_t* hi = loaded_.data() + size_t(y) * width_ + size_t(b.x0);
      for (size_t i = 0; i < n; ++i) hi[i] = uint8_t(work_[size_t(y) * width_ + size_t(b.x0) + i]);
    }
  }
  cairo_surface_mark_dirty_rectangle(surface_, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
}

void CGContext::store(const IntBox& b) {
  cairo_surface_flush(surface_);
  auto* bytes = static_cast<uint8_t*>(data_);
  size_t n = size_t(b.x1 - b.x0);
  for (int y = b.y0; y < b.y1; ++y) {
    uint8_t* dst = bytes + size_t(y) * bytesPerRow_ + size_t(b.x0) * size_t(format_.bytesPerPixel);
    const uint32_t* src = work_.data() + size_t(y) * width_ + size_t(b.x0);
    if (loaded_.empty()) {
      format_.fromNative(src, dst, n);
      continue;
    }
    // Gray 16: only pixels whose 8-bit value changed are rewritten, so the
    // untouched ones keep their full precision.
    const uint8_t* hi = loaded_.data() + size_t(y) * width_ + size_t(b.x0);
    for (size_t i = 0; i < n; ++i) {
      uint32_t p = src[i];
      if (cg_luma8((p >> 16) & 255, (p >> 8) & 255, p & 255) != hi[i]) format_.fromNative(&src[i], dst + 2 * i, 1);
    }
  }
}

void CGContext::applyStrokeClips(cairo_t* cr) {
  // Each stroked outline masks what was drawn so far: the group becomes the
  // source of a stroke of the outline.
  for (size_t i = 0; i < state_.strokeClips.size(); ++i) {
    const CGStrokedOutline& s = state_.strokeClips[i];
    cairo_pattern_t* group = cairo_pop_group(cr);
    bool last = i + 1 == state_.strokeClips.size();
    if (!last) cairo_push_group(cr);
    cairo_new_path(cr);
    appendPathToCairo(cr, *s.source, s.transform);
    cairo_identity_matrix(cr);
    cairo_set_source(cr, group);
    setCairoMatrix(cr, s.transform);
    cairo_set_line_width(cr, s.lineWidth);
    cairo_set_line_cap(cr, cairo_line_cap_t(s.cap));
    cairo_set_line_join(cr, cairo_line_join_t(s.join));
    cairo_set_miter_limit(cr, s.miterLimit);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_operator(cr, last ? cairo_get_operator(cr) : CAIRO_OPERATOR_OVER);
    cairo_stroke(cr);
    cairo_pattern_destroy(group);
  }
}

namespace {
cairo_operator_t cairoOperator(CGBlendMode m) {
  switch (m) {
    case kCGBlendModeClear:
      return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy:
      return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn:
      return CAIRO_OPERATOR_IN;
    case kCGBlendModeSourceAtop:
      return CAIRO_OPERATOR_ATOP;
    case kCGBlendModeMultiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen:
      return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModePlusLighter:
      return CAIRO_OPERATOR_ADD;
    default:
      return CAIRO_OPERATOR_OVER;
  }
}
}  // namespace

void CGContext::render(CGRect deviceBounds, const std::function<void(cairo_t*)>& body) {
  // A flattened CTM (a zero scale) draws nothing, as on the platform.
  if (!cg_transform_is_drawable(state_.ctm)) return;
  bool shadow = castsShadow();
  IntBox box = deviceBox(shadow ? withShadow(deviceBounds) : deviceBounds);
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
  if (!direct_) load(box);
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_set_antialias(cr_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  bool clipped = !state_.strokeClips.empty();
  if (clipped) cairo_push_group(cr_);
  if (shadow) {
    // The shadow goes down first, over what lies there; the shape then
    // draws over it with the state's blend mode.
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    paintShadow(cr_, body, box);
    cairo_new_path(cr_);
  }
  cairo_set_operator(cr_, clipped ? CAIRO_OPERATOR_OVER : cairoOperator(state_.blend));
  setCairoMatrix(cr_, state_.ctm);
  body(cr_);
  if (clipped) {
    cairo_set_operator(cr_, cairoOperator(state_.blend));
    applyStrokeClips(cr_);
  }
  cairo_restore(cr_);
  if (!direct_)
    store(box);
  else
    cairo_surface_flush(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) recover();
}

void CGContext::recover() {
  // Cairo stops drawing for good after an error; start a fresh drawing
  // state with the same saved-state depth (clips are lost).
  im_log("CGContext: drawing error (%s); drawing state reset", cairo_status_to_string(cairo_status(cr_)));
  cairo_destroy(cr_);
  cr_ = cairo_create(surface_);
  for (size_t i = 0; i < stack_.size(); ++i) cairo_save(cr_);
}

// ---- State functions ----

void CGContextSaveGState(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c);
  c->saveGState();
}
void CGContextRestoreGState(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c);
  c->restoreGState();
}
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) {
  CG_CHECK_CONTEXT(c);
  c->gstate().ctm = CGAffineTransformTranslate(c->gstate().ctm, tx, ty);
}
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) {
  CG_CHECK_CONTEXT(c);
  c->gstate().ctm = CGAffineTransformScale(c->gstate().ctm, sx, sy);
}
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle) {
  CG_CHECK_CONTEXT(c);
  c->gstate().ctm = CGAffineTransformRotate(c->gstate().ctm, angle);
}
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform t) {
  CG_CHECK_CONTEXT(c);
  c->gstate().ctm = CGAffineTransformConcat(t, c->gstate().ctm);
}
CGAffineTransform CGContextGetCTM(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c, CGAffineTransformIdentity);
  return c->gstate().ctm;
}
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode) {
  CG_CHECK_CONTEXT(c);
  c->gstate().blend = mode;
}
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha) {
  CG_CHECK_CONTEXT(c);
  c->gstate().alpha = std::clamp<CGFloat>(alpha, 0, 1);
}
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias) {
  CG_CHECK_CONTEXT(c);
  c->gstate().antialias = antialias;
}
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q) {
  CG_CHECK_CONTEXT(c);
  c->gstate().interpolation = q;
}
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c, kCGInterpolationDefault);
  return c->gstate().interpolation;
}
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CG_CHECK_CONTEXT(c);
  c->gstate().fill = CGColorCreateGenericRGB(r, g, b, a);
}
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CG_CHECK_CONTEXT(c);
  c->gstate().stroke = CGColorCreateGenericRGB(r, g, b, a);
}
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat a) {
  CG_CHECK_CONTEXT(c);
  c->gstate().fill = CGColorCreateGenericGray(gray, a);
}
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat a) {
  CG_CHECK_CONTEXT(c);
  c->gstate().stroke = CGColorCreateGenericGray(gray, a);
}
void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color) {
  CG_CHECK_CONTEXT(c);
  c->gstate().fill = color;
}
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color) {
  CG_CHECK_CONTEXT(c);
  c->gstate().stroke = color;
}
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width) {
  CG_CHECK_CONTEXT(c);
  c->gstate().lineWidth = width;
}
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap) {
  CG_CHECK_CONTEXT(c);
  c->gstate().cap = cap;
}
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join) {
  CG_CHECK_CONTEXT(c);
  c->gstate().join = join;
}
void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit) {
  CG_CHECK_CONTEXT(c);
  c->gstate().miterLimit = limit;
}
void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat* lengths, size_t count) {
  CG_CHECK_CONTEXT(c);
  c->gstate().dashes.assign(lengths, lengths ? lengths + count : lengths);
  c->gstate().dashPhase = phase;
}

// ---- The current path ----

namespace {
CGAffineTransform ctmOf(const CGContextRef& c) { return c->gstate().ctm; }
CGMutablePathRef pathOf(const CGContextRef& c) {
  // A non-owning handle on the context's path for the CGPath builders.
  return CGMutablePathRef(std::shared_ptr<void>(), &c->path());
}
}  // namespace

void CGContextBeginPath(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c);
  c->path() = CGPath();
}
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathMoveToPoint(pathOf(c), &m, x, y);
}
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathAddLineToPoint(pathOf(c), &m, x, y);
}
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathAddCurveToPoint(pathOf(c), &m, cp1x, cp1y, cp2x, cp2y, x, y);
}
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathAddQuadCurveToPoint(pathOf(c), &m, cpx, cpy, x, y);
}
void CGContextClosePath(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c);
  CGPathCloseSubpath(pathOf(c));
}
void CGContextAddRect(const CGContextRef& c, CGRect rect) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathAddRect(pathOf(c), &m, rect);
}
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathAddEllipseInRect(pathOf(c), &m, rect);
}
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathAddArc(pathOf(c), &m, x, y, radius, startAngle, endAngle, clockwise != 0);
}
void CGContextAddLines(const CGContextRef& c, const CGPoint* points, size_t count) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathAddLines(pathOf(c), &m, points, count);
}
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path) {
  CG_CHECK_CONTEXT(c);
  auto m = ctmOf(c);
  CGPathAddPath(pathOf(c), &m, path);
}
bool CGContextIsPathEmpty(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c, true);
  return c->path().isEmpty();
}

CGRect CGContextGetPathBoundingBox(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c, CGRectNull);
  auto copy = std::make_shared<const CGPath>(c->path());
  return CGRectApplyAffineTransform(CGPathGetPathBoundingBox(copy), CGAffineTransformInvert(ctmOf(c)));
}

CGPathRef CGContextCopyPath(const CGContextRef& c) {
  CG_CHECK_CONTEXT(c, nullptr);
  auto inv = CGAffineTransformInvert(ctmOf(c));
  return CGPathCreateCopyByTransformingPath(std::make_shared<const CGPath>(c->path()), &inv);
}

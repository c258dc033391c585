#pragma once
// Drawing contexts over bitmaps (made by cg_bitmap_context.h), drawn with
// Cairo. User space starts y-up with its origin at the bottom-left corner
// of the bitmap; the first row in memory is the top row.
//
// Gray contexts (8 and 16 bits, no alpha) behave as the platform's: drawing
// gray g with opacity a leaves g·a + dst·(1 − a); colour drawn into them
// becomes its luma (0.299 R + 0.587 G + 0.114 B).
#include <functional>
#include <memory>
#include <vector>

#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_color.h"
#include "platform/cg/cg_gradient.h"
#include "platform/cg/cg_image.h"
#include "platform/cg/cg_path.h"
#include "platform/cg/cg_pixel_format.h"

typedef struct _cairo cairo_t;

enum CGBlendMode {
  kCGBlendModeNormal = 0,
  kCGBlendModeMultiply = 1,
  kCGBlendModeScreen = 2,
  kCGBlendModeClear = 16,
  kCGBlendModeCopy = 17,
  kCGBlendModeSourceIn = 18,
  kCGBlendModeSourceAtop = 20,
  kCGBlendModePlusLighter = 27,  // sums, clamped at white
};

enum CGInterpolationQuality {
  kCGInterpolationDefault = 0,
  kCGInterpolationNone = 1,
  kCGInterpolationLow = 2,
  kCGInterpolationHigh = 3,
  kCGInterpolationMedium = 4,
};

enum CGPathDrawingMode {
  kCGPathFill = 0,
  kCGPathEOFill = 1,
  kCGPathStroke = 2,
  kCGPathFillStroke = 3,
  kCGPathEOFillStroke = 4,
};

class CGContext {
 public:
  // The graphics state saved and restored by CGContextSaveGState and
  // CGContextRestoreGState (the clip lives in Cairo's own state).
  struct GState {
    CGAffineTransform ctm = CGAffineTransformIdentity;
    CGColorRef fill, stroke;
    CGFloat alpha = 1;
    CGBlendMode blend = kCGBlendModeNormal;
    bool antialias = true;
    CGInterpolationQuality interpolation = kCGInterpolationDefault;
    CGFloat lineWidth = 1;
    CGLineCap cap = kCGLineCapButt;
    CGLineJoin join = kCGLineJoinMiter;
    CGFloat miterLimit = 10;
    std::vector<CGFloat> dashes;
    CGFloat dashPhase = 0;
    // Clips to stroked outlines, in device space (y-up).
    std::vector<CGStrokedOutline> strokeClips;
    // The shadow cast by what is drawn: offset and blur in device pixels
    // (y-up), taken through the CTM when the shadow was set. No colour
    // (or a clear one) casts none.
    CGColorRef shadowColor;
    CGSize shadowOffset{0, 0};
    CGFloat shadowBlur = 0;
  };

  CGContext(void* data, size_t width, size_t height, size_t bytesPerRow, size_t bitsPerComponent, CGColorSpaceRef space,
            CGBitmapInfo info, CGPixelFormat format, bool ownsData);
  ~CGContext();
  CGContext(const CGContext&) = delete;
  CGContext& operator=(const CGContext&) = delete;

  void* data() const { return data_; }
  size_t width() const { return width_; }
  size_t height() const { return height_; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  size_t bitsPerComponent() const { return bpc_; }
  const CGColorSpaceRef& colorSpace() const { return space_; }
  CGBitmapInfo bitmapInfo() const { return info_; }
  const CGPixelFormat& format() const { return format_; }

  GState& gstate() { return state_; }
  const GState& gstate() const { return state_; }
  void saveGState();
  void restoreGState();
  // The current path, in device space (the CTM applied when each element
  // was added).
  CGPath& path() { return path_; }

  // Runs `body` to draw: the Cairo matrix is the CTM (over the device
  // flip), antialiasing and the blend mode's operator are set, and the
  // clip (including clips to stroked outlines) applies. `deviceBounds`
  // (y-up device space; null for the whole clip) limits the pixels a
  // converted or gray bitmap has to exchange with Cairo.
  void render(CGRect deviceBounds, const std::function<void(cairo_t*)>& body);
  // Appends `path` to Cairo's path, its points mapped by `toDevice` into
  // device space (nothing for a transform that cannot be inverted).
  void appendPathToCairo(cairo_t* cr, const CGPath& path, const CGAffineTransform& toDevice) const;
  // Sets the Cairo matrix to `t` followed by the device flip.
  void setCairoMatrix(cairo_t* cr, const CGAffineTransform& t) const;
  // Sets the source to `color` at the state's alpha (pattern colours tile
  // their image from the top-left corner of the bitmap).
  void setSource(cairo_t* cr, const CGColorRef& color, CGFloat extraAlpha = 1) const;
  cairo_t* cairo() const { return cr_; }

 private:
  struct IntBox {
    int x0, y0, x1, y1;
  };
  IntBox deviceBox(CGRect deviceBounds) const;
  void load(const IntBox& b);
  void store(const IntBox& b);
  void applyStrokeClips(cairo_t* cr);
  bool castsShadow() const;
  CGRect withShadow(CGRect deviceBounds) const;
  void paintShadow(cairo_t* cr, const std::function<void(cairo_t*)>& body, const IntBox& box) const;
  void recover();

  void* data_;
  size_t width_, height_, bytesPerRow_, bpc_;
  CGColorSpaceRef space_;
  CGBitmapInfo info_;
  CGPixelFormat format_;
  bool ownsData_;
  bool direct_;                  // Cairo draws straight into `data_`
  std::vector<uint32_t> work_;   // native scratch for the other layouts
  std::vector<uint8_t> loaded_;  // high bytes loaded from a gray-16 bitmap
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  GState state_;
  std::vector<GState> stack_;
  CGPath path_;
};
using CGContextRef = std::shared_ptr<CGContext>;

// True for a transform with finite entries that can be inverted (one that
// maps areas to areas).
bool cg_transform_is_drawable(const CGAffineTransform& t);

// State.
void CGContextSaveGState(const CGContextRef& c);
void CGContextRestoreGState(const CGContextRef& c);
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle);
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform t);
CGAffineTransform CGContextGetCTM(const CGContextRef& c);
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode);
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha);
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias);
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q);
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c);
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat a);
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat a);
void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color);
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color);
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width);
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join);
void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit);
// Everything drawn after this casts a shadow of `color` moved by `offset`
// and softened by `blur` (about twice the deviation of a Gaussian). Offset
// and blur go through the CTM as it is now, so in a view's flipped context
// a positive height casts downwards, and they follow the screen scale; a
// null colour turns the shadow off. The shadow lies beneath the shape and
// both are clipped.
void CGContextSetShadowWithColor(const CGContextRef& c, CGSize offset, CGFloat blur, const CGColorRef& color);
// A shadow of black at a third opacity.
void CGContextSetShadow(const CGContextRef& c, CGSize offset, CGFloat blur);
// `lengths` nullptr or `count` 0 turns dashing off.
void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat* lengths, size_t count);

// The current path (points mapped by the CTM as they are added).
void CGContextBeginPath(const CGContextRef& c);
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextClosePath(const CGContextRef& c);
void CGContextAddRect(const CGContextRef& c, CGRect rect);
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect);
// A circular arc about (x, y) from `startAngle` to `endAngle` (radians; in
// the user space, so with y down a positive angle turns clockwise on
// screen); `clockwise` 1 runs with decreasing angles. A line joins the
// current point to the arc's start.
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise);
void CGContextAddLines(const CGContextRef& c, const CGPoint* points, size_t count);
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path);
bool CGContextIsPathEmpty(const CGContextRef& c);
// In user space; null when the path is empty.
CGRect CGContextGetPathBoundingBox(const CGContextRef& c);
// The current path in user space.
CGPathRef CGContextCopyPath(const CGContextRef& c);

// Painting the current path (each consumes it).
void CGContextFillPath(const CGContextRef& c);    // non-zero winding
void CGContextEOFillPath(const CGContextRef& c);  // even-odd
void CGContextStrokePath(const CGContextRef& c);
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode);
void CGContextClip(const CGContextRef& c);
void CGContextEOClip(const CGContextRef& c);
void CGContextClipToRect(const CGContextRef& c, CGRect rect);
// In user space.
CGRect CGContextGetClipBoundingBox(const CGContextRef& c);

// Shapes (these leave the current path alone).
void CGContextFillRect(const CGContextRef& c, CGRect rect);
void CGContextFillRects(const CGContextRef& c, const CGRect* rects, size_t count);
void CGContextStrokeRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width);
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect);
// Pairs of points, each pair one segment.
void CGContextStrokeLineSegments(const CGContextRef& c, const CGPoint* points, size_t count);
// Makes the rectangle transparent (black in bitmaps without alpha),
// whatever the blend mode.
void CGContextClearRect(const CGContextRef& c, CGRect rect);

// Gradients and images.
void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint start, CGPoint end,
                                 unsigned options);
// The gradient between two circles; with the default options nothing is
// drawn outside the end circle or inside the start circle.
void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius, unsigned options);
// Draws the image upright (its top row at the rectangle's maximum y),
// scaled to fill the rectangle.
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);
// Repeats the image over the clip: one copy fills `rect`, the others
// follow at multiples of its size.
void CGContextDrawTiledImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);

// The transform view: creation from a layer, a selection or a placed image,
// the commands, and drawing through the compositor's transform preview.
// The starting transform maps the canvas-sized source rectangle onto the
// rectangle the pixels came from, so an untouched Done redraws in place.
#include "desktop/IMXformView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/SketchView.h"
#include "desktop/xform_geometry.h"
#include "gpu/gpu_metal.h"
#include "panels/IMDashedLineView.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/MTLDevice.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITwoFingerGestureRecognizer.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/im_cocoa_images.h"
#include "util/transform.h"

namespace {

constexpr const char* kFilterKey = "xform-filter";
constexpr uint64_t kDetileOptions = 32;

// Canvas orientation codes and the turn a placed image takes for each.
double placingAngle(int orientation) {
  // Indexed directly by the code, so the range check below must stay in step with the eight
  // entries; code 0 and anything outside 1 to 7 mean no turn.
  static const double kAngles[8] = {0, std::numbers::pi, std::numbers::pi / 2, -std::numbers::pi / 2,
                                    std::numbers::pi, std::numbers::pi, std::numbers::pi / 2,
                                    -std::numbers::pi / 2};
  return orientation >= 1 && orientation <= 7 ? kAngles[orientation] : 0;
}

// These are exactly the codes whose entry in kAngles is plus or minus a quarter turn; change the
// two together.
bool quarterTurned(int orientation) {
  return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
}

// Only these exact spellings count, so "yes" or "True" is false, as is a missing parameter.
bool truthy(const NSAny& v) {
  if (v.isString()) return v.string() == "true" || v.string() == "YES" || v.string() == "1";
  return v.isNumber() && v.boolValue();
}

// Applies a first and b second, the row-vector order of Core Animation. Swapping the arguments
// changes the result as soon as a turn or scale meets a move.
CATransform3D xformThen(const CATransform3D& a, const CATransform3D& b) { return CATransform3DConcat(a, b); }

// Moves c to zero, turns, and moves back, so c itself stays put. With c at (100, 0), a bare 45
// degree turn would swing it to about (70.7, 70.7).
CATransform3D rotationAbout(double angle, CGPoint c) {
  return xformThen(xformThen(CATransform3DMakeTranslation(-c.x, -c.y, 0), CATransform3DMakeRotation(angle, 0, 0, 1)),
              CATransform3DMakeTranslation(c.x, c.y, 0));
}

}  // namespace

// Paused together with enableSetNeedsDisplay means MetalKit draws on request only, so a change to
// drawn state must be followed by setNeedsDisplay. Automatic drawable sizing is off because create
// fixes the drawable at the canvas size.
IMXformView::IMXformView(CGRect frame) : MTKView(frame, MTLCreateSystemDefaultDevice()) {
  setMultipleTouchEnabled(true);
  setExclusiveTouch(false);
  setUserInteractionEnabled(true);
  setColorPixelFormat(MTLPixelFormatBGRA8Unorm);
  setEnableSetNeedsDisplay(true);
  setPaused(true);
  setAutoResizeDrawable(false);
  setFramebufferOnly(true);
}

// Snap and filter are saved here, so they persist after Cancel as well as Done. The created_ test
// keeps a view that never started from overwriting the stored choices with its defaults. The
// outline lines are subviews of the container and may outlive this view, so their animation is
// stopped explicitly.
IMXformView::~IMXformView() {
  if (!created_) return;
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setBool(snap_, snapKey_);
  defaults->setInteger(filter_, kFilterKey);
  for (auto& line : lines_) line->setAnimated(false);
}

std::shared_ptr<IMXformView> IMXformView::make(CGRect frame) { return std::make_shared<IMXformView>(frame); }

std::shared_ptr<IMXformView> IMXformView::self() {
  return std::static_pointer_cast<IMXformView>(sharedView());
}

// Call it once, with the view already in its container and already framed and transformed: lines
// and handles go into superview(), and the visible area is worked out from the current geometry. A
// second call would append another set of lines.
bool IMXformView::create(const std::shared_ptr<SketchView>& canvas, const NSAny& params) {
  if (!canvas || !canvas->getLayer(canvas->activeLayer())) return false;
  const bool placing = params["title"].isString();
  snapKey_ = placing ? "xform-snap-place" : "xform-snap";
  auto defaults = NSUserDefaults::standardUserDefaults();
  snap_ = defaults->boolForKey(snapKey_);
  // Without a stored number filter_ keeps its default of 1; a stored one is clamped, so 7 becomes
  // 2.
  if (defaults->objectForKey(kFilterKey).isNumber())
    filter_ = int32_t(std::clamp<int64_t>(defaults->integerForKey(kFilterKey), 0, 2));
  sketchView_ = canvas;
  activeLayer_ = canvas->activeLayer();
  canvasSize_ = canvas->getCanvasSize();
  compositor_ = canvas->compositor();
  xform_ = CATransform3DIdentity;
  CGPoint origin = CGPointZero;
  std::shared_ptr<IMLayer> source;
  // takePixels reads activeLayer_ and canvasSize_, so both are set before this call, and
  // startTransform later needs the size of the buffer it makes.
  if (!takePixels(canvas, params, &origin, &source)) return false;
  created_ = true;
  makeLines();
  // One drawable pixel per canvas pixel, whatever the zoom: a 2048 by 1536 canvas shown at a
  // quarter size still renders 2048 by 1536.
  setDrawableSize(canvasSize_);
  if (auto container = superview()) {
    // The container's bounds expressed in canvas pixels, so only the part on show is composited.
    // At zoom 2, a container 1000 points wide covers 500 canvas pixels.
    const CGRect visible = container->convertRectToView(container->bounds(), sharedView());
    scissorRect_ = CGRectIntegral(
        CGRectIntersection(visible, CGRectMake(0, 0, canvasSize_.width, canvasSize_.height)));
  } else {
    scissorRect_ = CGRectMake(0, 0, canvasSize_.width, canvasSize_.height);
  }
  // A null rectangle, the result when canvas and container do not meet, has infinite coordinates;
  // the compositor gets an empty one instead.
  if (CGRectIsNull(scissorRect_)) scissorRect_ = CGRectZero;
  startTransform(origin, *source, placing, canvas->currentOrientation());
  for (int i = 0; i < kHandleCount; i++) {
    handles_[size_t(i)] = TransformHandle::make(size_t(i), std::static_pointer_cast<TransformHandleDelegate>(self()));
    if (auto container = superview()) container->addSubview(handles_[size_t(i)]);
  }
  placeHandles(0xFF);
  setNeedsDisplay();
  if (truthy(params["tiled"])) setTiled(true);
  return true;
}

// The pixels to transform and the rectangle they came from.
bool IMXformView::takePixels(const std::shared_ptr<SketchView>& canvas, const NSAny& params, CGPoint* origin,
                             std::shared_ptr<IMLayer>* source) {
  const NSAny x = params["x"], y = params["y"];
  *origin = CGPointMake(x.isNumber() ? x.doubleValue() : 0, y.isNumber() ? y.doubleValue() : 0);
  std::shared_ptr<IMLayer> layer = canvas->getLayer(activeLayer_);
  *source = layer;
  // source already holds the whole layer here. It must not follow the later switch to the selected
  // part, because startTransform scales by its size.
  const std::shared_ptr<UIImage> image = params["image"].objectAs<UIImage>();
  if (image) {
    if (!image->CGImage()) return false;
    const CGSize size = image->size();
    // Written as a negated test so that a NaN size is refused too.
    if (!(size.width >= 1 && size.height >= 1)) return false;
    // When placing an image the entire active layer stays behind as background, since none of its
    // pixels are being moved.
    unselectedLayer_ = layer;
    xformLayer_ = im_buffer_from_image(image, true);
    return xformLayer_ != nullptr;
  }
  const std::shared_ptr<IMSelection> selection = canvas->selection();
  const bool selected = selection && selection->active();
  if (selected) {
    std::shared_ptr<IMLayer> inside, outside;
    // The part outside the selection is kept separately, so it can be drawn in place beneath the
    // moving part. With neither a selection nor an image, unselectedLayer_ stays null.
    layer->selectionSplitTo(&inside, &outside, *selection);
    unselectedLayer_ = outside;
    layer = inside;
  }
  CGRect bounds = selected ? selection->bounds() : layer->getBounds();
  const CGRect canvasRect = CGRectMake(0, 0, canvasSize_.width, canvasSize_.height);
  // Clips to the canvas, then rounds outwards to whole pixels. Bounds of (-20, 10, 100, 50) become
  // (0, 10, 80, 50), and the origin becomes (0, 10). If nothing is left, the full canvas is taken
  // and the origin from the parameters stands.
  if (!CGRectIsNull(bounds)) bounds = CGRectIntegral(CGRectIntersection(bounds, canvasRect));
  if (CGRectIsNull(bounds) || CGRectIsEmpty(bounds)) {
    bounds = canvasRect;
  } else {
    *origin = bounds.origin;
  }
  xformLayer_ = layer->deTileToBufferWithBounds(bounds, false, kDetileOptions, gpu_cmdbuf{0});
  return xformLayer_ != nullptr;
}

void IMXformView::makeLines() {
  auto container = superview();
  for (int i = 0; i < 4; i++) {
    auto line = std::make_shared<IMDashedLineView>();
    line->setAnimated(true);
    lines_.push_back(line);
    if (container) container->addSubview(line);
  }
  for (int i = 0; i < 6; i++) {
    auto line = std::make_shared<IMDashedLineView>(IMStyle::color(kIMStyleAccent));
    line->setHidden(true);
    snapLines_.push_back(line);
    if (container) container->addSubview(line);
  }
}

void IMXformView::startTransform(CGPoint origin, const IMLayer& source, bool placing, int orientation) {
  const CGSize size = xformLayer_->size();
  const double w = size.width, h = size.height, Lw = source.size().width, Lh = source.size().height;
  // Positions are measured from the centre, hence the half sizes. For a 200 pixel wide piece at x
  // 100 in a 1000 pixel layer, the scale is 0.2 and the move 100 + 100 - 500 = -300, which puts
  // its centre at x 200.
  xform_ = xformThen(CATransform3DMakeScale(w / Lw, h / Lh, 1),
                CATransform3DMakeTranslation(origin.x + w / 2 - Lw / 2, origin.y + h / 2 - Lh / 2, 0));
  xformOriginal_ = touchStartTransform_ = xform_;
  // Content wholly off screen starts on the screen's centre.
  auto container = superview();
  const CGRect screen = UIScreen::mainScreen()->bounds();
  const CGRect inView = CGRectMake(origin.x, origin.y, w, h);
  if (container && !CGRectIntersectsRect(convertRectToView(inView, nullptr), screen)) {
    const CGPoint centre = convertPointFromView(CGPointMake(CGRectGetMidX(screen), CGRectGetMidY(screen)), nullptr);
    const CATransform3D move = CATransform3DMakeTranslation(centre.x - (origin.x + w / 2),
                                                            centre.y - (origin.y + h / 2), 0);
    // xformOriginal_ is deliberately not moved along, so resetTransform returns to the source
    // rectangle and not to this centred position.
    xform_ = touchStartTransform_ = xformThen(xform_, move);
  }
  if (!placing) return;
  const double angle = placingAngle(orientation);
  const double W = canvasSize_.width, H = canvasSize_.height;
  double d = 1;
  // An image whose diagonal fits within the canvas's keeps its size. Unturned, a 2000 by 1000
  // image on a 1000 by 800 canvas gets min(0.5, 0.8) = 0.5.
  if (std::hypot(W, H) < std::hypot(w, h)) d = angle == 0 ? std::min(W / w, H / h) : std::min(W / h, H / w);
  // Replaces the transform built above. It has no translation, so a placed image starts at the
  // canvas centre and the origin plays no part.
  xform_ = xformThen(CATransform3DMakeScale(w * d / Lw, h * d / Lh, 1), CATransform3DMakeRotation(angle, 0, 0, 1));
  touchStartTransform_ = xform_;
}

// ---- commands ----

void IMXformView::setCommandTransform(const CATransform3D& t) {
  xform_ = touchStartTransform_ = t;
  setNeedsDisplay();
  placeHandles(0xFF);
}

// The mirror comes before xform_, so it acts along the image's own axes and about its centre. On a
// canvas turned a quarter, the horizontal seen on screen is the image's vertical, so the other
// axis is negated; flipY is the counterpart.
void IMXformView::flipX() {
  const bool turned = sketchView_ && quarterTurned(sketchView_->currentOrientation());
  setCommandTransform(xformThen(CATransform3DMakeScale(turned ? 1 : -1, turned ? -1 : 1, 1), xform_));
}

void IMXformView::flipY() {
  const bool turned = sketchView_ && quarterTurned(sketchView_->currentOrientation());
  setCommandTransform(xformThen(CATransform3DMakeScale(turned ? -1 : 1, turned ? 1 : -1, 1), xform_));
}

// The turn comes after xform_ and pivots on the point where the image's centre now lies, so the
// picture spins in place.
void IMXformView::rotate45() {
  setCommandTransform(xformThen(xform_, rotationAbout(std::numbers::pi / 4, xform_map(xform_, CGPointZero))));
}

void IMXformView::rotateNegative45() {
  setCommandTransform(xformThen(xform_, rotationAbout(-std::numbers::pi / 4, xform_map(xform_, CGPointZero))));
}

void IMXformView::rotateReset() {
  float tr[2], sc[2], theta = 0, shear = 0;
  double angle = theta;
  if (transform_decompose(xform_, tr, sc, &theta, &shear)) angle = theta;
  else angle = std::atan2(-xform_.m21, xform_.m11);
  setCommandTransform(xformThen(xform_, rotationAbout(-angle, xform_map(xform_, CGPointZero))));
}

void IMXformView::resetTransform() { setCommandTransform(xformOriginal_); }

void IMXformView::scaleReset() {
  xform_ = CATransform3DMakeRotation(transform_get_angle(getTransform()), 0, 0, 1);
}

CGAffineTransform IMXformView::getTransform() const { return CATransform3DGetAffineTransform(xform_); }

// Undoes the starting transform and applies the current one; setRelativeTransform3D is the exact
// inverse, so reading a value and setting it again leaves xform_ unchanged apart from rounding.
CATransform3D IMXformView::getRelativeTransform3D() const {
  return xformThen(CATransform3DInvert(xformOriginal_), xform_);
}

void IMXformView::setRelativeTransform3D(const CATransform3D& relative) {
  setCommandTransform(xformThen(xformOriginal_, relative));
}

void IMXformView::setTiled(bool tiled) {
  if (tiled == tiling_) return;
  tiling_ = tiled;
  setNeedsDisplay();
}

void IMXformView::setFilter(int32_t filter) {
  if (filter == filter_) return;
  filter_ = filter;
  setNeedsDisplay();
}

bool IMXformView::transformIsAffine() const { return CATransform3DIsAffine(xform_); }

// After this drawRect returns at its first test and getXformLayer gives null, so the pixels must
// be fetched beforehand.
void IMXformView::tearDown() { xformLayer_.reset(); }

// ---- gestures ----

void IMXformView::handleThreeFingerTap(UIGestureRecognizer& sender) {
  if (sender.state() == UIGestureRecognizerStateEnded) resetTransform();
}

void IMXformView::handleFourFingerTap(UIGestureRecognizer& sender) {
  if (sender.state() != UIGestureRecognizerStateEnded) return;
  const double kHalfDegree = 0.008726646;
  // A tap first straightens a turned image; once the angle is under half a degree, the next tap
  // resets everything.
  if (std::fabs(transform_get_angle(getTransform())) >= kHalfDegree) rotateReset();
  else resetTransform();
}

void IMXformView::handlePinch(UIGestureRecognizer& sender) {
  auto* pinch = dynamic_cast<UITwoFingerGestureRecognizer*>(&sender);
  if (!pinch || sender.state() != UIGestureRecognizerStateEnded) return;
  // Averages the lengths of the two axis rows: 0.4 and 0.8 give 0.6. A fast pinch inwards resets
  // at any size, a fast spread only while this average is below 1.
  const double scale = (std::hypot(xform_.m11, xform_.m12) + std::hypot(xform_.m21, xform_.m22)) / 2;
  if (pinch->velocity() < -10 || (pinch->velocity() > 20 && scale < 1)) resetTransform();
}

// ---- display ----

double IMXformView::viewScale() const {
  const double s = transform_get_scale(transform());
  return s > 0 ? s : 1;
}

void IMXformView::setTransform(CGAffineTransform t) {
  MTKView::setTransform(t);
  placeHandles(0xFF);
  const bool linear = sketchView_ && sketchView_->canvasInterpolateLinear();
  // Smooths when moderately enlarged and shows hard pixels beyond the limit. At scale 4 the result
  // is linear if the canvas interpolates, nearest if not. Before create there is no canvas, so the
  // limit is 2.
  layer()->setMagnificationFilter(std::fabs(transform_get_scale(t)) < (linear ? 8 : 2) ? "linear" : "nearest");
}

void IMXformView::drawRect(CGRect) {
  if (!sketchView_ || !compositor_ || !xformLayer_) return;
  std::vector<IMLayer*> list;
  uint32_t xformIndex = 0;
  for (uint32_t i = 0; i < SketchView::kLayerSlots && i < sketchView_->layerCount(); i++) {
    const std::shared_ptr<IMLayer> layer = sketchView_->getLayer(i);
    if (i == activeLayer_) {
      if (unselectedLayer_) list.push_back(unselectedLayer_.get());
      // Taken after the background is pushed, so it names the active layer's own slot. With layers
      // 0 to 2 all shown, layer 1 active and part of it selected, the list is layer 0, the
      // unselected part, layer 1, layer 2, and the index is 2.
      xformIndex = uint32_t(list.size());
    }
    // The active layer is listed even when hidden or empty, because xformIndex has to point at its
    // entry.
    if (layer && (i == activeLayer_ || (layer->visible() && !layer->isEmpty()))) list.push_back(layer.get());
  }
  const std::shared_ptr<CAMetalDrawable> drawable = currentDrawable();
  if (!drawable) return;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("xform draw");
  compositor_->update(uint32_t(list.size()), list.data(), scissorRect_, xformIndex, xformLayer_, xform_, false,
                      tiling_, filter_, cmds);
  compositor_->presentToDrawable(drawable, cmds);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

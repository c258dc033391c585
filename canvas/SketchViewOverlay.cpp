// The overlay's two outlines: the selection (the mask's outline and the
// lasso being drawn) and the preview of the shape being dragged, mapped
// from canvas pixels to the superview, where the overlay view lies.
#include "canvas/SketchView.h"
#include "canvas/SketchViewOverlay.h"
#include "canvas/SketchViewShapePaths.h"
#include "raster/IMSelection.h"

CGAffineTransform SketchView::overlayMapping() const {
  const std::shared_ptr<UIView> super = superview();
  const CGSize half = super ? CGSizeMake(super->bounds().size.width / 2, super->bounds().size.height / 2)
                            : CGSizeZero;
  CGAffineTransform m = CGAffineTransformMakeTranslation(-_canvasSize.width / 2, -_canvasSize.height / 2);
  m = CGAffineTransformConcat(m, transform());
  return CGAffineTransformConcat(m, CGAffineTransformMakeTranslation(half.width, half.height));
}

void SketchView::updateOverlay() {
  const std::shared_ptr<SketchViewOverlay> overlay = _overlay.lock();
  if (!overlay) return;
  const CGAffineTransform m = overlayMapping();
  const std::shared_ptr<IMSelection> selection = this->selection();
  const bool active = selection && selection->active();
  if (active || _selectPath) {
    CGMutablePathRef outline = CGPathCreateMutable();
    if (active) CGPathAddPath(outline, &m, selection->cachedPath());
    if (_selectPath) CGPathAddPath(outline, &m, _selectPath);
    overlay->setSelection(outline);
  } else {
    overlay->setSelection(nullptr);
  }
  if (_shapeMode != kShapeNone && !CGPointEqualToPoint(_strokeStart, _prevTouch)) {
    CGPoint s = _strokeStart, e = _prevTouch;
    shapeSnapStart(&s, &e);
    overlay->setPath(sketch_shape_path(_shapeMode, s, e, false, &m));
  } else {
    overlay->setPath(nullptr);
  }
}

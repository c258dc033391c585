#include "desktop/IMTextController.h"

#include <cmath>

#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"

namespace {

// A drag-to-create that ends this close to its start (desktop points) is a tap.
constexpr CGFloat kTapDistance = 44;

CGAffineTransform frame_from_points(CGPoint c, CGPoint f, CGPoint i) {
  return CGAffineTransformMake(f.x - c.x, f.y - c.y, i.x - c.x, i.y - c.y, c.x, c.y);
}

CGAffineTransform linear_part(CGAffineTransform t) {
  t.tx = t.ty = 0;
  return t;
}

}  // namespace

IMTextController::IMTextController() = default;

IMTextController::~IMTextController() {
  if (box_) box_->removeFromSuperview();
}

void IMTextController::connectCanvas() {
  SketchViewHost::makeTextEditor() = [] { return std::make_shared<IMTextController>(); };
  SketchViewHost::textTransformForTap() = textTransformForTapAt;
}

CGAffineTransform IMTextController::textTransformForTapAt(CGPoint point, const std::shared_ptr<SketchView>& view) {
  const std::shared_ptr<UIView> desktop = view ? view->superview() : nullptr;
  if (!desktop) return CGAffineTransformMakeTranslation(point.x, point.y);
  const CGPoint d = view->convertPointToView(point, desktop);
  const CGPoint e = view->convertPointFromView(d, desktop);
  const CGPoint g1 = view->convertPointFromView(CGPointMake(d.x + 1, d.y), desktop);
  const CGPoint g2 = view->convertPointFromView(CGPointMake(d.x, d.y + 1), desktop);
  return frame_from_points(e, g1, g2);
}

std::shared_ptr<UIView> IMTextController::desktop() const {
  const auto view = sketchView_.lock();
  return view ? view->superview() : nullptr;
}

CGPoint IMTextController::toDesktop(CGPoint canvasPoint) const {
  const auto view = sketchView_.lock();
  const auto parent = desktop();
  return view && parent ? view->convertPointToView(canvasPoint, parent) : canvasPoint;
}

void IMTextController::attachTo(const std::shared_ptr<SketchView>& view, const std::shared_ptr<IMLayer>& layer) {
  sketchView_ = view;
  layer_ = layer;
  box_ = UIView::make(CGRectMake(0, 0, boxSize_.width, boxSize_.height));
  box_->setUserInteractionEnabled(false);
  if (const auto parent = desktop()) parent->addSubview(box_);
}

void IMTextController::setData(std::shared_ptr<IMLayerTextData> data) {
  if (!data || (style_ && data->isEqual(*this->data()))) return;
  style_ = data->copy();
  autoSize_ = data->autoSize();
  placeBox(boxFromText(data->transform()), data->size());
  textTransform_ = data->transform();  // kept exact, not converted there and back
}

std::shared_ptr<IMLayerTextData> IMTextController::data() const {
  auto data = style_ ? style_->copy() : std::make_shared<IMLayerTextData>();
  data->setAutoSize(autoSize_);
  data->setSize(boxSize_);
  data->setTransform(textTransform_);
  return data;
}

CGAffineTransform IMTextController::boxFromText(CGAffineTransform t) const {
  return frame_from_points(toDesktop(CGPointApplyAffineTransform(CGPointZero, t)),
                           toDesktop(CGPointApplyAffineTransform(CGPointMake(1, 0), t)),
                           toDesktop(CGPointApplyAffineTransform(CGPointMake(0, 1), t)));
}

CGAffineTransform IMTextController::textFromBox(CGAffineTransform t) const {
  const auto view = sketchView_.lock();
  const auto parent = desktop();
  auto toCanvas = [&](CGPoint p) {
    const CGPoint q = CGPointApplyAffineTransform(p, t);
    return view && parent ? view->convertPointFromView(q, parent) : q;
  };
  return frame_from_points(toCanvas(CGPointZero), toCanvas(CGPointMake(1, 0)), toCanvas(CGPointMake(0, 1)));
}

void IMTextController::setUpdateBlock(std::function<void(std::shared_ptr<IMLayerTextData>)> block) {
  updateBlock_ = std::move(block);
}

void IMTextController::placeBox(CGAffineTransform transform, CGSize size) {
  boxTransform_ = transform;
  textTransform_ = textFromBox(transform);
  boxSize_ = size;
  if (!box_) return;
  box_->setTransform(CGAffineTransformIdentity);
  box_->setBounds(CGRectMake(0, 0, size.width, size.height));
  box_->setCenter(CGPointMake(transform.tx, transform.ty));
  box_->setTransform(linear_part(transform));
}

void IMTextController::dragCreateBegin(CGPoint point) {
  draggingToCreate_ = true;
  dragStart_ = toDesktop(point);
  startTransform_ = boxTransform_;
}

void IMTextController::touchBegin(const std::shared_ptr<UITouch>&, CGPoint point) {
  const CGPoint p = toDesktop(point);
  const CGPoint local = CGPointApplyAffineTransform(p, CGAffineTransformInvert(boxTransform_));
  if (std::fabs(local.x) > boxSize_.width / 2 || std::fabs(local.y) > boxSize_.height / 2) return;
  moving_ = true;
  dragStart_ = p;
  startTransform_ = boxTransform_;
}

// Dragging to create: the box spans from the start (top left) to the finger
// (bottom right) in its own axes. Moving: the box follows the finger.
void IMTextController::touchMove(const std::shared_ptr<UITouch>&, CGPoint point) {
  const CGPoint p = toDesktop(point);
  CGAffineTransform t = startTransform_;
  if (draggingToCreate_) {
    const CGAffineTransform inverse = CGAffineTransformInvert(linear_part(t));
    const CGPoint a = CGPointApplyAffineTransform(dragStart_, inverse);
    const CGPoint b = CGPointApplyAffineTransform(p, inverse);
    t.tx = (dragStart_.x + p.x) / 2;
    t.ty = (dragStart_.y + p.y) / 2;
    placeBox(t, CGSizeMake(std::max<CGFloat>(std::fabs(b.x - a.x), 1), std::max<CGFloat>(std::fabs(b.y - a.y), 1)));
  } else if (moving_) {
    t.tx += p.x - dragStart_.x;
    t.ty += p.y - dragStart_.y;
    placeBox(t, boxSize_);
  }
}

void IMTextController::touchEnd(const std::shared_ptr<UITouch>& touch, CGPoint point) {
  if (draggingToCreate_) {
    const CGPoint p = toDesktop(point);
    if (std::hypot(p.x - dragStart_.x, p.y - dragStart_.y) <= kTapDistance) {
      autoSize_ = true;
      placeBox(startTransform_, CGSizeMake(100, 2 * (style_ ? style_->fontSize() : 24)));
    } else {
      autoSize_ = false;
    }
    draggingToCreate_ = false;
    return;
  }
  if (!moving_) return;
  touchMove(touch, point);
  moving_ = false;
  commit();
}

void IMTextController::updateSketchTransform() {
  const CGAffineTransform text = textTransform_;
  placeBox(boxFromText(text), boxSize_);
  textTransform_ = text;  // kept exact, not converted there and back
}

void IMTextController::commit() {
  if (updateBlock_) updateBlock_(data());
}

void IMTextController::endEditing() {
  commit();
  if (const auto layer = layer_.lock()) {
    layer->setTextHiddenForEditing(false);
    if (layer->textData()) layer->rasterizeText();
  }
  if (box_) box_->removeFromSuperview();
}

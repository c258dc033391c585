/*
 * Lets a text layer be edited through a text box with drag handles laid over the canvas. Box and
 * handles are placed on the canvas's parent view, while the layer keeps its text transform in
 * canvas coordinates; boxFromText converts one way and data the other. attachTo comes first, since
 * it makes the views the rest works on, and setData then fills them. Typing resizes the box and
 * hands fresh data to the update block, whereas moving the box redraws the layer directly. When
 * the canvas itself moves, updateSketchTransform places the box anew from the layer's stored data.
 */
#include "desktop/IMTextController.h"

#include <cfloat>
#include <cmath>

#include "brushes/Brush.h"
#include "brushes/settings/BrushTextSettings.h"
#include "brushes/tool_table.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "desktop/IMTextView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"

namespace {

// Builds the transform that takes (0,0) to c, (1,0) to f and (0,1) to i. With c (10,20), f (12,20)
// and i (10,22) it scales by 2 and moves by (10,20).
CGAffineTransform frame_from_points(CGPoint c, CGPoint f, CGPoint i) {
  return CGAffineTransformMake(f.x - c.x, f.y - c.y, i.x - c.x, i.y - c.y, c.x, c.y);
}

std::shared_ptr<BrushTextSettings> text_settings() {
  const auto brush = Brush::sharedInstance();
  return brush ? std::dynamic_pointer_cast<BrushTextSettings>(brush->getSettings()) : nullptr;
}

}  // namespace

// The blocks hold a bare this, so the destructor has to remove every observer, or a later
// notification would reach a controller that is gone. Opacity shares the colour handler.
IMTextController::IMTextController() {
  auto center = NSNotificationCenter::defaultCenter();
  auto colour = [this](const NSNotification&) { textSettingsChanged(kColor); };
  observers_.push_back(center->addObserverForName(IMBrushOpacityChangedNotification, NSAny(), colour));
  observers_.push_back(center->addObserverForName(IMColorChangeNotification, NSAny(), colour));
  observers_.push_back(center->addObserverForName(IMBrushSizeChangedNotification, NSAny(),
                                                  [this](const NSNotification&) { textSettingsChanged(kSize); }));
}

IMTextController::~IMTextController() {
  for (const auto& token : observers_) NSNotificationCenter::defaultCenter()->removeObserver(token);
  // Box and handles are subviews of the canvas's parent, which keeps them on screen until they are
  // taken out here.
  if (contentView_) contentView_->removeFromSuperview();
  for (const auto& handle : handles_)
    if (handle) handle->removeFromSuperview();
}

void IMTextController::connectCanvas() {
  SketchViewHost::makeTextEditor() = [] { return std::make_shared<IMTextController>(); };
  SketchViewHost::textTransformForTap() = textTransformForTapAt;
}

// Measures one step right and one step down on the desktop in canvas units, so new text starts
// upright and at screen size however the canvas is turned or zoomed. At a zoom of 2, a desktop
// step is 0.5 on the canvas and the transform scales by 0.5 around the tap.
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

std::shared_ptr<UIView> IMTextController::box() const { return contentView_; }
CGAffineTransform IMTextController::boxTransform() const {
  return contentView_ ? contentView_->transform() : CGAffineTransformIdentity;
}
CGSize IMTextController::boxSize() const { return contentView_ ? contentView_->bounds().size : CGSizeMake(100, 100); }

// Needs a controller already owned by a shared_ptr, because of shared_from_this. The canvas is
// stored before desktop() is asked for its parent, and the handles are added after the box so that
// they lie above it.
void IMTextController::attachTo(const std::shared_ptr<SketchView>& view, const std::shared_ptr<IMLayer>& layer) {
  layer_ = layer;
  sketchView_ = view;
  const std::weak_ptr<IMTextController> weak = shared_from_this();
  if (const auto settings = text_settings()) settings->setTextController(weak);
  contentView_ = IMTextView::make();
  contentView_->setController(weak);
  const CGSize size = layer && layer->textData() ? layer->textData()->size() : CGSizeMake(100, 100);
  contentView_->setBounds(CGRectMake(0, 0, size.width, size.height));
  contentView_->textView()->setDelegate(shared_from_this());
  const auto parent = desktop();
  if (parent) parent->addSubview(contentView_);
  // The controller owns the box and the box owns this block, so a shared pointer in it would keep
  // all of them alive.
  contentView_->setXformBlock([weak] {
    if (const auto self = weak.lock()) {
      self->rerasterizeLayer();
      self->placeHandles(0xFF);
    }
  });
  for (size_t i = 0; i < handles_.size(); i++) {
    handles_[i] = TransformHandle::make(i, std::weak_ptr<TransformHandleDelegate>(shared_from_this()));
    if (parent) parent->addSubview(handles_[i]);
    if (i >= 4) handles_[i]->setHidden(true);
  }
  placeHandles(0xFF);
}

void IMTextController::setData(std::shared_ptr<IMLayerTextData> data) {
  // Data equal to what the box already shows is ignored, so the text is not written again. That
  // holds while placedExact_ is set; clearing it forces a new placement.
  if (!data || !contentView_ || (placedExact_ && data->isEqual(*this->data()))) return;
  alignment_ = data->alignment();
  autoSize_ = data->autoSize();
  primaryFont_ = data->font();
  primaryFontSize_ = data->fontSize();
  primaryFontColor_ = data->color();
  UITextView& text = *contentView_->textView();
  if (auto font = UIFont::fontWithName(primaryFont_, primaryFontSize_)) text.setFont(font);
  if (primaryFontColor_) text.setTextColor(primaryFontColor_);
  text.setAttributedText(data->text() ? *data->text() : NSAttributedString());
  text.setTextAlignment(NSTextAlignment(alignment_));
  placeBox(boxFromText(data->transform()), data->size());
  // Box transform and text transform are remembered as a pair: as long as the box still has the
  // first, data() can give back the second unchanged.
  placedBox_ = boxTransform();
  placedText_ = data->transform();
  placedExact_ = true;
  placeHandles(0xFF);
}

std::shared_ptr<IMLayerTextData> IMTextController::data() const {
  auto data = std::make_shared<IMLayerTextData>();
  data->setAlignment(alignment_);
  data->setAutoSize(autoSize_);
  data->setColor(primaryFontColor_);
  data->setFont(primaryFont_);
  data->setFontSize(primaryFontSize_);
  data->setSize(boxSize());
  if (!contentView_) return data;
  data->setText(contentView_->textView()->attributedText());
  if (placedExact_ && CGAffineTransformEqualToTransform(placedBox_, boxTransform())) {
    data->setTransform(placedText_);  // exact, not converted there and back
    return data;
  }
  const auto view = sketchView_.lock();
  const CGSize size = boxSize();
  // The text transform has its origin in the middle of the box, so the middle and one step along
  // each box axis are converted to the canvas. Without a canvas the box's own transform stands in.
  auto toCanvas = [&](CGFloat dx, CGFloat dy) {
    const CGPoint p = CGPointMake(size.width / 2 + dx, size.height / 2 + dy);
    return view ? contentView_->convertPointToView(p, view) : CGPointApplyAffineTransform(CGPointMake(dx, dy), boxTransform());
  };
  data->setTransform(frame_from_points(toCanvas(0, 0), toCanvas(1, 0), toCanvas(0, 1)));
  return data;
}

// The reverse of the conversion in data(). At a canvas zoom of 2, a text transform that scales by
// 0.5 gives a box that scales by 1.
CGAffineTransform IMTextController::boxFromText(CGAffineTransform t) const {
  return frame_from_points(toDesktop(CGPointApplyAffineTransform(CGPointZero, t)),
                           toDesktop(CGPointApplyAffineTransform(CGPointMake(1, 0), t)),
                           toDesktop(CGPointApplyAffineTransform(CGPointMake(0, 1), t)));
}

void IMTextController::setUpdateBlock(std::function<void(std::shared_ptr<IMLayerTextData>)> block) {
  updateBlock_ = std::move(block);
}

void IMTextController::placeBox(CGAffineTransform transform, CGSize size) {
  if (!contentView_) return;
  contentView_->setTransform(CGAffineTransformIdentity);
  contentView_->setBounds(CGRectMake(0, 0, size.width, size.height));
  contentView_->setTransform(transform);
}

// Bits 0 to 3 of the mask are the corners, 4 to 7 the edges, so 0xFF places all of them and 0x08
// just the bottom right one. Corners go first because the edge handles are computed from the
// corner handles' centres.
void IMTextController::placeHandles(unsigned mask) {
  if (!contentView_) return;
  const CGSize size = boxSize();
  const auto parent = desktop();
  const CGPoint corners[4] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
  auto place = [&](size_t i, CGPoint at) {
    if (handles_[i])
      handles_[i]->setFrame(CGRectMake(at.x - kHandleSize / 2, at.y - kHandleSize / 2, kHandleSize, kHandleSize));
  };
  for (size_t i = 0; i < 4; i++) {
    if (!(mask & (1u << i)) || !parent) continue;
    const CGPoint at = contentView_->convertPointToView(corners[i], parent);
    // A transform that cannot be inverted can give NaN here; the handle then stays where it was.
    if (std::isnan(at.x) || std::isnan(at.y)) continue;
    place(i, at);
  }
  // The edge handles sit between the corner handles of their edge.
  const size_t edges[4][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};
  for (size_t e = 0; e < 4; e++) {
    if (!(mask & (1u << (4 + e))) || !handles_[edges[e][0]] || !handles_[edges[e][1]]) continue;
    const CGPoint a = handles_[edges[e][0]]->center(), b = handles_[edges[e][1]]->center();
    place(4 + e, CGPointMake((a.x + b.x) / 2, (a.y + b.y) / 2));
  }
}

bool IMTextController::becomeFirstResponder() { return contentView_ && contentView_->becomeFirstResponder(); }

void IMTextController::dragCreateBegin(CGPoint point) {
  draggingToCreate_ = true;
  dragFirstMove_ = true;
  dragCreateStart_ = toDesktop(point);
  transformHandleBegin(0);
}

void IMTextController::touchBegin(const std::shared_ptr<UITouch>&, CGPoint point) {
  if (!contentView_) return;
  UITextView& text = *contentView_->textView();
  // A touch during typing just ends it. Giving up first responder leads to textViewDidEndEditing,
  // which hands over the data.
  if (text.isFirstResponder()) {
    text.setSelectedRange(NSMakeRange(0, 0));
    text.resignFirstResponder();
    return;
  }
  const auto view = sketchView_.lock();
  // The test is made in the box's own coordinates, so it also fits a turned or scaled box.
  const CGPoint p = view ? contentView_->convertPointFromView(point, view) : point;
  if (!CGRectContainsPoint(contentView_->bounds(), p)) return;
  becomeFirstResponder();
  text.setSelectedRange(NSMakeRange(text.closestPositionToPoint(p), 0));
}

// Dragging to create: the box spans from the touch-down point (top left)
// to the finger (bottom right) in its own axes, through handles 0 and 3.
void IMTextController::touchMove(const std::shared_ptr<UITouch>&, CGPoint point) {
  if (!draggingToCreate_) return;
  // The first move puts the top left corner on the start point, then takes handle positions and
  // transform anew, so that the drag of handle 3 is measured from the placed box and not from
  // where it was before.
  if (dragFirstMove_) {
    handles_[0]->setCenter(dragCreateStart_);
    transformHandleMoved(0);
    dragFirstMove_ = false;
    for (size_t i = 0; i < 8; i++) handleStartPos_[i] = handles_[i]->center();
    startTransform_ = boxTransform();
  }
  handles_[3]->setCenter(toDesktop(point));
  transformHandleMoved(3);
}

void IMTextController::touchEnd(const std::shared_ptr<UITouch>&, CGPoint point) {
  if (!draggingToCreate_) return;
  transformHandleEnd();
  const CGPoint p = toDesktop(point);
  // A finger that ends this close to its start, measured on the desktop and so independent of
  // zoom, counts as a tap: the box gets a default size and grows with its text. With a text size
  // of 24 it is 100 by 48.
  if (std::hypot(p.x - dragCreateStart_.x, p.y - dragCreateStart_.y) <= kTapDistance) {
    autoSize_ = true;
    const auto settings = text_settings();
    const double size = settings ? settings->size() : primaryFontSize_;
    placeBox(boxTransform(), CGSizeMake(100, 2 * size));
    placeHandles(0xFF);
  }
  becomeFirstResponder();
  draggingToCreate_ = false;
}

// The box has to follow when the canvas moves under it. It is placed and marked exact before
// setData, which then rewrites the text just when the stored data differs from the editor's.
void IMTextController::updateSketchTransform() {
  if (const auto layer = layer_.lock()) {
    placedExact_ = false;  // the box moves: re-place it even when the data is the same
    const auto stored = layer->textData();
    if (!stored) return;
    placeBox(boxFromText(stored->transform()), stored->size());
    placedBox_ = boxTransform();
    placedText_ = stored->transform();
    placedExact_ = true;
    setData(stored);
    placeHandles(0xFF);
  }
}

void IMTextController::rerasterizeLayer() {
  const auto layer = layer_.lock();
  if (!layer) return;
  // What the layer showed: known after the first drawing here.
  const CGRect before = drawnKnown_ ? drawnRect_ : layer->getBounds();
  const CGRect drawn = layer->rasterizeTextData(*data());
  drawnRect_ = drawn;
  drawnKnown_ = true;
  // Both areas are redrawn, or the old text would remain where the box has left. Moving from x
  // 0-100 to 50-150 redraws 0-150.
  if (const auto view = sketchView_.lock()) view->setNeedsDisplayInRect(CGRectUnion(before, drawn));
}

void IMTextController::updateLayerContents() {
  if (updateBlock_) updateBlock_(data());
  placeHandles(0xFF);
}

// While typing, giving up first responder is enough, as textViewDidEndEditing then does the two
// steps below; the early return keeps them from running twice.
void IMTextController::endEditing() {
  if (contentView_ && contentView_->textView()->isFirstResponder()) {
    contentView_->textView()->resignFirstResponder();  // commits and stops typing
    return;
  }
  if (updateBlock_) updateBlock_(data());
  if (contentView_) contentView_->doneEditing();
}

void IMTextController::textViewDidChange(UITextView&) {
  // The size comes first because the data sent next includes it, and the handles are then placed
  // around the new box.
  updateSize();
  updateLayerContents();
}

void IMTextController::textViewDidEndEditing(UITextView&) {
  if (updateBlock_) updateBlock_(data());
  if (contentView_) contentView_->doneEditing();
}

void IMTextController::updateSize() {
  if (!autoSize_ || !contentView_) return;
  const CGSize old = boxSize();
  // With no practical limit on width, lines do not wrap and the box becomes as wide as the longest
  // one.
  const CGSize fit = contentView_->textView()->sizeThatFits(CGSizeMake(FLT_MAX, FLT_MAX));
  const CGAffineTransform t = boxTransform();
  placeBox(t, fit);
  const CGFloat dw = fit.width - old.width, dh = fit.height - old.height;
  // Left-aligned text keeps its left edge, right-aligned its right edge;
  // both keep their top.
  CGFloat dx = 0;
  // A new size spreads evenly about the middle, so half the growth is added back. From 100 to 140
  // wide, left-aligned text moves by 20: its edge was 50 left of the old middle and is 70 left of
  // the new one, the same place. Other alignments than 0 and 2 keep the middle.
  if (alignment_ == 2) dx = -dw / 2;
  if (alignment_ == 0) dx = dw / 2;
  const CGFloat dy = (alignment_ == 0 || alignment_ == 2) ? dh / 2 : 0;
  // The shift is applied ahead of t, so it runs along the box's own axes even when the box is
  // turned.
  contentView_->setTransform(CGAffineTransformTranslate(t, dx, dy));
}

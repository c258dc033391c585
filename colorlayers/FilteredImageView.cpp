// The filter editor's preview: renders on its own queue, the fitting of the
// image into the view, the preview scale and the touch point.
#include "colorlayers/FilteredImageView.h"

#include <algorithm>
#include <cmath>

#include "platform/coreimage/CIVector.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITouch.h"
#include "util/image.h"

namespace {

// Names the filters that read pixels beyond the image's edge. One match anywhere in the list is
// enough; a processor filter has an empty name and so never matches.
bool preview_needs_clamp(const std::vector<FilterObject>& filters) {
  return std::any_of(filters.begin(), filters.end(), [](const FilterObject& f) {
    const std::string n = f.name();
    return n == "CIGaussianBlur" || n == "CIGloom" || n == "CIPinchDistortion";
  });
}

}  // namespace

FilteredImageView::FilteredImageView(CGRect frame) : UIView(frame) {
  // The cancellation flag is static, shared by all views, so one raised earlier would make this
  // view's first render come back empty.
  IMFilter::setCancelled(false);
  checkerboard_ = UIImage::imageWithCGImage(checkerboard_image_create(16, 16), 1);
  imageView_ = UIImageView::make(bounds());
  imageView_->setBackgroundColor(UIColor::colorWithPatternImage(checkerboard_));
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  indicator_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  indicator_->setHidesWhenStopped(true);
  queue_ = std::make_shared<NSOperationQueue>();
  queue_->setMaxConcurrentOperationCount(1);
  queue_->setName("Filter preview");
}

std::shared_ptr<FilteredImageView> FilteredImageView::make(CGRect frame) {
  auto view = std::make_shared<FilteredImageView>(frame);
  view->addSubview(view->imageView_);
  view->addSubview(view->indicator_);
  view->startTimer();
  return view;
}

// cancelAllOperations does not interrupt a block that is already running, so the queue is then
// waited on until it is idle.
FilteredImageView::~FilteredImageView() {
  if (timer_) timer_->invalidate();
  queue_->cancelAllOperations();
  queue_->waitUntilAllOperationsAreFinished();
}

// The timer holds only a weak pointer, so it does not keep the view alive. Ten slider changes
// between two ticks lead to one reloadData call.
void FilteredImageView::startTimer() {
  std::weak_ptr<FilteredImageView> weak = std::static_pointer_cast<FilteredImageView>(shared_from_this());
  timer_ = NSTimer::scheduledTimerWithTimeInterval(1.0 / 30, true, [weak](NSTimer&) {
    auto self = weak.lock();
    if (self && self->needsUpdate_) self->reloadData();
  });
}

void FilteredImageView::shutdown() {
  if (timer_) timer_->invalidate();
}

void FilteredImageView::setInputImage(const UIImageRef& image) {
  const bool first = !inputImage_;
  inputImage_ = image;
  if (first && image) {
    bitmapWidth_ = size_t(image->size().width);
    bitmapHeight_ = size_t(image->size().height);
  }
  reloadData();
  // The render just queued reports back later on the main queue, so filteredImage_ is still the
  // preceding result, or null before the first one.
  show(passThru_ ? inputImage_ : filteredImage_);
}

void FilteredImageView::setPassThru(bool passThru) {
  passThru_ = passThru;
  if (passThru) return show(inputImage_);
  // A processor result is reused unless something changed during pass-through, while a framework
  // chain is rendered again each time. dirty_ is cleared before reloadData because that call may
  // set it again when a render is still running.
  if (dirty_ || !isCpuFilter()) {
    dirty_ = false;
    reloadData();
  }
  show(filteredImage_ ? filteredImage_ : inputImage_);
}

void FilteredImageView::setOrientation(int orientation) {
  orientation_ = orientation;
  setNeedsLayout();
}

bool FilteredImageView::isCpuFilter() const {
  auto ds = datasource_.lock();
  if (!ds) return false;
  const std::vector<FilterObject> filters = ds->filtersToApply();
  return !filters.empty() && filters[0].isProcessor();
}

void FilteredImageView::reloadData() {
  auto ds = datasource_.lock();
  if (!inputImage_ || !ds) return;
  // needsUpdate_ is not cleared on this path, so the request survives until a render really
  // starts.
  if (filterInProgress_ || passThru_) {
    dirty_ = true;
    return;
  }
  const std::vector<FilterObject> filters = ds->filtersToApply();
  if (!context_) context_ = CIContext::contextWithOptions(NSAny());
  // Lowers the flag a past cancel() left raised; otherwise renderOnQueue would skip the work.
  IMFilter::setCancelled(false);
  filterInProgress_ = true;
  needsUpdate_ = false;
  indicator_->startAnimating();
  if (!filters.empty() && filters[0].isProcessor()) {
    auto filter = filters[0].processor;
    // The block gets its own copies of the image pointer and scale, so it does not read members
    // the main thread may change meanwhile.
    const UIImageRef input = inputImage_;
    const float scale = scale_;
    return renderOnQueue([filter, input, scale] { return filter->filter(input, scale); });
  }
  // The recipe is made here, where the values change; only its pixels are
  // computed on the queue.
  const CIImageRef chain = ciFilter(filters, inputImage_->size());
  const auto context = context_;
  const CGSize size = inputImage_->size();
  renderOnQueue([chain, context, size] {
    CGImageRef image = context->createCGImage(chain, CGRectMake(0, 0, size.width, size.height));
    return image ? UIImage::imageWithCGImage(image, 1) : nullptr;
  });
}

// Only `work` runs on the queue; its result goes back to the main queue, where the view's state
// changes. A cancelled render still posts a null result, because renderFinished is what lowers
// filterInProgress_.
void FilteredImageView::renderOnQueue(std::function<UIImageRef()> work) {
  std::weak_ptr<FilteredImageView> weak = std::static_pointer_cast<FilteredImageView>(shared_from_this());
  queue_->addOperationWithBlock([weak, work = std::move(work)] {
    UIImageRef result = IMFilter::isCancelled() ? nullptr : work();
    dispatch_async(dispatch_get_main_queue(), [weak, result] {
      if (auto self = weak.lock()) self->renderFinished(result);
    });
  });
}

// A null result leaves the last good image on screen. filterInProgress_ must drop before
// reloadData is called, or that call would only mark the preview dirty again. Three changes during
// one render thus cost one further render.
void FilteredImageView::renderFinished(const UIImageRef& result) {
  if (result) {
    filteredImage_ = result;
    show(passThru_ ? inputImage_ : filteredImage_);
  }
  filterInProgress_ = false;
  if (dirty_) {
    dirty_ = false;
    reloadData();
  } else {
    indicator_->stopAnimating();
  }
}

void FilteredImageView::cancel() {
  // Cleared first so that renderFinished does not start a new render. After the wait,
  // filterInProgress_ stays true until the posted block has run on the main queue.
  dirty_ = false;
  if (!filterInProgress_) return;
  IMFilter::setCancelled(true);
  queue_->waitUntilAllOperationsAreFinished();
}

UIImageRef FilteredImageView::getFinalImage() {
  auto ds = datasource_.lock();
  if (filterInProgress_) {
    dirty_ = false;
    IMFilter::setCancelled(true);
    queue_->waitUntilAllOperationsAreFinished();
    // The caller may be off the main thread, so the spinner is stopped through the main queue; the
    // block holds the spinner itself, not the view.
    dispatch_async(dispatch_get_main_queue(), [indicator = indicator_] { indicator->stopAnimating(); });
  }
  IMFilter::setCancelled(false);
  // Processor filters read scale_, so 1 gives full size. The next layout pass puts the preview
  // scale back.
  scale_ = 1;
  if (!ds || !inputImage_) return nullptr;
  if (!context_) context_ = CIContext::contextWithOptions(NSAny());
  return applyFilters(ds->filtersToApply(), inputImage_->size());
}

// Renders on the calling thread. The first filter decides the route: if it is a processor filter,
// it alone runs and the rest of the list is ignored.
UIImageRef FilteredImageView::applyFilters(const std::vector<FilterObject>& filters, CGSize size) {
  if (IMFilter::isCancelled() || !inputImage_) return nullptr;
  if (!filters.empty() && filters[0].isProcessor()) return filters[0].processor->filter(inputImage_, scale_);
  if (!context_) context_ = CIContext::contextWithOptions(NSAny());
  CGImageRef image = context_->createCGImage(ciFilter(filters, size), CGRectMake(0, 0, size.width, size.height));
  return image ? UIImage::imageWithCGImage(image, 1) : nullptr;
}

// Links the filters so that each one's output is the next one's input, skipping processor entries.
// A null output ends the chain with null.
CIImageRef FilteredImageView::ciFilter(const std::vector<FilterObject>& filters, CGSize size) {
  CIImageRef image = inputImage_ ? CIImage::imageWithCGImage(inputImage_->CGImage()) : nullptr;
  if (!image) return nullptr;
  if (preview_needs_clamp(filters)) {
    auto clamp = CIFilter::filterWithName("CIAffineClamp");
    clamp->setDefaults();
    clamp->setInputImage(image);
    image = clamp->outputImage();
  }
  // Turns the normalised point into image pixels: (0.25, 0.75) on a 400 × 200 image gives (100,
  // 150).
  const NSAny point = CIVector::value(CIVector::vectorWithX(size.width * coord_.x, size.height * coord_.y));
  for (const FilterObject& f : filters) {
    if (!f.image) continue;
    f.image->setInputImage(image);
    // Only a filter that already holds a value for one of these keys takes the touch point.
    for (const char* key : {"inputCenter", "inputPoint"})
      if (!f.image->valueForKey(key).isNil()) f.image->setValue(point, key);
    image = f.image->outputImage();
    if (!image) return nullptr;
  }
  // The clamp makes the image endless and a blur widens it, so the result is cut back to the
  // requested size.
  return image->imageByCroppingToRect(CGRectMake(0, 0, size.width, size.height));
}

// UIKit measures y downwards and Core Image upwards, hence the flip: a touch at (50, 25) in a 200
// × 100 view gives (0.25, 0.75). Nothing is rendered here; the timer picks up needsUpdate_.
void FilteredImageView::setCoordFromTouchPos(CGPoint p) {
  const CGRect b = imageView_->bounds();
  if (b.size.width <= 0 || b.size.height <= 0) return;
  coord_ = CGPointMake((p.x - b.origin.x) / b.size.width, 1 - (p.y - b.origin.y) / b.size.height);
  needsUpdate_ = true;
}

void FilteredImageView::touchAt(const UITouchSet& touches) {
  if (touches.empty()) return;
  setCoordFromTouchPos((*touches.begin())->locationInView(imageView_));
}

void FilteredImageView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) { touchAt(touches); }
void FilteredImageView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) { touchAt(touches); }
void FilteredImageView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) { touchAt(touches); }

void FilteredImageView::show(const UIImageRef& image) {
  imageView_->setImage(image);
  setNeedsLayout();
}

CGRect FilteredImageView::fittedFrame(CGSize size) const {
  const CGFloat g = size.width, l = size.height, h = bounds().size.width, m = bounds().size.height;
  // An empty image takes the whole bounds, which also avoids dividing by zero below.
  if (g <= 0 || l <= 0) return bounds();
  CGFloat o;
  if (g < h && l < m) {
    o = std::fabs(g - h) < std::fabs(l - m) ? h / g : m / l;
  } else {
    // Width is fitted first, then height if it still overflows. An 800 × 600 image in a 400 × 200
    // view starts at 0.5, giving 400 × 300, and ends at 1/3, giving about 267 × 200.
    o = g > h ? h / g : 1;
    if (l * o > m) o *= m / (l * o);
  }
  return CGRectMake((h - g * o) / 2, (m - l * o) / 2, g * o, l * o);
}

// Shrinks to leave 10 points spare on each axis and never enlarges. A 1000 × 800 image in 510 ×
// 310 bounds goes to 0.5, then to 0.375, so the bitmap is 375 × 300. The floor of 0.01 keeps the
// scale positive when the bounds are 10 points or less.
void FilteredImageView::updatePreviewScale() {
  if (!inputImage_) return;
  const CGSize image = inputImage_->size(), b = bounds().size;
  float s = 1;
  if (image.width > b.width - 10) s = float((b.width - 10) / image.width);
  if (image.height * s > b.height - 10) s *= float((b.height - 10) / (image.height * s));
  scale_ = std::max(s, 0.01f);
  bitmapWidth_ = size_t(image.width * scale_);
  bitmapHeight_ = size_t(image.height * scale_);
}

void FilteredImageView::layoutSubviews() {
  UIView::layoutSubviews();
  const UIImageRef shown = imageView_->image();
  CGSize size = shown ? shown->size() : CGSizeMake(0, 0);
  // Fitting uses the size as seen after rotation; w and h are then swapped back, because the frame
  // is set before the rotation. A 400 × 300 image on its side is fitted as 300 × 400.
  if (orientation_swaps_axes(orientation_)) std::swap(size.width, size.height);
  const CGRect fit = fittedFrame(size);
  const bool swap = orientation_swaps_axes(orientation_);
  const CGFloat w = swap ? fit.size.height : fit.size.width, h = swap ? fit.size.width : fit.size.height;
  // A view's frame is not meaningful under a non-identity transform, so the old rotation is
  // removed before the frame is set.
  imageView_->setTransform(CGAffineTransformIdentity);
  imageView_->setFrame(CGRectMake(CGRectGetMidX(fit) - w / 2, CGRectGetMidY(fit) - h / 2, w, h));
  const CGAffineTransform t = orientation_transform(orientation_, 0, 0);
  imageView_->setTransform(CGAffineTransformMake(t.a, t.b, t.c, t.d, 0, 0));
  updatePreviewScale();
  const CGSize ind = indicator_->bounds().size;
  indicator_->setCenter(CGPointMake(bounds().size.width - 10 - ind.width / 2, bounds().size.height - 10 - ind.height / 2));
}

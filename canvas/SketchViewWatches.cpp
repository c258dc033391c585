// Region watches: every region a frame redraws is added to each watch, so
// that a watch's receiver (or the autosave, for its work-in-progress
// snapshots) learns what changed since its last look. Receivers get the
// canvas scaled into their own buffer over white, no more often than their
// interval; one repeating timer at the shortest interval ever asked covers
// the time after the last frame.
#include <algorithm>
#include <cmath>

#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "canvas/SketchView.h"
#include "canvas/SketchWatch.h"
#include "documents/stats/SketchStats.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/foundation/ns_date.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"

namespace {

// The dirty rectangle scaled to the buffer, rounded outwards and kept on it.
CGRect buffer_rect(CGRect dirty, CGSize canvas, CGSize buffer) {
  const float sx = float(buffer.width) / float(canvas.width);
  const float sy = float(buffer.height) / float(canvas.height);
  const CGRect scaled = CGRectMake(dirty.origin.x * sx, dirty.origin.y * sy, dirty.size.width * sx,
                                   dirty.size.height * sy);
  return CGRectIntersection(CGRectIntegral(scaled), CGRectMake(0, 0, buffer.width, buffer.height));
}

}  // namespace

void SketchView::addWatch(const std::shared_ptr<SketchWatchDelegate>& delegate, CGSize size, float interval) {
  if (!_watchTimer || !_watchTimer->isValid() || interval < _watchTimer->timeInterval()) {
    if (_watchTimer) _watchTimer->invalidate();
    std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
    _watchTimer = NSTimer::scheduledTimerWithTimeInterval(interval, true, [weak](NSTimer&) {
      if (auto view = weak.lock()) view->timerCheckWatches();
    });
  }
  auto watch = std::make_shared<SketchWatch>(size);
  watch->setDelegate(delegate);
  watch->setInterval(interval);
  watch->setDirtyRect(CGRectMake(0, 0, _canvasSize.width, _canvasSize.height));
  watch->setNextUpdate(NSDate::timeIntervalSinceReferenceDate() + interval);
  _watches.push_back(std::move(watch));
}

void SketchView::removeWatch(const std::shared_ptr<SketchWatchDelegate>& delegate) {
  auto it = std::find_if(_watches.begin(), _watches.end(),
                         [&](const auto& watch) { return watch->delegate().lock() == delegate; });
  if (it != _watches.end()) _watches.erase(it);
}

void SketchView::dirtyWatches(CGRect rect) {
  for (const auto& watch : _watches) watch->addDirtyRect(rect);
}

void SketchView::timerCheckWatches() { checkWatchTimers(); }

void SketchView::checkWatchTimers() {
  if (_canvasSize.width <= 0 || _canvasSize.height <= 0) return;
  const double now = NSDate::timeIntervalSinceReferenceDate();
  // A watch's receiver when the watch is due and the receiver ready for it.
  auto ready = [now](const SketchWatch& watch) {
    auto delegate = !CGRectIsNull(watch.dirtyRect()) && watch.nextUpdate() < now ? watch.delegate().lock() : nullptr;
    return delegate && delegate->watchIsReady() ? delegate : nullptr;
  };
  // Most frames find none to deliver (none due, or its receiver not ready,
  // as during a stroke): they leave the list as it is.
  if (std::none_of(_watches.begin(), _watches.end(), [&](const auto& watch) { return ready(*watch) != nullptr; }))
    return;
  // A receiver may add or remove watches while it is told.
  const auto watches = _watches;
  for (const auto& watch : watches) {
    const auto delegate = ready(*watch);
    if (!delegate) continue;
    deliverWatch(*watch, *delegate);
    watch->setDirtyRect(CGRectNull);
    watch->setNextUpdate(now + watch->interval());
  }
}

void SketchView::deliverWatch(SketchWatch& watch, SketchWatchDelegate& delegate) {
  const auto& buffer = watch.buffer();
  const CGRect target = buffer_rect(watch.dirtyRect(), _canvasSize, buffer->size());
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  _compositor->composite(kLayerSlots, _layerList.data(), watch.dirtyRect(), _strokeParams->blendMode(), _brushColor,
                         _activeLayer, brush ? brush->getOpacity() : 0, buffer, UIColor::whiteColor(), true);
  // The receiver reads the buffer at once: this thread runs the rescale of
  // a small change itself rather than handing it to the GPU thread and
  // sleeping until it is done (two thread switches, tens of microseconds
  // on a virtual machine, more than the rescale's own work).
  MTLWaitUntilIdle();
  const CGContextRef context = buffer->lock();
  delegate.watchSketchChanged(context, target);
  buffer->unlockModified(false);
}

void SketchView::resetAutoWipWatch() {
  if (_autoWipWatch) {
    auto it = std::find(_watches.begin(), _watches.end(), _autoWipWatch);
    if (it != _watches.end()) _watches.erase(it);
  }
  const CGFloat edge = 2 * SketchStats::snapshotDims();
  _autoWipWatch = std::make_shared<SketchWatch>(CGSizeMake(edge, edge));
  _watches.push_back(_autoWipWatch);
}

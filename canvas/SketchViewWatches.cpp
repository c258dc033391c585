// Region watches: every region a frame redraws is added to each watch, so
// that a watch's receiver (or the autosave, for its work-in-progress
// snapshots) learns what changed since its last look.
#include <algorithm>

#include "canvas/SketchView.h"
#include "canvas/SketchWatch.h"
#include "documents/stats/SketchStats.h"

void SketchView::dirtyWatches(CGRect rect) {
  for (const auto& watch : _watches) watch->addDirtyRect(rect);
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

/*
 * Supplies the do-nothing defaults of the stroke protocol, so a tool overrides just the calls it
 * needs. One process-wide slot holds the current brush; selection, lookup and the saving-preview
 * query all go through it. Separately, each brush gathers its changed area until the caller resets
 * it.
 */
#include "brushes/Brush.h"

#include <mutex>

#include "platform/base/im_assert.h"
#include "platform/foundation/ns_notification_center.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushSettingsBase.h"

namespace {

std::shared_ptr<Brush>& currentBrush() {
  static std::shared_ptr<Brush> brush;
  return brush;
}

// Stamp-brush settings answer mix mode 0 while the current brush draws a
// preview for saving; they learn it from the current brush's parameters.
void connectSavingPreview() {
  static std::once_flag once;
  // Installed once, by the first brush constructed. The callback captures no brush but looks up
  // the current one at each call, so it follows later selections and answers false when there is
  // no brush or no stroke parameters.
  std::call_once(once, [] {
    BrushAirbrushSettings::setSavingPreviewSource([] {
      const auto& brush = currentBrush();
      return brush && brush->strokeParams() && brush->strokeParams()->savingPreview();
    });
  });
}

}  // namespace

Brush::Brush() { connectSavingPreview(); }

Brush::~Brush() = default;

std::shared_ptr<Brush> Brush::sharedInstance() { return currentBrush(); }

void Brush::sharedSelect(std::shared_ptr<Brush> brush) {
  std::shared_ptr<Brush>& current = currentBrush();
  if (brush && brush == current) return;
  // Save before the assignment below, which may release the last reference to the old brush.
  if (current) {
    if (auto settings = current->getSettings()) settings->settingsSave();
  }
  current = std::move(brush);
  // Read from current, since brush was emptied by the move; observers already find the new
  // selection through sharedInstance.
  NSAny object = current ? NSAny::object(current) : NSAny();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushChangedNotification, object);
}

void Brush::setStrokeParams(std::shared_ptr<BrushStrokeParams> params) { strokeParams_ = std::move(params); }

void Brush::dirtyRectAdd(CGRect rect) {
  if (CGRectIsNull(rect)) return;
  IM_ASSERT(!CGRectIsInfinite(rect));
  // The null rectangle also counts as empty, so the first addition after a reset replaces it.
  // Later ones grow the bounding box: (0,0,10,10) plus (20,0,5,5) gives (0,0,25,10).
  if (CGRectIsEmpty(dirtyRectAccum_)) {
    dirtyRectAccum_ = rect;
  } else {
    dirtyRectAccum_ = CGRectUnion(dirtyRectAccum_, rect);
  }
}

void Brush::dirtyRectReset() { dirtyRectAccum_ = CGRectNull; }

std::shared_ptr<BrushSettingsBase> Brush::getSettings() { return nullptr; }
std::shared_ptr<IMStageVector> Brush::stageVector() const {
  return strokeParams_ ? strokeParams_->stageVector() : nullptr;
}

float Brush::getInterpolationRate() { return 128; }
float Brush::getMaxInterpolation() { return 1024; }
float Brush::getOpacity() { return 1; }
CGRect Brush::getFinalInvalidateRect() { return CGRectNull; }
float Brush::getTouchPreviewRadius() { return 0; }
unsigned Brush::previewMode() { return 0; }
bool Brush::shouldStageUndo() { return false; }
bool Brush::useCoalescedInput() { return false; }
bool Brush::useNewStrokeStyle() { return false; }

void Brush::touchBegan() {}
void Brush::clearBaseAngle() {}
void Brush::clearHistory() {}

void Brush::strokePressure(float pressure, float velocity) {
  pressure_ = pressure;
  velocity_ = velocity;
}

void Brush::strokeBegin(CGPoint, double) {}
void Brush::strokeBatchBegin() {}
void Brush::strokeBatchEnd() {}
void Brush::strokeMove(CGPoint, double) {}
void Brush::strokeWillEndAtTime(double, float) {}
void Brush::strokeEnd() {}
void Brush::strokeNewBegin(br_stroke_s*) {}
CGRect Brush::strokeNewUpdate(br_stroke_s*) { return CGRectNull; }
// Dispatches virtually, so a tool overriding strokeNewUpdate alone also works at canvas frames;
// the command buffer and work stay untouched.
CGRect Brush::strokeNewFrameUpdate(br_stroke_s* stroke, gpu_cmdbuf&, size_t&) { return strokeNewUpdate(stroke); }
void Brush::strokeNewEnd(br_stroke_s*) {}

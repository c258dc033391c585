// The stylus's erase switch: it turns the tool blend to erasing until the
// stroke ends (or the switch is released), keeping the blend it replaced in
// the recent colour table's extra slot (24 there: nothing saved). Late in a
// stroke it is ignored, so a stray press cannot turn a long stroke into an
// erasure.
#include "brushes/BrushStrokeParams.h"
#include "canvas/SketchView.h"
#include "platform/foundation/ns_notification_center.h"
#include "raster/IMCompositor.h"
#include "raster/IMStage.h"

namespace {

constexpr float kEraseSwitchTravel = 88;

}  // namespace

void SketchView::onEraseSwitch(const NSNotification& note) {
  if (_distanceTravelledThisStroke > kEraseSwitchTravel) return;
  uint32_t& saved = getRecent8Colors()[kRecentColorCount];
  const NSAny& on = note.object();
  const bool switchOff = on.isNumber() ? !on.boolValue() : _toolBlend == kEraseBlend;
  if (switchOff) {
    if (saved != kNoSavedBlend) {
      setToolBlend(int32_t(saved));
      saved = kNoSavedBlend;
    }
    return;
  }
  if (_toolBlend == kEraseBlend) return;
  saved = uint32_t(_toolBlend);
  setToolBlend(kEraseBlend);
  _compositor->stage()->clear();
  _strokeParams->setBlendMode(kEraseBlend);
}

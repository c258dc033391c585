// Mirror drawing: the stage repeats every stamp across the canvas's
// vertical centre line (mode 1), horizontal one (2) or both (3).
#include "canvas/SketchView.h"
#include "raster/IMCompositor.h"
#include "raster/IMStage.h"

void SketchView::setMirrorMode(int32_t mode) {
  _mirrorMode = mode;
  if (IMStage* stage = _compositor->stage()) stage->setMirroringHorizontal(mode == 1 || mode == 3, mode == 2 || mode == 3);
}

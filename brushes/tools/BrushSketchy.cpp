/*
 * Passes each segment to the sketchy hatching with an alpha of 5 % of the pressure.
 */
#include "brushes/tools/BrushSketchy.h"

#include "brushes/line_hatch.h"
#include "brushes/settings/BrushSketchySettings.h"

BrushSketchy::BrushSketchy() : BrushLineHistory(BrushSettingsBase::make<BrushSketchySettings>(), kHistory) {}

void BrushSketchy::drawStroke(br_float2 a, br_float2 c) { line_hatch_sketchy(hatch(0.05f * pressure()), a, c); }

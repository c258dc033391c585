/*
 * Passes each segment to the smooth hatching with an alpha of 5 % of the pressure.
 */
#include "brushes/tools/BrushSmooth.h"

#include "brushes/line_hatch.h"
#include "brushes/settings/BrushSmoothSettings.h"

BrushSmooth::BrushSmooth() : BrushLineHistory(BrushSettingsBase::make<BrushSmoothSettings>(), kHistory) {}

void BrushSmooth::drawStrokeSmooth(br_float2 a, br_float2 c) { line_hatch_smooth(hatch(0.05f * pressure()), a, c); }

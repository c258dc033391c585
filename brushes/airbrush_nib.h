#pragma once
// The dab mask that the stamp-brush settings describe, shared by the tools
// that use those settings (the stamp brush, the eraser, the smudge tool).
#include <cstdint>

#include "brushes/br_rand.h"

class BrushAirbrushSettings;

// A new n x n mask (free with std::free): from the generator dictionary when
// the settings have one (random numbers from `rand`), else the built-in
// round tips ("Brushes/Basic/01-hardRound.png", hardness 0.9, also for a
// brush without a tip yet; "Brushes/Basic/02-softRound.png", hardness 0), else
// the tip image of that name.
uint8_t* airbrush_nib_mask(const BrushAirbrushSettings& settings, unsigned n, br_rand_s* rand);

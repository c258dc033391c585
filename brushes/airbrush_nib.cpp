#include "brushes/airbrush_nib.h"

#include "brushes/brush_alpha_generate.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/tip.h"

uint8_t* airbrush_nib_mask(const BrushAirbrushSettings& s, unsigned n, br_rand_s* rand) {
  if (s.alphaGenerator().isDictionary()) return brush_alpha_generate(s.alphaGenerator(), n, rand);
  const std::string& name = s.alphaFilename();
  if (name == "Brushes/Basic/02-softRound.png") return tip_mask_hardness(n, true, 1, 0);
  if (name.empty() || name == "Brushes/Basic/01-hardRound.png") return tip_mask_hardness(n, true, 1, 0.9f);
  return tip_mask_from_file(n, name, 1);
}

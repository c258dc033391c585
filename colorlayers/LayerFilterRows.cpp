// The filter table: names, built-in names and the filters each row installs.
#include "colorlayers/LayerFilterRows.h"

#include <algorithm>

#include "colorlayers/IMFilterAnaglyph.h"
#include "colorlayers/IMFilterBCHSL.h"
#include "colorlayers/IMFilterBlur.h"
#include "colorlayers/IMFilterEmboss.h"
#include "colorlayers/IMFilterNoise.h"
#include "colorlayers/IMFilterOffset.h"
#include "colorlayers/IMFilterPixelate.h"
#include "panels/IMDeck.h"
#include "platform/uikit/UIDevice.h"

namespace {

// Pairs a row's display name with the framework filter behind it. framework is nullptr where
// filters() has a case of its own for the row, including row 8, which chains two built-ins.
struct filter_row {
  const char* stored;
  const char* framework;
};

// The position in this array is the row number that the switch in filters(), the 26 in
// displayName(), the 17 in the editor's setFilter() and the saved "imageFilter" preference all
// refer to, so inserting or reordering entries shifts every one of them. A new row with nullptr as
// its second value also needs a case in filters().
constexpr filter_row kRows[LayerFilterRows::kCount] = {
    {"Anaglyph 3D", nullptr},
    {"Color adjustment", nullptr},
    {"?Bloom", "CIBloom"},
    {"Blur", nullptr},
    {"?Comic", "CIComicEffect"},
    {"?Crystallize", "CICrystallize"},
    {"?Dot screen", "CIDotScreen"},
    {"Edge glow", "CIEdges"},
    {"Edges", nullptr},
    {"Emboss", nullptr},
    {"?Exposure", "CIExposureAdjust"},
    {"?Gamma", "CIGammaAdjust"},
    {"?Gaussian blur", "CIGaussianBlur"},
    {"?Gloom", "CIGloom"},
    {"?Hatched screen", "CIHatchedScreen"},
    {"?Highlights and shadows", "CIHighlightShadowAdjust"},
    {"Invert", "CIColorInvert"},
    {"Kaleidoscope", "CITriangleKaleidoscope"},
    {"?Line screen", "CILineScreen"},
    {"?Median", "CIMedianFilter"},
    {"Monochrome", "CIColorMonochrome"},
    {"?Motion blur", "CIMotionBlur"},
    {"Noise", nullptr},
    {"Offset", nullptr},
    {"?Op tile", "CIOpTile"},
    {"?Pinch", "CIPinchDistortion"},
    {"?Pixelate", nullptr},
    {"?Pointillize", "CIPointillize"},
    {"Posterize", "CIColorPosterize"},
    {"?Sepia", "CISepiaTone"},
    {"Sharpen", "CIUnsharpMask"},
    {"?Vibrance", "CIVibrance"},
    {"?Vignette", "CIVignette"},
    {"?Zoom blur", "CIZoomBlur"},
};

double filter_rows_system_version() { return UIDevice::currentDevice()->systemVersionValue(); }

FilterObject filter_rows_builtin(const char* name) {
  FilterObject f;
  f.image = CIFilter::filterWithName(name);
  return f;
}

}  // namespace

const char* LayerFilterRows::storedName(unsigned row) { return row < kCount ? kRows[row].stored : ""; }

const char* LayerFilterRows::frameworkName(unsigned row) { return row < kCount ? kRows[row].framework : nullptr; }

// Names without "?" go through the program's own localization. For "?Bloom", version 8 gives
// "Bloom", while version 9 or later asks the framework for the localized name of CIBloom.
std::string LayerFilterRows::displayName(unsigned row) {
  const std::string stored = storedName(row);
  if (stored.empty() || stored[0] != '?') return IMDeck::localizedString(stored);
  if (filter_rows_system_version() < 9) return stored.substr(1);
  // Row 26 is drawn by the program's own filter, so its table entry has no framework name; the
  // built-in's name is borrowed here just to get a localized title.
  const char* name = row == 26 ? "CIPixellate" : frameworkName(row);
  return CIFilter::localizedNameForFilterName(name ? name : stored.substr(1));
}

bool LayerFilterRows::listed(unsigned row, const std::vector<std::string>& registered) {
  if (row >= kCount) return false;
  // Edges has no framework name in the table, so the general test below would accept it
  // unconditionally. It needs both built-ins that filters() chains for it, and one missing name
  // hides the row.
  if (row == kEdges) {
    if (filter_rows_system_version() < 9) return false;
    for (const char* needed : {"CIEdgeWork", "CIColorInvert"})
      if (std::find(registered.begin(), registered.end(), needed) == registered.end()) return false;
    return true;
  }
  // Rows without a framework name depend on nothing in the registered list and are offered as they
  // are; the others must appear in it under exactly the table's name.
  const char* name = frameworkName(row);
  return !name || std::find(registered.begin(), registered.end(), name) != registered.end();
}

std::vector<FilterObject> LayerFilterRows::filters(unsigned row) {
  // Starts with one empty FilterObject; a case fills either its processor or its image, and row 8
  // replaces the whole vector with two filters.
  std::vector<FilterObject> out(1);
  switch (row) {
    case 0: out[0].processor = std::make_shared<IMFilterAnaglyph>(); break;
    case 1: out[0].image = std::make_shared<IMFilterBCHSL>(); break;
    case 3: out[0].processor = std::make_shared<IMFilterBlur>(); break;
    case 8: out = {filter_rows_builtin("CIEdgeWork"), filter_rows_builtin("CIColorInvert")}; break;
    case 9: out[0].image = std::make_shared<IMFilterEmboss>(); break;
    case 22: out[0].processor = std::make_shared<IMFilterNoise>(); break;
    case 23: out[0].processor = std::make_shared<IMFilterOffset>(); break;
    case 26: out[0].image = std::make_shared<IMFilterPixelate>(); break;
    default: out[0] = filter_rows_builtin(frameworkName(row) ? frameworkName(row) : ""); break;
  }
  // An object with neither member set means that a filter could not be created. The whole result
  // is dropped then, so Edges never comes back as half of its pair.
  for (const FilterObject& f : out)
    if (!f.processor && !f.image) return {};
  return out;
}

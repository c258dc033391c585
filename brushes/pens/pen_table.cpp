/*
 * Maps pen algorithm numbers to their stored names and to the functions that build the pens. Both
 * arrays are indexed by the same number, so a new algorithm needs its entry at the same position
 * in each, and in the enum. A stored name becomes a number, and pen_create turns that number into
 * a new pen.
 */
#include "brushes/pens/pen_table.h"

#include <string>

#include "brushes/pens/Pen3D.h"
#include "brushes/pens/PenBasic.h"
#include "brushes/pens/PenBristles.h"
#include "brushes/pens/PenBristlesLegacy.h"
#include "brushes/pens/PenCalligraphy.h"
#include "brushes/pens/PenDashed.h"
#include "brushes/pens/PenDots.h"
#include "brushes/pens/PenDotted.h"
#include "brushes/pens/PenDoubleHelix.h"
#include "brushes/pens/PenDripper.h"
#include "brushes/pens/PenFur.h"
#include "brushes/pens/PenGrass.h"
#include "brushes/pens/PenInk.h"
#include "brushes/pens/PenMagnetic.h"
#include "brushes/pens/PenParametric.h"
#include "brushes/pens/PenParticles.h"
#include "brushes/pens/PenRake.h"
#include "brushes/pens/PenRibbon.h"
#include "brushes/pens/PenScribble.h"
#include "brushes/pens/PenSketchy.h"
#include "brushes/pens/PenStipply.h"
#include "brushes/pens/PenText.h"
#include "brushes/pens/PenThicker.h"
#include "brushes/pens/PenVertices.h"
#include "brushes/pens/PenWeb.h"
#include "brushes/pens/PenWobbler.h"

// Presets store these strings, so changing one makes existing presets fall back to "thicker". A
// missing entry would be a null pointer, which the comparison in pen_algorithm_from_name cannot
// take.
const char* const pen_algorithm_names[PenAlgorithmCount] = {
    "basic",    "basic-old", "calligraphy", "dashed", "dotted",  "doubleHelix", "dripper",
    "parametric", "particles", "rake",      "ribbon", "thicker", "thinner",     "vertices",
    "3D",       "bristles",  "bristlesold", "dots",   "fur",     "grass",       "scaffold",
    "scribble", "sketchy",   "smooth",      "stipply", "text",   "web",         "wobbler",
};

// The match is exact and case-sensitive: "dotted" gives 4, but "Dotted" gives 11.
int64_t pen_algorithm_from_name(std::string_view name) {
  for (int64_t i = 0; i < PenAlgorithmCount; ++i)
    if (name == pen_algorithm_names[i]) return i;
  return PenAlgorithmThicker;
}

const char* pen_algorithm_name(int64_t algorithm) {
  return algorithm >= 0 && algorithm < PenAlgorithmCount ? pen_algorithm_names[algorithm]
                                                         : pen_algorithm_names[PenAlgorithmThicker];
}

namespace {

// Gives every pen type the same function signature, so that one table can hold all the makers.
template <class T>
std::shared_ptr<Pen> make() {
  return std::make_shared<T>();
}

// The pen of each number; the plain line pen's number (1) is not listed.
using PenMaker = std::shared_ptr<Pen> (*)();
constexpr PenMaker kPens[PenAlgorithmCount] = {
    make<PenInk>,       nullptr,         make<PenCalligraphy>, make<PenDashed>,   make<PenDotted>,
    make<PenDoubleHelix>, make<PenDripper>, make<PenParametric>, make<PenParticles>, make<PenRake>,
    make<PenRibbon>,    make<PenThicker>, make<PenThinner>,    make<PenVertices>, make<Pen3D>,
    make<PenBristles>,  make<PenBristlesLegacy>, make<PenDots>, make<PenFur>,    make<PenGrass>,
    make<PenScaffold>,  make<PenScribble>, make<PenSketchy>,   make<PenSmooth>,   make<PenStipply>,
    make<PenText>,      make<PenWeb>,     make<PenWobbler>,
};

}  // namespace

std::shared_ptr<Pen> pen_create(int64_t algorithm) {
  // The range test comes first, so the array is not indexed outside 0..27; the null entry at 1
  // then fails the last test and leads to PenBasic.
  const bool listed = algorithm >= 0 && algorithm < PenAlgorithmCount && kPens[algorithm];
  return listed ? kPens[algorithm]() : std::make_shared<PenBasic>();
}

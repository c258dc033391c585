#include "brushes/pens/pen_table.h"

#include <string>

#include "brushes/pens/PenBasic.h"
#include "brushes/pens/PenBristles.h"
#include "brushes/pens/PenBristlesLegacy.h"
#include "brushes/pens/PenCalligraphy.h"
#include "brushes/pens/PenDashed.h"
#include "brushes/pens/PenDotted.h"
#include "brushes/pens/PenDoubleHelix.h"
#include "brushes/pens/PenInk.h"
#include "brushes/pens/PenVertices.h"
#include "brushes/pens/PenWobbler.h"

const char* const pen_algorithm_names[PenAlgorithmCount] = {
    "basic",    "basic-old", "calligraphy", "dashed", "dotted",  "doubleHelix", "dripper",
    "parametric", "particles", "rake",      "ribbon", "thicker", "thinner",     "vertices",
    "3D",       "bristles",  "bristlesold", "dots",   "fur",     "grass",       "scaffold",
    "scribble", "sketchy",   "smooth",      "stipply", "text",   "web",         "wobbler",
};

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

std::shared_ptr<Pen> make_known(int64_t algorithm) {
  switch (algorithm) {
    case PenAlgorithmInk:
      return std::make_shared<PenInk>();
    case PenAlgorithmCalligraphy:
      return std::make_shared<PenCalligraphy>();
    case PenAlgorithmDashed:
      return std::make_shared<PenDashed>();
    case PenAlgorithmVertices:
      return std::make_shared<PenVertices>();
    case PenAlgorithmWobbler:
      return std::make_shared<PenWobbler>();
    case PenAlgorithmDotted:
      return std::make_shared<PenDotted>();
    case PenAlgorithmDoubleHelix:
      return std::make_shared<PenDoubleHelix>();
    case PenAlgorithmBristles:
      return std::make_shared<PenBristles>();
    case PenAlgorithmBristlesLegacy:
      return std::make_shared<PenBristlesLegacy>();
    default:
      return nullptr;
  }
}

}  // namespace

bool pen_algorithm_available(int64_t algorithm) {
  return algorithm == PenAlgorithmBasic || algorithm < 0 || algorithm >= PenAlgorithmCount ||
         make_known(algorithm) != nullptr;
}

std::shared_ptr<Pen> pen_create(int64_t algorithm) {
  std::shared_ptr<Pen> pen = make_known(algorithm);
  return pen ? pen : std::make_shared<PenBasic>();
}

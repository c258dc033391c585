#pragma once
// A stored response curve from its points, as the curve tests write them.
#include <initializer_list>
#include <utility>

#include "platform/foundation/ns_any.h"

namespace deck_test {

inline NSAny curveDict(std::initializer_list<std::pair<float, float>> points, const char* type = "natural") {
  NSAny xs = NSAny::array(), ys = NSAny::array();
  for (auto [x, y] : points) {
    xs.addObject(x);
    ys.addObject(y);
  }
  return NSAny::dictionary({{"x", xs}, {"y", ys}, {"type", type}});
}

}  // namespace deck_test

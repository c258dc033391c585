#pragma once
// A pen tool holding a pen made outside the pen table (the magnetic pen has
// no number), for tests that drive such a pen like any other.
#include <memory>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/Pen.h"

class PenHost : public BrushPen {
 public:
  static std::shared_ptr<PenHost> create(std::shared_ptr<Pen> pen) {
    std::shared_ptr<PenHost> tool(new PenHost());
    tool->init();
    tool->setPen(std::move(pen));
    return tool;
  }

 private:
  PenHost() = default;
};

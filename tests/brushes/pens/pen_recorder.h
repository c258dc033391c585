#pragma once
// Pens whose lines and discs are recorded as they are queued (and still
// drawn), and a stand-in stylus for the pens that ask whether pressure
// comes from a stylus.
#include <memory>
#include <vector>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/pen_stylus.h"
#include "brushes/pens/Pen.h"

struct RecordedLine {
  br_float2 a, b;
  float alpha, width;
};
struct RecordedDisc {
  br_float2 centre;
  float radius, alpha;
};

template <class P>
class Recorded : public P {
 public:
  std::vector<RecordedLine> lines;
  std::vector<RecordedDisc> discs;

  // Makes the pen for a tool (which then holds it only weakly).
  static std::shared_ptr<Recorded> make(const std::shared_ptr<BrushPen>& tool) {
    auto pen = std::make_shared<Recorded>();
    pen->setBrush(tool);
    return pen;
  }

 protected:
  CGRect drawLine(br_float2 a, br_float2 b, float alpha, float width) override {
    lines.push_back({a, b, alpha, width});
    return P::drawLine(a, b, alpha, width);
  }
  CGRect drawDisc(br_float2 c, float radius, float alpha) override {
    discs.push_back({c, radius, alpha});
    return P::drawDisc(c, radius, alpha);
  }
};

// Installs a stylus with the given answers for the scope's lifetime.
class StylusScope {
 public:
  explicit StylusScope(bool pressureActive, bool available = true) {
    auto s = std::make_shared<Fixed>();
    s->active = pressureActive;
    s->available = available;
    pen_stylus_set(s);
  }
  ~StylusScope() { pen_stylus_set(nullptr); }
  StylusScope(const StylusScope&) = delete;
  StylusScope& operator=(const StylusScope&) = delete;

 private:
  struct Fixed : PenStylus {
    bool active = false, available = false;
    bool pressureActive() const override { return active; }
    bool stylusAvailable() const override { return available; }
  };
};

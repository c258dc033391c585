#pragma once
// The magnetic pen: nodes scattered around the stroke, at least "spacing"
// apart, each a disc (hollow by "hollow") joined to the nodes within twice
// the spacing by lines that cross no earlier link. Its scatter comes from
// the C library generator; no pen-table number makes it. PenScaffold
// (algorithm 20) is the same pen scattering with the stroke's generator,
// so a replayed stroke scatters the same way.
#include <vector>

#include "brushes/LineDatabase.h"
#include "brushes/pens/Pen.h"

class PenMagnetic : public Pen {
 public:
  static constexpr size_t kMaxNodes = 2048;

  PenMagnetic() : PenMagnetic("Magnetic") {}
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {0.5, 100}; }
  // Interpolation every max(spacing / 4, 1) units.
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
  // Forgets the nodes and links of the stroke.
  void strokeEnd() override;

  const std::vector<br_float2>& nodes() const { return _points; }

 protected:
  explicit PenMagnetic(const char* title);
  // A uniform draw in [0, 1) for the scatter.
  virtual float scatterRandom();

 private:
  bool tooClose(br_float2 q, float spacing) const;

  LineDatabase _db;
  std::vector<br_float2> _points;
  const char* _title;
};

class PenScaffold : public PenMagnetic {
 public:
  PenScaffold() : PenMagnetic("Scaffold") {}

 protected:
  float scatterRandom() override { return strokeRandom(); }
};

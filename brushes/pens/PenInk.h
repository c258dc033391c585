#pragma once
// The ink pen (algorithm 0, stored as "basic"): a new-style pen that walks
// the whole stroke at every redraw, places tip stamps along a smoothed
// B-spline through the points at a spacing that follows the stamp size, and
// writes each stamp as a quad into GPU quad buffers (at most 256 quads
// each). Every buffer keeps the walker state at its first quad, so an
// update restarts from the first buffer a changed point can affect and
// rewrites only that one and those after it; the random jitters repeat
// exactly because the generator is part of the state.
//
//   pen->strokeNewBegin(stroke);
//   CGRect changed = pen->strokeNewUpdate(stroke);   // at every redraw
//   pen->strokeNewEnd(stroke);                       // end tapers apply here
#include <functional>
#include <memory>
#include <vector>

#include "brushes/br_inputs.h"
#include "brushes/pens/IMQuadBuffer.h"
#include "brushes/pens/Pen.h"

class IMStage;
class IMStageSnapshot;
class IMTexture;

class PenInk : public Pen {
 public:
  // Called for every stamp with its position, size and opacity (to change
  // in place), the unit tangent of the path and the walker state.
  using Perturb = std::function<void(float* x, float* y, float* size, float* opacity, br_float2 tangent,
                                     ink_walk_state* state)>;
  static constexpr uint32_t kBufferQuads = 1024;
  static constexpr uint32_t kQuadsPerBuffer = 256;

  PenInk();
  ~PenInk() override;

  void loadDefaults() override;
  NSAny getParameters() override;
  // Hands the legacy "blend" index on to the settings' blend.
  void paramsChanged() override;
  // Drops the tip; the next stroke rebuilds it.
  void settingsChanged() override;
  bool useNewStrokeStyle() override { return true; }
  bool useCoalescedInput() override { return true; }
  void strokeNewBegin(br_stroke_s* stroke) override;
  CGRect strokeNewUpdate(br_stroke_s* stroke) override;
  void strokeNewEnd(br_stroke_s* stroke) override;
  // The first quad buffer that an update of the stroke must rewrite.
  size_t findStartingQBForUpdate(const br_stroke_s* stroke) const;

  const std::vector<std::unique_ptr<IMQuadBuffer>>& quadBuffers() const { return _quadBuffers; }
  IMTexture* stamp() const { return _stamp.get(); }

 protected:
  // The parameter list of the ink pen alone (subclasses put theirs first).
  static NSAny inkParameters();
  Perturb _perturb;

 private:
  struct Walk;
  // The walker at the start of a segment inside a buffer, with the buffer's
  // quads and extent until then: an update whose first changed segment
  // comes later resumes here instead of at the buffer's first quad.
  struct Mark {
    ink_walk_state st;
    uint32_t count;
    float maxSize, minX, maxX, minY, maxY;
  };
  void rebuildTip(float penSize);
  // The first segment an update of the stroke can change.
  int firstChangedSegment(const br_stroke_s* stroke) const;
  // Whether a buffer's quads before a mark depend only on the segments
  // before it (no end taper and no input measured from the stroke's end).
  bool marksUsable() const;
  // Buffer `index`, taken from the spare ones or made.
  void addBuffer();
  // Buffers from `count` on become spare.
  void dropBuffers(size_t count);
  void computeSpeeds(br_stroke_s* stroke) const;
  // The quads of the buffers from `first` on, one after another, into `all`.
  void quadsFrom(size_t first, std::vector<float>& all) const;
  // Quads [from, to) of the stroke as stage draws; their rectangle is
  // united into `bounds`.
  std::vector<IMStageQuads> quadRange(size_t from, size_t to, CGRect* bounds) const;
  // Brings the stage up to date after the buffers from `first` on were
  // rewritten (`before`: their quads until then); `changed` is where the
  // buffers' quads were and are. Returns what changed on the stage.
  CGRect redraw(IMStage& stage, size_t first, const std::vector<float>& before, CGRect changed);
  // The update's redraw when every quad on the stage is as it was: the
  // quads from the stage's last one to `total` are drawn on top, what lies
  // under them saved first. Returns their rectangle.
  CGRect drawAfter(IMStage& stage, size_t total);

  std::unique_ptr<IMTexture> _stamp;
  float _stampAspect = 0;
  float _stampHardness = 0;
  long long _stampShape = 0;
  float _stampSize = 0;
  br_input_set_s* _sizeInputs;
  br_input_set_s* _flowInputs;
  std::vector<std::unique_ptr<IMQuadBuffer>> _quadBuffers;
  std::vector<std::vector<Mark>> _marks;  // per buffer, in walk order
  std::vector<std::unique_ptr<IMQuadBuffer>> _spareBuffers;  // of earlier strokes, for reuse
  std::vector<float> _before, _after;  // an update's quads, kept for their room
  bool _finalizingStroke = false;
  // What lies under the stroke's end on the stage, and the quads before it.
  std::unique_ptr<IMStageSnapshot> _tail;
  size_t _settled = 0;
  // The stage holds exactly the stroke's first `_drawn` quads drawn in
  // order (false until the stroke's first redraw, and under mirroring).
  size_t _drawn = 0;
  bool _drawnKnown = false;
};

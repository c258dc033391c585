#pragma once
// A GPU vertex buffer of textured quads (48 bytes each: four corners of x,
// y and opacity) that a pen fills while walking a stroke, with what it needs
// to rewrite itself later: where its quads end in the stroke, and the
// complete walker state just before its first quad.
//
//   IMQuadBuffer qb(1024, 0);
//   float* v = qb.mapBuffer(256);   // write up to capacity quads
//   qb.unmap(n);                     // n quads written
//   stage.stamp(nib, {qb.stageQuads()}, rect, true);
#include <cstdint>
#include <string>

#include "brushes/br_rand.h"
#include "brushes/br_inputs.h"
#include "gpu/gpu_metal.h"
#include "platform/cg/cg_geometry.h"
#include "raster/IMStage.h"

// The ink pen's walker state.
struct ink_walk_state {
  int32_t cpi;                // stroke point starting the current segment
  float t;                    // B-spline parameter within the segment
  float prev_x, prev_y;       // the last stamp's position (before scatter)
  float prev_time;            // the last stamp's time input
  float inputs[br_inputs];    // the dynamics inputs
  float spacing;              // distance to the next stamp
  float debt;                 // kept zero
  br_rand_s rand;             // jitter and scatter
};

class IMQuadBuffer {
 public:
  static constexpr uint32_t kQuadBytes = 48;
  static constexpr uint64_t kNotOwned = 0x10;

  // A new stream buffer for `quads` quads, labelled "IMQuadBuffer".
  IMQuadBuffer(uint32_t quads, uint64_t options);
  // Wraps an existing buffer holding `quads` quads (count and capacity).
  IMQuadBuffer(gpu_buffer buffer, uint32_t quads, uint64_t options);
  ~IMQuadBuffer();
  IMQuadBuffer(const IMQuadBuffer&) = delete;
  IMQuadBuffer& operator=(const IMQuadBuffer&) = delete;

  gpu_buffer gpuBuffer() const { return _buffer; }
  // CPU memory to write quads into (the count is not used).
  float* mapBuffer(uint32_t quads);
  // CPU memory to write quads into, holding the first `keep` quads as they
  // were (the buffer may be replaced underneath while a draw reads it).
  float* mapBufferKeeping(uint32_t keep);
  // Ends the mapping; the buffer now holds `quads` quads.
  void unmap(uint32_t quads);
  // The quads written (12 floats each), for reading.
  const float* quads() const;

  uint32_t quadCount() const { return _quads; }
  uint32_t quadCapacity() const { return _quadCapacity; }
  uint64_t options() const { return _options; }
  CGRect bounds() const { return _bounds; }
  void setBounds(CGRect r) { _bounds = r; }
  int32_t endCpi() const { return _endCpi; }
  void setEndCpi(int32_t v) { _endCpi = v; }
  float endDist() const { return _endDist; }
  void setEndDist(float v) { _endDist = v; }
  float endTime() const { return _endTime; }
  void setEndTime(float v) { _endTime = v; }
  const ink_walk_state& startState() const { return _startState; }
  void setStartState(const ink_walk_state& s) { _startState = s; }

  // What the stage draws.
  IMStageQuads stageQuads() const { return {_buffer, _quads, _options, _bounds}; }
  // Debugging aid: the quads as a Wavefront OBJ file (4 "v" lines and one
  // "f" line per quad); false when the file cannot be written.
  bool debugSaveObj(const std::string& path) const;

 private:
  gpu_buffer _buffer{0};
  uint32_t _quads = 0;
  uint32_t _quadCapacity = 0;
  int32_t _endCpi = 0;
  float _endDist = 0;
  float _endTime = 0;
  uint64_t _options = 0;
  CGRect _bounds = CGRectNull;
  ink_walk_state _startState{};
};

#pragma once
// BrushSmudgeAlt: the smudge tool (tool 10, "Smudge"). A new-style tool: a
// paint-carry buffer travels with the brush, takes in some of the canvas
// under each dab (less the higher the flow) and is drawn through the dab
// mask into the stage's copy of the layer tiles. The canvas applies the
// stage to the layer at stroke end.
//
//   auto smudge = std::make_shared<BrushSmudgeAlt>();
//   smudge->setStrokeParams(params);        // stage, layer, colour, random state
//   smudge->strokeNewBegin(stroke);
//   CGRect changed = smudge->strokeNewUpdate(stroke);   // at each redraw
//   smudge->strokeNewEnd(stroke);
//
// While drawing, the last two finished points are held back; the end of the
// stroke draws them. Main thread only.
#include <memory>

#include "brushes/Brush.h"
#include "brushes/br_inputs.h"
#include "gpu/gpu_metal.h"

class AirbrushSettingsDelegate;
class BrushAirbrushSettings;
class IMGraphicsBuffer;

// One corner of a smudge quad: canvas position, dab mask coordinate, carry
// coordinate relative to the carry window.
struct smudge_vertex_s {
  float x, y;
  float u, v;
  float cu, cv;
};
static_assert(sizeof(smudge_vertex_s) == 24);

class BrushSmudgeAlt : public Brush {
 public:
  static constexpr uint32_t kQueueVertices = 128;

  BrushSmudgeAlt();
  ~BrushSmudgeAlt() override;

  std::shared_ptr<BrushSettingsBase> getSettings() override;
  std::shared_ptr<BrushAirbrushSettings> settings() const { return _settings; }
  float getInterpolationRate() override { return 8; }
  float getTouchPreviewRadius() override;
  unsigned previewMode() override { return 0x32; }
  bool shouldStageUndo() override { return false; }
  bool useNewStrokeStyle() override { return true; }
  bool useCoalescedInput() override { return false; }
  CGRect getFinalInvalidateRect() override { return _finalInvalidateRect; }
  void invalidateTextures() {}

  // Rebuilds the dab mask (nothing without a stage); the carry buffers are
  // dropped when the mask outgrows them.
  void onSettingsApply();

  void strokeNewBegin(br_stroke_s* stroke) override;
  CGRect strokeNewUpdate(br_stroke_s* stroke) override;
  void strokeNewEnd(br_stroke_s* stroke) override;

  // One dab at the point; returns the distance to the next.
  float stampAt(const br_cp_s& p, br_stroke_s* stroke);
  // Queues the dab's quad (half-size `scale`) and draws it.
  virtual void stampWithAlpha(float alpha, float x, float y, double scale, float angle);
  // Draws the queued quads into the stage's copies of the layer tiles.
  void flush();

  uint32_t dims() const { return _dims; }
  uint32_t bufferDims() const { return _bufferDims; }
  int phase() const { return _phase; }
  const std::shared_ptr<IMGraphicsBuffer>& carryBuffer(int pass) const { return _accum[pass]; }
  const br_input_set_s* flowInputs() const { return _flowInputs; }
  const br_input_set_s* sizeInputs() const { return _sizeInputs; }

 private:
  void firstDab(br_stroke_s* stroke);
  // The 128-byte parameter block of one tile and mirror pass.
  void passParams(uint32_t tx, uint32_t ty, int pass, float out[32]) const;

  std::shared_ptr<IMGraphicsBuffer> _accum[4];
  float _baseAngle = 0;
  gpu_cmdbuf _batchCommands = {0};
  uint32_t _bufferDims = 0;
  CGSize _canvasSize = {0, 0};
  float _currSpacing = 1;
  uint32_t _dims = 0;
  br_float2 _dp = {0, 0};
  CGRect _finalInvalidateRect = CGRectNull;
  br_input_set_s* _flowInputs = nullptr;
  br_input_set_s* _sizeInputs = nullptr;
  br_stroke_iter_s _iter = {0, 0};
  float _opacity = 0;
  int32_t _phase = 0;
  std::shared_ptr<BrushAirbrushSettings> _settings;
  uint32_t _stamp = 0;
  br_float2 _strokeLastStamp = {0, 0};
  CGRect _qRect = CGRectNull;
  smudge_vertex_s* _qVerts = nullptr;
  uint32_t _qVertCount = 0;
  gpu_buffer _gpuVb = {0};
  std::shared_ptr<AirbrushSettingsDelegate> _settingsLink;
};

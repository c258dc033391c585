#pragma once
// The compositor: owns the canvas texture and the stroke stage, and turns
// the canvas's layers, the stroke in progress and the selection into
// pixels. A redraw recomposites the dirty rectangle tile by tile (white,
// then the visible layers bottom-up with the stage at the active layer,
// clipped by the selection); presenting draws the canvas texture into a
// drawable. Layer lists are arrays of layers (null entries are invisible),
// bottom first; tile size and grid come from the first entry. Main thread.
#include <cstdint>
#include <memory>

#include "gpu/gpu_metal.h"
#include "platform/cg/cg_geometry.h"

class CAMetalDrawable;
class IMLayer;
class IMStage;
class IMStageVector;
class UIColor;

class IMCompositor {
 public:
  IMCompositor();
  ~IMCompositor();
  IMCompositor(const IMCompositor&) = delete;
  IMCompositor& operator=(const IMCompositor&) = delete;

  // A new stage and canvas texture when the size changes; nothing otherwise.
  void resize(CGSize size, uint32_t tileSize);

  IMStage* stage() const { return _stage.get(); }
  // The vector queue and coverage buffer of the stage.
  IMStageVector* stageVector() const { return _stageVector.get(); }
  gpu_texture texture() const { return _composite; }
  CGSize size() const { return _size; }
  void trimMemory();

  void applyBufferToLayer(IMLayer& layer, int32_t blend, const std::shared_ptr<UIColor>& color,
                          float opacity);

  // Recomposites the rectangle into the canvas texture on `cmds`.
  bool update(uint32_t count, IMLayer* const* layers, CGRect rect, int32_t accumBlend,
              const std::shared_ptr<UIColor>& accumColor, uint32_t accumLayer,
              float accumOpacity, gpu_cmdbuf cmds);

  // Draws the canvas texture into the drawable and schedules its
  // presentation on `cmds`; the caller commits.
  void presentToDrawable(const std::shared_ptr<CAMetalDrawable>& drawable, gpu_cmdbuf cmds);

  // Flattens the layers into the target layer's tiles ("composite to layer").
  void composite(uint32_t count, IMLayer* const* layers, IMLayer& toLayer,
                 const std::shared_ptr<UIColor>& matte);

  // The canvas colour at the point (edge pixels outside; white where clear).
  std::shared_ptr<UIColor> sampleColorAt(CGPoint point) const;

 private:
  void compositeTile(uint32_t count, IMLayer* const* layers, gpu_encoder enc, gpu_cmdbuf cmds,
                     uint32_t x, uint32_t y, CGRect r, bool staging, int32_t accumBlend,
                     const float rgb[3], uint32_t accumLayer, float accumOpacity);

  gpu_texture _composite = {0};
  CGSize _size = {0, 0};
  std::unique_ptr<IMStage> _stage;
  std::unique_ptr<IMStageVector> _stageVector;
};

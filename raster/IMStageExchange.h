#pragma once
// Moving pixels between the stroke stage and a raster layer: applying the
// stage to a layer at the end of a stroke through the same compositing
// shader the redraw uses; loading a rectangle of a layer into a colour
// buffer; writing a colour buffer back under the stage's coverage and the
// selection. Main thread only.
#include <cstdint>
#include <memory>

#include "gpu/gpu_metal.h"
#include "platform/cg/cg_geometry.h"

class IMGraphicsBuffer;
class IMLayer;
class IMStage;
class UIColor;

class IMStageExchange {
 public:
  // Commits the stage's painted tiles into the layer with the tool blend
  // mode, colour (its alpha unused) and opacity, on its own command buffer
  // "apply"; resets the stage's linear blending. Blank stage tiles hold
  // recycled pixels and are not applied.
  static void applyToLayer(IMStage& stage, IMLayer& layer, int32_t blend,
                           const std::shared_ptr<UIColor>& color, float opacity);
  // Moves the colour buffer toward the layer's pixels of the rectangle by
  // alpha (scaled to the buffer's width).
  static void colorBufferLoadFromLayer(IMStage& stage, IMGraphicsBuffer& buffer, IMLayer& layer,
                                       CGRect rect, float alpha, gpu_cmdbuf cmds);
  // Moves the layer's pixels of the rectangle toward the colour buffer (or
  // toward nothing for Erase) by alpha under the stage's coverage (masked)
  // and the selection; On keeps the layer's alpha.
  static void colorBufferPutToLayer(IMStage& stage, IMGraphicsBuffer& buffer, IMLayer& layer,
                                    CGRect rect, bool masked, float alpha, int32_t blend,
                                    gpu_cmdbuf cmds);
};

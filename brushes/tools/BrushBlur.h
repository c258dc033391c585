#pragma once
// BrushBlur: the blur tool (tool 1). An old-style tool: it lays round soft
// dabs into the stage's coverage while the finger moves, and at the end of
// every batch of points loads the layer around the batch into a work
// buffer, blurs it on the GPU in geometrically growing rounds (a box blur,
// or a motion blur along the batch's direction), and writes the result
// back into the layer through the dabs. The canvas keeps its undo copy of
// the layer from before the stroke.
//
//   auto blur = std::make_shared<BrushBlur>();
//   blur->setStrokeParams(params);            // stage, canvas size, layer
//   blur->touchBegan();
//   blur->strokeBegin(p0, t0);
//   blur->strokeBatchBegin();
//   blur->strokeMove(p, t);                   // each interpolated point
//   blur->strokeBatchEnd();                   // the layer changes here
//
// Main thread only.
#include <memory>

#include "brushes/Brush.h"
#include "gpu/gpu_metal.h"

class BrushBlurSettings;
class BrushBlurSettingsDelegate;
class IMGraphicsBuffer;

class BrushBlur : public Brush {
 public:
  BrushBlur();
  ~BrushBlur() override;

  std::shared_ptr<BrushSettingsBase> getSettings() override;
  std::shared_ptr<BrushBlurSettings> settings() const { return _settings; }
  float getInterpolationRate() override { return _rate; }
  float getMaxInterpolation() override { return 1024; }
  float getOpacity() override;
  float getTouchPreviewRadius() override;
  unsigned previewMode() override { return 0x32; }
  bool shouldStageUndo() override { return true; }
  CGRect getFinalInvalidateRect() override { return _finalInvalidateRect; }

  // Rebuilds the dab mask for the settings' size (nothing without a stage).
  void onSettingsApply();

  void touchBegan() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeBatchBegin() override;
  void strokeMove(CGPoint point, double time) override;
  void strokeBatchEnd() override;
  void stampAtPosition(float x, float y, double time);

  // Side of the dab mask and of the work buffers (0 before the first stage).
  uint32_t dims() const { return _dims; }
  uint32_t stampId() const { return _stamp; }

 private:
  void replaceBuffers(uint32_t side);
  // Blurs work buffer 0 into one of the two by amount, in texels along
  // (dx, dy) for motion; returns the buffer holding the result.
  IMGraphicsBuffer& blurRounds(gpu_cmdbuf cmds, float amount, float dx, float dy, float texel);

  uint32_t _dims = 0;
  std::shared_ptr<IMGraphicsBuffer> _tempBuffer[2];
  CGPoint _batchFirstStamp = {0, 0};
  CGSize _canvasSize = {0, 0};
  CGRect _finalInvalidateRect = CGRectNull;
  std::shared_ptr<BrushBlurSettings> _settings;
  double _accumDebt = 0;
  CGPoint _place = {0, 0}, _prev = {0, 0}, _prevPrev = {0, 0};
  float _rate = 0.5f;
  float _size = 1;
  uint32_t _stamp = 0;
  uint32_t _stampSide = 0;  // 2 * size + 1 the dab mask was made for
  float _stampScale = 1;
  double _lastTime = 0;
  float _previewFactor = 0;  // 0 until the first touch
  // The settings' weak delegate; forwards to this brush while it lives.
  std::shared_ptr<BrushBlurSettingsDelegate> _settingsLink;
};

#pragma once
// The parameters of one stroke, handed from the canvas to the current
// brush: canvas size, colour, shape mode, stage, canvas angle and zoom,
// active layer, blend mode and the random state every tool draws from.
//
//   auto params = std::make_shared<BrushStrokeParams>();   // one per canvas
//   params->setCanvasSize(CGSizeMake(2048, 1536));
//   params->setBlendMode(0);
//   brush->setStrokeParams(params);
//   float r = br_rand_float(params->rand());
//
// The canvas owns one object for its lifetime and gives the same one to
// every tool, so the random state runs on from stroke to stroke. Main
// thread only.
#include <memory>

#include "brushes/br_rand.h"
#include "brushes/br_stroke.h"
#include "platform/cg/cg_geometry.h"

class IMLayer;
class IMStage;
class IMStageVector;
class UIColor;
class UIView;

class BrushStrokeParams {
 public:
  // Blend mode 0, everything else zero or empty; the random state starts
  // from s0 = 0xba5eba11, s1 = 0x31337 (set directly, not seeded).
  BrushStrokeParams();
  ~BrushStrokeParams();
  BrushStrokeParams(const BrushStrokeParams&) = delete;
  BrushStrokeParams& operator=(const BrushStrokeParams&) = delete;

  // The stroke is drawn for a preset preview image.
  bool savingPreview() const { return savingPreview_; }
  void setSavingPreview(bool v) { savingPreview_ = v; }
  // Tool blend mode 0..23 of the stroke.
  int blendMode() const { return blendMode_; }
  void setBlendMode(int v) { blendMode_ = v; }
  // Rotation (radians) and zoom of the canvas view at stroke begin.
  float canvasAngle() const { return canvasAngle_; }
  void setCanvasAngle(float v) { canvasAngle_ = v; }
  float canvasScale() const { return canvasScale_; }
  void setCanvasScale(float v) { canvasScale_ = v; }
  // Old-style tools: direction of the current sample, atan2 of the tangent.
  float drawingAngle() const { return drawingAngle_; }
  void setDrawingAngle(float v) { drawingAngle_ = v; }
  // 0 while drawing free-hand; non-zero while a shape tool draws.
  int shapeMode() const { return shapeMode_; }
  void setShapeMode(int v) { shapeMode_ = v; }
  std::shared_ptr<IMLayer> activeLayer() const { return activeLayer_.lock(); }
  void setActiveLayer(std::weak_ptr<IMLayer> v) { activeLayer_ = std::move(v); }
  const std::shared_ptr<UIColor>& color() const { return color_; }
  void setColor(std::shared_ptr<UIColor> v) { color_ = std::move(v); }
  // The random state shared by every tool drawing with these parameters.
  br_rand_s* rand() const { return rand_; }
  std::shared_ptr<IMStage> stage() const { return stage_.lock(); }
  void setStage(std::weak_ptr<IMStage> v) { stage_ = std::move(v); }
  // The stage's vector queue, through which old-style tools draw lines,
  // rectangles, ellipses and paths (owned by the canvas's compositor).
  std::shared_ptr<IMStageVector> stageVector() const { return stageVector_.lock(); }
  void setStageVector(std::weak_ptr<IMStageVector> v) { stageVector_ = std::move(v); }
  // Old-style tools: tilt_x and tilt_y of the current sample.
  br_float2 tilt() const { return tilt_; }
  void setTilt(br_float2 v) { tilt_ = v; }
  std::shared_ptr<UIView> view() const { return view_.lock(); }
  void setView(std::weak_ptr<UIView> v) { view_ = std::move(v); }
  CGSize canvasSize() const { return canvasSize_; }
  void setCanvasSize(CGSize v) { canvasSize_ = v; }
  // Old-style tools: tangent (dx, dy) of the current sample.
  CGPoint direction() const { return direction_; }
  void setDirection(CGPoint v) { direction_ = v; }

 private:
  bool savingPreview_ = false;
  int blendMode_ = 0;
  float canvasAngle_ = 0;
  float canvasScale_ = 0;
  float drawingAngle_ = 0;
  int shapeMode_ = 0;
  std::weak_ptr<IMLayer> activeLayer_;
  std::shared_ptr<UIColor> color_;
  br_rand_s* rand_ = nullptr;
  std::weak_ptr<IMStage> stage_;
  std::weak_ptr<IMStageVector> stageVector_;
  br_float2 tilt_{0, 0};
  std::weak_ptr<UIView> view_;
  CGSize canvasSize_{0, 0};
  CGPoint direction_{0, 0};
};

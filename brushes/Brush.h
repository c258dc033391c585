#pragma once
// Brush: the base of every canvas tool. It defines the stroke protocol by
// which the canvas drives a tool, keeps the one process-wide current
// brush, accumulates the rectangle a tool has changed, and carries the
// parameters of the current stroke.
//
//   auto brush = std::make_shared<MyTool>();
//   Brush::sharedSelect(brush);              // saves the old tool's settings, posts IMBrushChangedNotification
//   brush->setStrokeParams(canvasParams);
//   brush->dirtyRectAdd(CGRectMake(0, 0, 10, 10));
//   CGRect changed = brush->dirtyRectGet();  // then dirtyRectReset()
//
// Old-style tools receive interpolated samples one by one (strokeBegin,
// strokeMove, ...); new-style tools (useNewStrokeStyle) receive the whole
// stroke and walk it at each canvas redraw (strokeNewBegin/Update/End).
// Every operation of the protocol does nothing in the base class. Main
// thread only.
#include <cstddef>
#include <memory>

#include "brushes/BrushStrokeParams.h"
#include "brushes/br_stroke.h"
#include "platform/cg/cg_geometry.h"

class BrushSettingsBase;
class IMStageVector;
struct gpu_cmdbuf;

class Brush : public std::enable_shared_from_this<Brush> {
 public:
  // Pressure 1, velocity 0, dirty rectangle empty.
  Brush();
  virtual ~Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;

  // The current brush; nullptr before the first selection.
  static std::shared_ptr<Brush> sharedInstance();
  // Makes the brush (or nothing) current. When it differs from the current
  // one: the current brush's settings are saved, the brush is held as the
  // current one and IMBrushChangedNotification is posted with it (or nil)
  // as object. Selecting the current brush again does nothing.
  static void sharedSelect(std::shared_ptr<Brush> brush);

  const std::shared_ptr<BrushStrokeParams>& strokeParams() const { return strokeParams_; }
  // The stage's vector queue of the stroke parameters, or nullptr.
  std::shared_ptr<IMStageVector> stageVector() const;
  virtual void setStrokeParams(std::shared_ptr<BrushStrokeParams> params);
  // The last values given to strokePressure.
  float pressure() const { return pressure_; }
  float velocity() const { return velocity_; }

  // A null rectangle is ignored; an infinite one stops the program.
  void dirtyRectAdd(CGRect rect);
  CGRect dirtyRectGet() const { return dirtyRectAccum_; }
  void dirtyRectReset();

  // The tool's settings object, or nullptr.
  virtual std::shared_ptr<BrushSettingsBase> getSettings();
  // Spacing of interpolated samples (canvas units): 128.
  virtual float getInterpolationRate();
  // Cap on samples per span: 1024.
  virtual float getMaxInterpolation();
  // Opacity with which the stage is applied to the layer: 1.
  virtual float getOpacity();
  // A further rectangle to redraw after the stroke: the null rectangle.
  virtual CGRect getFinalInvalidateRect();
  virtual float getTouchPreviewRadius();
  // Flag word for the brush preview.
  virtual unsigned previewMode();
  virtual bool shouldStageUndo();
  virtual bool useCoalescedInput();
  virtual bool useNewStrokeStyle();

  virtual void touchBegan();
  virtual void clearBaseAngle();
  virtual void clearHistory();
  // Stores both values.
  virtual void strokePressure(float pressure, float velocity);
  virtual void strokeBegin(CGPoint point, double time);
  virtual void strokeBatchBegin();
  virtual void strokeBatchEnd();
  virtual void strokeMove(CGPoint point, double time);
  virtual void strokeWillEndAtTime(double time, float distance);
  virtual void strokeEnd();
  virtual void strokeNewBegin(br_stroke_s* stroke);
  // The rectangle changed by this update; the null rectangle here.
  virtual CGRect strokeNewUpdate(br_stroke_s* stroke);
  // The update of a frame: as strokeNewUpdate, but the brush may hand over
  // the command buffer it recorded into, uncommitted, in `open` (which
  // must be {0} on entry), with the pixels its draws reach in `work` (0:
  // not known). The frame then records into it and commits it. Here:
  // strokeNewUpdate, nothing handed over.
  virtual CGRect strokeNewFrameUpdate(br_stroke_s* stroke, gpu_cmdbuf& open, size_t& work);
  virtual void strokeNewEnd(br_stroke_s* stroke);

 private:
  CGRect dirtyRectAccum_ = CGRectNull;
  float pressure_ = 1;
  float velocity_ = 0;
  std::shared_ptr<BrushStrokeParams> strokeParams_;
};

#pragma once
// Pen: the base of the procedural pens that the pen tool (BrushPen)
// drives. A pen receives one stroke, old-style as interpolated samples
// (strokeBegin / strokeMove) or new-style as the whole stroke walked at each
// redraw (strokeNewBegin / Update / End), and draws on the stroke stage.
// Its controls are a token list (getParameters) over a live values
// dictionary (getValues) that the parameter panel edits in place.
//
//   auto pen = pen_create(PenAlgorithmDotted);
//   pen->setBrush(tool);                     // weak; the tool owns the pen
//   pen->strokeBegin(CGPointMake(10, 10), 0);
//   pen->strokeMove(CGPointMake(20, 10), 0.01);
//
// The base keeps the previous and current point and the size; every other
// operation does nothing. Main thread only.
#include <cstdint>
#include <memory>

#include "brushes/br_stroke.h"
#include "platform/cg/cg_geometry.h"
#include "platform/foundation/ns_any.h"

class BrushPen;
class BrushStrokeParams;
class IMStage;
class IMStageVector;

struct PenSizeRange {
  double min, max;
};

class Pen {
 public:
  Pen() = default;
  virtual ~Pen() = default;
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;

  std::shared_ptr<BrushPen> brush() const { return _brush.lock(); }
  void setBrush(std::weak_ptr<BrushPen> brush) { _brush = std::move(brush); }
  float interpMax() const { return _interpMax; }
  void setInterpMax(float v) { _interpMax = v; }
  float interpRate() const { return _interpRate; }
  void setInterpRate(float v) { _interpRate = v; }
  // Above 0 the tool records the stroke and replays it through a Bezier fit
  // with this tolerance at its end.
  float smoothing() const { return _smoothing; }
  void setSmoothing(float v) { _smoothing = v; }
  uint64_t previewMode() const { return _previewMode; }
  void setPreviewMode(uint64_t v) { _previewMode = v; }

  // (1, 64).
  virtual PenSizeRange getSizeRange() { return {1, 64}; }
  // The token list of the pen's controls; nil here.
  virtual NSAny getParameters() { return NSAny(); }
  // The live values (shared with the panel).
  virtual NSAny getValues() { return _values; }
  virtual void loadDefaults() {}
  virtual void settingsChanged() {}
  virtual void paramsChanged() {}
  virtual void clearHistory() {}

  // The stage of the owning tool's stroke parameters, and its vector queue.
  std::shared_ptr<IMStage> buffer() const;
  std::shared_ptr<IMStageVector> vectorBuffer() const;

  virtual void strokePressure(float, float) {}
  // Previous and current point become the point; the size is the settings'.
  virtual void strokeBegin(CGPoint point, double time);
  virtual void strokeMove(CGPoint point, double time);
  virtual void strokeWillEndAtTime(double, float) {}
  virtual void strokeEnd() {}
  virtual bool useNewStrokeStyle() { return false; }
  virtual bool useCoalescedInput() { return false; }
  virtual void strokeNewBegin(br_stroke_s*) {}
  virtual CGRect strokeNewUpdate(br_stroke_s*) { return CGRectNull; }
  virtual void strokeNewEnd(br_stroke_s*) {}

 protected:
  // Adds a drawn rectangle to the owning tool's dirty rectangle.
  void dirtyRectAdd(CGRect rect) const;
  // Queue a line a → b, or a disc, on the stage's vector queue and add its
  // rectangle to the dirty rectangle; return it (null without a stage). A
  // negative alpha clears coverage.
  virtual CGRect drawLine(br_float2 a, br_float2 b, float alpha, float width);
  virtual CGRect drawDisc(br_float2 centre, float radius, float alpha);
  // The owning tool's stroke parameters (nullptr without a tool).
  std::shared_ptr<BrushStrokeParams> strokeParams() const;
  // [0, 1) from the stroke parameters' generator; 0 without one.
  float strokeRandom() const;
  // The brush's pressure property (1 without a tool).
  float toolPressure() const;
  // v made unit length; (0, 0) when it has none.
  static br_float2 unit(br_float2 v);
  float valueFloat(const char* key, float fallback) const;
  bool valueBool(const char* key, bool fallback) const;
  int valueInt(const char* key, int fallback) const;

  br_float2 _currPos{0, 0};
  br_float2 _prevPos{0, 0};
  float _size = 0;
  NSAny _values = NSAny::dictionary();

 private:
  float _interpMax = 1024;
  float _interpRate = 1;
  float _smoothing = 0;
  std::weak_ptr<BrushPen> _brush;
  uint64_t _previewMode = 0;
};

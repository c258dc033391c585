#pragma once
// The pen tool (tool 4) and, through BrushProcedural, the procedural tool
// (tool 6): a Brush that forwards the stroke protocol to its current pen,
// chosen by the settings' algorithm number, and, for pens with smoothing,
// replays the finished stroke through a Bezier fit.
//
//   auto tool = BrushPen::create();          // the ink pen until a preset applies
//   tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "dotted"}}));
//   tool->pen();                              // a PenDotted
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "brushes/Brush.h"

class BrushPenSettings;
class Pen;

class BrushPen : public Brush {
 public:
  // Makes the tool, its first pen (the ink pen) and its settings.
  static std::shared_ptr<BrushPen> create();
  ~BrushPen() override;

  const std::shared_ptr<Pen>& pen() const { return _pen; }
  int64_t penAlgorithm() const { return _penAlgorithm; }
  std::shared_ptr<BrushPenSettings> settings() const { return _settings; }

  // Makes the pen of the settings' algorithm, gives the settings its size
  // range and a panel model over its parameters and values.
  void createPen();
  // The settings applied a preset or an algorithm: a preset of the same
  // algorithm resets the pen's values (loadDefaults, settingsChanged);
  // another algorithm makes a new pen.
  void algorithmChanged();

  std::shared_ptr<BrushSettingsBase> getSettings() override;
  float getInterpolationRate() override;
  float getMaxInterpolation() override;
  // The size for the web pen, half the size for every other.
  float getTouchPreviewRadius() override;
  float getOpacity() override;
  unsigned previewMode() override;
  void clearHistory() override;
  bool useCoalescedInput() override;
  bool useNewStrokeStyle() override;

  void strokePressure(float pressure, float velocity) override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
  void strokeWillEndAtTime(double time, float distance) override;
  // The pen's end; then the smoothed replay when the pen has smoothing.
  void strokeEnd() override;
  void strokeNewBegin(br_stroke_s* stroke) override;
  CGRect strokeNewUpdate(br_stroke_s* stroke) override;
  void strokeNewEnd(br_stroke_s* stroke) override;

 protected:
  BrushPen() = default;
  // The settings object of this tool ("Pen").
  virtual std::shared_ptr<BrushPenSettings> makeSettings();
  // Two-phase construction: the settings' blocks hold a weak reference.
  void init();
  // Installs a pen made for this tool.
  void setPen(std::shared_ptr<Pen> pen);

 private:
  void replay();

  double _endTime = 0;
  std::shared_ptr<Pen> _pen;
  int64_t _penAlgorithm = 0;
  std::shared_ptr<BrushPenSettings> _settings;
  double _startTime = 0;
  std::vector<CGPoint> _points;
  std::vector<float> _pressures;
  std::vector<float> _velocities;

  template <class T>
  friend std::shared_ptr<T> brush_pen_make();
};

// The procedural tool: the pen tool with the "Procedural" settings.
class BrushProcedural : public BrushPen {
 public:
  static std::shared_ptr<BrushProcedural> create();

 protected:
  std::shared_ptr<BrushPenSettings> makeSettings() override;
};

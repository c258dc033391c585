/*
 * Forwards each stroke call to the current pen and swaps that pen when the settings change
 * algorithm. The settings call back into the tool through weak references, and createPen answers
 * by giving them the new pen's size range and parameter panel. While the pen has smoothing,
 * points, pressures and velocities are also recorded, and strokeEnd hands them to replay.
 */
#include "brushes/pens/BrushPen.h"

#include "brushes/pens/Pen.h"
#include "brushes/pens/pen_table.h"
#include "brushes/settings/BrushPenSettings.h"
#include "brushes/settings/ParamsPanel.h"

template <class T>
std::shared_ptr<T> brush_pen_make() {
  // The shared_ptr has to exist before init runs, because init reaches shared_from_this through
  // setPen and makeSettings. Running init after construction also lets the virtual makeSettings
  // pick the derived version.
  std::shared_ptr<T> tool(new T());
  tool->init();
  return tool;
}

std::shared_ptr<BrushPen> BrushPen::create() { return brush_pen_make<BrushPen>(); }

std::shared_ptr<BrushProcedural> BrushProcedural::create() { return brush_pen_make<BrushProcedural>(); }

BrushPen::~BrushPen() = default;

std::shared_ptr<BrushPenSettings> BrushPen::makeSettings() {
  // The tool owns its settings, so a strong reference in their callbacks would form a cycle and
  // keep both alive.
  std::weak_ptr<BrushPen> weak = std::static_pointer_cast<BrushPen>(shared_from_this());
  return BrushSettingsBase::make<BrushPenSettings>(
      "Pen", [weak] { if (auto t = weak.lock()) t->algorithmChanged(); },
      [weak] { if (auto t = weak.lock(); t && t->_pen) t->_pen->paramsChanged(); });
}

std::shared_ptr<BrushPenSettings> BrushProcedural::makeSettings() {
  std::weak_ptr<BrushPen> weak = std::static_pointer_cast<BrushPen>(shared_from_this());
  return BrushSettingsBase::make<BrushPenSettings>(
      "Procedural", [weak] { if (auto t = weak.lock()) t->algorithmChanged(); },
      [weak] { if (auto t = weak.lock(); t && t->pen()) t->pen()->paramsChanged(); });
}

void BrushPen::init() {
  _penAlgorithm = 0;
  // There are no settings yet, so this makes pen 0 and returns before the size range and panel are
  // set.
  createPen();
  _settings = makeSettings();
  // The remembered preset, once the preset store is installed.
  _settings->settingsLoad();
}

void BrushPen::createPen() {
  setPen(pen_create(_settings ? _settings->pen() : 0));
  const PenSizeRange range = _pen->getSizeRange();
  if (!_settings) return;
  _settings->setSizeMin(float(range.min), float(range.max));
  _settings->setParams(ParamsPanel::make(_pen->getParameters(), _pen->getValues()));
}

void BrushPen::setPen(std::shared_ptr<Pen> pen) {
  _pen = std::move(pen);
  _pen->setBrush(std::static_pointer_cast<BrushPen>(shared_from_this()));
}

void BrushPen::algorithmChanged() {
  // Empty params means no panel has been made yet, so even an unchanged algorithm then goes on to
  // createPen.
  if (_settings->pen() == _penAlgorithm && _settings->params()) {
    _pen->loadDefaults();
    _pen->settingsChanged();
    return;
  }
  createPen();
  _penAlgorithm = _settings->pen();
}

std::shared_ptr<BrushSettingsBase> BrushPen::getSettings() { return _settings; }
float BrushPen::getInterpolationRate() { return _pen->interpRate(); }
float BrushPen::getMaxInterpolation() { return _pen->interpMax(); }
float BrushPen::getTouchPreviewRadius() {
  return _penAlgorithm == PenAlgorithmWeb ? _settings->size() : _settings->size() / 2;
}
float BrushPen::getOpacity() { return _settings->opacity(); }
unsigned BrushPen::previewMode() { return unsigned(_pen->previewMode()); }
void BrushPen::clearHistory() { _pen->clearHistory(); }
bool BrushPen::useCoalescedInput() { return _pen->useCoalescedInput(); }
bool BrushPen::useNewStrokeStyle() { return _pen->useNewStrokeStyle(); }

void BrushPen::strokePressure(float pressure, float velocity) {
  Brush::strokePressure(pressure, velocity);
  _pen->strokePressure(pressure, velocity);
  // Pressures and points are recorded by separate calls and matched by index later; replay pads
  // the shorter lists.
  if (_pen->smoothing() > 0) {
    _pressures.push_back(pressure);
    _velocities.push_back(velocity);
  }
}

void BrushPen::strokeBegin(CGPoint point, double time) {
  _startTime = time;
  _pen->strokeBegin(point, time);
  // Clearing here also drops any pressure that was reported before the stroke began.
  _points.clear();
  _pressures.clear();
  _velocities.clear();
  if (_pen->smoothing() > 0) _points.push_back(point);
}

void BrushPen::strokeMove(CGPoint point, double time) {
  _endTime = time;
  _pen->strokeMove(point, time);
  if (_pen->smoothing() > 0) _points.push_back(point);
}

void BrushPen::strokeWillEndAtTime(double time, float distance) { _pen->strokeWillEndAtTime(time, distance); }

void BrushPen::strokeEnd() {
  // The pen must finish the live stroke first, since replay drives the same pen through a second
  // one.
  _pen->strokeEnd();
  if (_pen->smoothing() != 0) replay();
}

void BrushPen::strokeNewBegin(br_stroke_s* stroke) { _pen->strokeNewBegin(stroke); }
CGRect BrushPen::strokeNewUpdate(br_stroke_s* stroke) { return _pen->strokeNewUpdate(stroke); }
void BrushPen::strokeNewEnd(br_stroke_s* stroke) { _pen->strokeNewEnd(stroke); }

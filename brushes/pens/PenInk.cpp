/*
 * Prepares what an ink stroke needs around its walk: parameter defaults and their controls, the
 * tip texture, the two input sets that yield size and flow, and the pool of quad buffers.
 * strokeNewBegin has to run before a stroke's first update, because it empties the buffers,
 * rebuilds the tip if needed and configures both input sets. An update then uses the code here for
 * point speeds and for the first buffer that a changed point or an end taper can reach.
 * strokeNewEnd runs one more update with the finalizing flag set. Parameters are read by string
 * key, so defaults, controls and readers must agree on the keys.
 */
#include "brushes/pens/PenInk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "brushes/IMMath.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/pens/pen_inputs.h"
#include "brushes/settings/BrushPenSettings.h"
#include "brushes/tip.h"
#include "brushes/tool_table.h"
#include "raster/IMStageSnapshot.h"
#include "raster/IMTexture.h"

// A virtual call made in a constructor runs this class's own loadDefaults, so a subclass's
// override is not reached from here.
PenInk::PenInk() : _sizeInputs(br_input_set_new()), _flowInputs(br_input_set_new()) { loadDefaults(); }

PenInk::~PenInk() {
  _tail.reset();
  // The sets are raw pointers made in the constructor and owned by this pen, so they are freed by
  // hand.
  br_input_set_free(_sizeInputs);
  br_input_set_free(_flowInputs);
}

void PenInk::loadDefaults() {
  const std::pair<const char*, NSAny> defaults[] = {
      {"shape", 0},           {"hardness", 0.9f},    {"angle", 0.0f},       {"aspect", 1.0f},
      {"flow", 1.0f},         {"scatter", 0.0f},     {"smoothing", 0.0f},   {"spacing", 0.15f},
      {"jitterFlow", 0.0f},   {"jitterAngle", 0.0f}, {"jitterSize", 0.0f},  {"taperMode", 1},
      {"taperIn", 0.0f},      {"taperOut", 0.0f},    {"taperOpacity", 0.0f}, {"taperSize", 0.0f},
      {"pressureSize", 0.0f}, {"pressureFlow", 0.0f}, {"velocitySize", 0.0f}, {"velocityFlow", 0.0f},
      {"limitSizeMin", 0.0f}, {"limitSizeMax", 1.0f}, {"blend", 0},
  };
  for (const auto& [key, value] : defaults) _values.setObject(value, key);
}

// Builds one flat array: the kind, label, limits, format and key of a slider simply follow one
// another, so leaving out one element shifts all that come after it.
NSAny PenInk::inkParameters() {
  auto slider = [](NSAnyArray& a, const char* kind, const char* label, double lo, double hi, const char* fmt,
                   const char* key) { a.insert(a.end(), {kind, label, lo, hi, fmt, key}); };
  NSAnyArray a;
  auto section = [&a](const char* title) { a.insert(a.end(), {"IMParamsSectionBegin", title}); };
  auto end = [&a] { a.push_back("IMParamsSectionEnd"); };
  section("Shape");
  a.insert(a.end(), {"IMParamsSegment", "Nib", NSAny::array({"Circle", "Square"}), NSAny::array({0, 1}), "shape"});
  slider(a, "IMParamsSlider", "Hardness", 0, 1, "%0.0f%%", "hardness");
  slider(a, "IMParamsSlider", "Angle", 0, 360, "%0.0f", "angle");
  slider(a, "IMParamsSlider", "Aspect", 0.15, 1, "%0.0f%%", "aspect");
  end();
  section("Stroke");
  slider(a, "IMParamsSliderExp", "Flow", 0, 1, "%0.0f%%", "flow");
  slider(a, "IMParamsSlider", "Scatter", 0, 1, "%0.0f%%", "scatter");
  slider(a, "IMParamsSlider", "Smooth", 0, 1, "%0.0f%%", "smoothing");
  slider(a, "IMParamsSliderExp", "Spacing", 0, 10, "%0.0f%%", "spacing");
  end();
  section("Jitter");
  slider(a, "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "jitterFlow");
  slider(a, "IMParamsSlider", "Angle", 0, 1, "%0.0f%%", "jitterAngle");
  slider(a, "IMParamsSlider", "Size", 0, 1, "%0.0f%%", "jitterSize");
  end();
  section("Taper");
  a.insert(a.end(), {"IMParamsSegment", "Mode", NSAny::array({"Distance", "Time"}), NSAny::array({0, 1}), "taperMode"});
  slider(a, "IMParamsSlider", "Start", 0, 1, "%0.0f%%", "taperIn");
  slider(a, "IMParamsSlider", "End", 0, 1, "%0.0f%%", "taperOut");
  slider(a, "IMParamsSlider", "Opacity", 0, 1, "%0.0f%%", "taperOpacity");
  slider(a, "IMParamsSlider", "Size", 0, 1, "%0.0f%%", "taperSize");
  end();
  section("Pressure");
  slider(a, "IMParamsSlider", "Size", -1, 1, "%0.0f%%", "pressureSize");
  slider(a, "IMParamsSlider", "Flow", -1, 1, "%0.0f%%", "pressureFlow");
  end();
  section("Velocity");
  slider(a, "IMParamsSlider", "Size", -1, 1, "%0.0f%%", "velocitySize");
  slider(a, "IMParamsSlider", "Flow", -1, 1, "%0.0f%%", "velocityFlow");
  end();
  section("Size limits");
  slider(a, "IMParamsSliderExp", "Min", 0, 1, "%0.0f%%", "limitSizeMin");
  slider(a, "IMParamsSliderExp", "Max", 0, 2, "%0.0f%%", "limitSizeMax");
  end();
  section("Blending");
  // Titles and stored values pair up by position and are not in counting order here: Multiply
  // stores 1, while Screen stores 0, the default.
  a.insert(a.end(), {"IMParamsSegment", "Mode", NSAny::array({"Multiply", "Normal", "Overlay", "Screen"}),
                     NSAny::array({1, 2, 3, 0}), "blend"});
  end();
  return NSAny::arrayWithItems(std::move(a));
}

NSAny PenInk::getParameters() { return inkParameters(); }

void PenInk::paramsChanged() {
  auto tool = brush();
  if (tool) tool->settings()->setBlend(blend_mode_from_legacy_index(valueInt("blend", 2)));
}

void PenInk::settingsChanged() { _stamp.reset(); }

void PenInk::rebuildTip(float penSize) {
  const float aspect = valueFloat("aspect", 1), hardness = valueFloat("hardness", 0.9f);
  const long long shape = valueInt("shape", 0);
  // The missing tip counts as a mismatch, which is how settingsChanged forces a rebuild.
  if (_stamp && aspect == _stampAspect && penSize == _stampSize && hardness == _stampHardness && shape == _stampShape)
    return;
  // Four texels per unit of pen size, rounded to a power of two within 4 to 1024: size 10 asks for
  // 40 and gets 64, size 300 ends at 1024.
  const unsigned side = std::clamp(IMMath::nextPow2(unsigned(penSize * 4)), 4u, 1024u);
  const unsigned levels = IMMath::mipsForWidth(side, side);
  std::vector<uint8_t*> images;
  for (unsigned i = 0, w = side; i < levels; ++i, w = std::max(w / 2, 1u)) {
    // A quarter of the width as radius leaves a margin around the tip. Each mip level is generated
    // at its own width, not scaled down from the one above.
    const float radius = float(w / 4);
    if (shape == 0) images.push_back(tip_generate_round(w, radius, aspect, hardness));
    else if (shape == 1) images.push_back(tip_generate_square(w, radius, aspect, hardness));
    else images.push_back(tip_generate_gaussian(w, 1, radius, 0.33f, hardness, hardness));
  }
  std::vector<const uint8_t*> levelPtrs(images.begin(), images.end());
  _stamp = std::make_unique<IMTexture>(levelPtrs.data(), levels, side, side, false);
  for (uint8_t* img : images) std::free(img);
  _stampAspect = aspect;
  _stampSize = penSize;
  _stampHardness = hardness;
  _stampShape = shape;
}

void PenInk::strokeNewBegin(br_stroke_s*) {
  _finalizingStroke = false;
  if (_tail) _tail->reset();
  _settled = 0;
  _drawn = 0;
  _drawnKnown = false;
  auto tool = brush();
  // The floor of 1.1 keeps the maximum of the size inputs, which is penSize, above their minimum
  // of 1.
  const float penSize = std::max(tool ? tool->settings()->size() : 10.0f, 1.1f);
  _size = penSize;
  dropBuffers(0);
  rebuildTip(penSize);
  const int timeBased = valueInt("taperMode", 1) != 0;
  const float taperIn = valueFloat("taperIn", 0), taperOut = valueFloat("taperOut", 0);
  pen_input_set_configure(_flowInputs, timeBased, valueFloat("pressureFlow", 0), valueFloat("velocityFlow", 0),
                          valueFloat("taperOpacity", 0), taperIn, taperOut);
  _flowInputs->min = 0.003921569f;
  _flowInputs->max = valueFloat("flow", 1);
  _flowInputs->params[br_input_speed].speed.speed_max = 1.0f;
  pen_input_set_configure(_sizeInputs, timeBased, valueFloat("pressureSize", 0), valueFloat("velocitySize", 0),
                          valueFloat("taperSize", 0), taperIn, taperOut);
  _sizeInputs->min = 1.0f;
  // The factors cancel, so the maximum is penSize. The walk takes a size as half the quad's side,
  // and the tip fills half the texture's width: size 20 gives a quad 40 wide with a tip 20 across.
  _sizeInputs->max = penSize * 0.5f * 2;
  _sizeInputs->params[br_input_speed].speed.speed_max = 1.0f;
}

void PenInk::strokeNewEnd(br_stroke_s* stroke) {
  // Set before the update, since the walk reads it to choose real distances to the stroke's end
  // over placeholder ones.
  _finalizingStroke = true;
  strokeNewUpdate(stroke);
}

// Needs at least one point, which both callers check first. A result of -1 means that even the
// first segment can change, so no mark is usable.
int PenInk::firstChangedSegment(const br_stroke_s* stroke) const {
  const int n = stroke->point_count;
  const float w = valueFloat("smoothing", 0) * 0.15f;
  // A segment reads the points from one before it to two after it, so a changed point reaches back
  // two segments; stepping back 4 leaves room to spare.
  const int k = std::clamp(stroke->first_changed - 4, 0, n - 1);
  if (w == 0) return k;
  // Smoothing mixes points within a time window, so the change reaches back that much further:
  // smoothing 0.4 gives 0.06 s, about six points when they come every 0.01 s.
  const double limit = stroke->points[k]->time - w;
  for (int i = k - 1; i >= 0; --i)
    if (stroke->points[i]->time <= limit) return i;
  return -1;
}

size_t PenInk::findStartingQBForUpdate(const br_stroke_s* stroke) const {
  const int n = stroke ? stroke->point_count : 0;
  if (n == 0 || _quadBuffers.empty()) return 0;
  const int c = firstChangedSegment(stroke);
  const int mode = valueInt("taperMode", 1);
  const float taperOut = valueFloat("taperOut", 0);
  // An end taper moves with the stroke's end, so buffers within its reach are rewritten too. In
  // distance mode taperOut 0.5 gives 256: with the end at 1000, buffers ending at 744 or later
  // qualify. In time mode taperOut is taken in seconds.
  const float D = mode == 0 && taperOut != 0 ? taperOut * 512 : 0;
  const float T = mode == 1 && taperOut != 0 ? taperOut : 0;
  const float E = _quadBuffers.back()->endDist(), F = _quadBuffers.back()->endTime();
  for (size_t i = 0; i < _quadBuffers.size(); ++i) {
    const IMQuadBuffer& qb = *_quadBuffers[i];
    if (c <= qb.endCpi() || (D > 0 && E - D <= qb.endDist()) || (T > 0 && F - T <= qb.endTime())) return i;
  }
  return 0;
}

bool PenInk::marksUsable() const {
  if (valueFloat("taperOut", 0) != 0) return false;
  for (const br_input_set_s* set : {_sizeInputs, _flowInputs})
    if (set->curves[br_input_distance_inv] || set->curves[br_input_time_inv]) return false;
  return true;
}

void PenInk::addBuffer() {
  if (_spareBuffers.empty()) {
    _quadBuffers.push_back(std::make_unique<IMQuadBuffer>(kBufferQuads, 0));
  } else {
    _quadBuffers.push_back(std::move(_spareBuffers.back()));
    _spareBuffers.pop_back();
  }
  // _marks runs parallel to _quadBuffers, one list per buffer, so both must grow and shrink
  // together.
  _marks.resize(_quadBuffers.size());
  _marks.back().clear();
}

// Expects count to be no larger than the number of buffers, or _marks would outgrow them.
void PenInk::dropBuffers(size_t count) {
  while (_quadBuffers.size() > count) {
    _spareBuffers.push_back(std::move(_quadBuffers.back()));
    _quadBuffers.pop_back();
  }
  _marks.resize(count);
}

// Fills in missing speeds only: a point with a nonzero velocity keeps it, so later updates do not
// alter stamps already placed.
void PenInk::computeSpeeds(br_stroke_s* stroke) const {
  const int n = stroke->point_count;
  auto tool = brush();
  const float scale = tool && tool->strokeParams() && tool->strokeParams()->canvasScale() > 0
                          ? tool->strokeParams()->canvasScale()
                          : 1.0f;
  for (int i = std::max(stroke->first_changed, 1); i < n; ++i) {
    br_cp_s* p = stroke->points[i];
    if (p->velocity != 0) continue;
    double time = 0;
    float dist = 0;
    // Looks back until both 1/60 s and 25 scaled units are covered, which evens out closely spaced
    // points. With points 0.005 s and 10 units apart it takes four steps: 40 units in 0.02 s, a
    // speed of 2000.
    for (int j = i - 1; j >= 0 && (time < 1.0 / 60 || dist < 25); --j) {
      time += stroke->points[j + 1]->time - stroke->points[j]->time;
      dist += br_cp_distance(stroke->points[j + 1], stroke->points[j]) * scale;
    }
    // Points with practically the same time would divide by almost zero; their velocity stays 0.
    if (time > 0.0001) p->velocity = float(dist / time);
  }
  // The first point has nothing before it to measure against, so it borrows the second one's
  // speed.
  if (n >= 2 && stroke->points[0]->velocity == 0) stroke->points[0]->velocity = stroke->points[1]->velocity;
}

/*
 * Draws a line that wanders around the pen's path, offset by the mean of four turning unit
 * vectors. Each move is cut into four sub-steps, and each of these updates the inputs, turns the
 * angles and draws if the point has moved far enough. The angles, the last drawn point and the
 * input array carry over from move to move, and strokeBegin resets them.
 */
#include "brushes/pens/PenScribble.h"

#include <algorithm>
#include <cmath>

#include "brushes/IMMath.h"
#include "brushes/pens/pen_inputs.h"

// The pen owns these three sets, and its destructor frees them.
PenScribble::PenScribble()
    : _densityInputs(br_input_set_new()), _sizeInputs(br_input_set_new()), _thicknessInputs(br_input_set_new()) {
  const std::pair<const char*, float> defaults[] = {
      {"density", 2.75f},        {"thickness", 1},       {"wibbleAmount", 1},     {"wibbleFreq", 1.15f},
      {"pressureDensity", 0},    {"pressureSize", 0},    {"pressureThickness", 0},
  };
  for (const auto& [key, value] : defaults) _values.setObject(value, key);
  setInterpRate(8);
}

PenScribble::~PenScribble() {
  br_input_set_free(_densityInputs);
  br_input_set_free(_sizeInputs);
  br_input_set_free(_thicknessInputs);
}

NSAny PenScribble::getParameters() {
  return NSAny::array({
      "IMParamsSectionBegin", "Scribble",
      "IMParamsSlider", "Density", 0, 10, "%0.0f%%", "density",
      "IMParamsSlider", "Thickness", 1, 10, "%0.1f", "thickness",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Wibble",
      "IMParamsSlider", "Amount", 0, 1, "%0.2f", "wibbleAmount",
      "IMParamsSlider", "Frequency", 0, 5, "%0.2f", "wibbleFreq",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Pressure",
      "IMParamsSlider", "Density", -1, 1, "%0.2f", "pressureDensity",
      "IMParamsSlider", "Size", -1, 1, "%0.2f", "pressureSize",
      "IMParamsSlider", "Thickness", -1, 1, "%0.2f", "pressureThickness",
      "IMParamsSectionEnd",
  });
}

void PenScribble::strokePressure(float pressure, float velocity) {
  _pressure = pressure;
  _velocity = velocity;
}

void PenScribble::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  setInterpRate(1);
  _prev = _currPos;
  _first = true;
  const float twoPi = 2 * float(M_PI);
  // The values come from the stroke's generator in turn, so adding, removing or reordering a draw
  // changes those after it and the look of a replayed stroke.
  for (int k = 0; k < 4; ++k) {
    _theta[k] = twoPi * strokeRandom();
    _freq[k] = k == 0 ? 1 : 2 * strokeRandom() - 1;
    _phase[k] = twoPi * strokeRandom();
  }
  const std::pair<br_input_set_s*, const char*> sets[] = {
      {_sizeInputs, "pressureSize"}, {_densityInputs, "pressureDensity"}, {_thicknessInputs, "pressureThickness"}};
  // The pressure settings are read here once per stroke, while density, thickness and the wibble
  // settings are read again at each sub-step.
  for (const auto& [set, key] : sets) {
    pen_input_set_pressure(set, valueFloat(key, 0));
    set->min = 0;
    set->max = 1;
  }
  std::fill(std::begin(_inputs), std::end(_inputs), 0.0f);
  // Full pressure stands until strokePressure delivers a reading.
  _pressure = 1;
  _velocity = 0;
}

void PenScribble::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const br_float2 a = _prevPos, c = _currPos;
  // Copied before the loop because subStep overwrites this entry.
  const float p0 = _inputs[br_input_pressure];
  for (int k = 1; k <= 4; ++k) {
    // The fractions run from 0.25 to 1, so the last sub-step lands on the new position and the
    // start is not visited again.
    const float t = float(k) * 0.25f;
    subStep({a.x + t * (c.x - a.x), a.y + t * (c.y - a.y)}, t, p0);
  }
}

void PenScribble::subStep(br_float2 q, float t, float p0) {
  const float density = valueFloat("density", 2.75f), thickness = valueFloat("thickness", 1);
  const float wibble = valueFloat("wibbleAmount", 1), f = valueFloat("wibbleFreq", 1.15f) / 100;
  // The fade entry counts sub-steps; at 0 the reading is taken as it is. A later move from 0.4 to
  // 0.8 passes through 0.5, 0.6, 0.7 and 0.8.
  _inputs[br_input_pressure] = _inputs[br_input_fade] == 0 ? _pressure : p0 + (_pressure - p0) * t;
  _inputs[br_input_fade] += 1;
  const float dens = br_input_set_evaluate(_densityInputs, _inputs);
  const float sz = br_input_set_evaluate(_sizeInputs, _inputs);
  const float th = br_input_set_evaluate(_thicknessInputs, _inputs);
  // Each oscillator turns by amp, varied by its own noise (π/9 per move at
  // size 30 and density 1).
  const float amp = density * dens * 0.3490658529996091f / (_size / 30) * 0.25f;
  const float X = f * q.x, Y = f * q.y;
  // Swapped and mirrored coordinates, three of them shifted by the stroke's phases, draw four
  // different readings from one noise field.
  const float n[4] = {
      IMMath::noisePerlin(br_float2{X, Y}),
      IMMath::noisePerlin(br_float2{-Y + _phase[1], X + _phase[1]}),
      IMMath::noisePerlin(br_float2{X - _phase[2], -Y + _phase[2]}),
      IMMath::noisePerlin(br_float2{-Y + _phase[3], -X - _phase[3]}),
  };
  br_float2 s{0, 0};
  for (int j = 0; j < 4; ++j) {
    // At wibble 0 each angle turns by exactly amp; at 1 it turns by amp times the noise, so
    // negative noise turns it back.
    _theta[j] += amp * (1 + wibble * (n[j] - 1));
    s.x += 0.25f * std::cos(_theta[j]);
    s.y += 0.25f * std::sin(_theta[j]);
  }
  // The mean of four unit vectors is at most 1 long, so the point stays within R of the path:
  // equal angles reach R, opposing ones cancel.
  const float R = _size * sz;
  const br_float2 p{q.x + R * s.x, q.y + R * s.y};
  // The first sub-step only records where the line starts.
  if (_first) {
    _first = false;
  } else if (std::hypot(p.x - _prev.x, p.y - _prev.y) < 2) {
    // Leaves _prev alone, so short steps add up until the gap reaches 2; the angles have already
    // turned.
    return;
  } else {
    drawLine(_prev, p, 1, std::max(thickness * th, 0.5f));
  }
  _prev = p;
}

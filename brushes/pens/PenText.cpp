/*
 * Lays text along a stroke with one iterator that survives between updates, so each update
 * continues where the last one stopped. strokeNewBegin resets the iterator and picks the text,
 * strokeNewUpdate walks the settled points and calls emitLetterAt at each stop, and strokeNewEnd
 * runs the same walk once more over the rest. The distance emitLetterAt returns decides where the
 * next letter falls.
 */
#include "brushes/pens/PenText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "brushes/pens/BrushPen.h"
#include "brushes/settings/BrushPenSettings.h"
#include "platform/cg/cg_text.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_utf8.h"
#include "platform/uikit/UIFont.h"
#include "raster/IMStageVector.h"

const char* const PenText::kFixedText[kFixedTexts] = {
    "It is certain ",          "It is decidedly so ",   "Without a doubt ",       "Yes - definitely ",
    "You may rely on it ",     "As I see it, yes ",     "Most likely ",           "Outlook good ",
    "Signs point to yes ",     "Yes ",                  "Reply hazy, try again ", "Ask again later ",
    "Better not tell you now ", "Cannot predict now ",  "Concentrate and ask again ", "Don't count on it ",
    "My reply is no ",         "My sources say no ",    "Outlook not so good ",   "Very doubtful ",
};

PenText::PenText() {
  _values.setObject("Inkmoor! ", "text");
  _values.setObject("Helvetica", "font");
  _values.setObject(2, "spacing");
  _values.setObject(false, "pressure");
  _values.setObject(false, "velocity");
  _values.setObject(true, "repeat");
}

NSAny PenText::getParameters() {
  auto label = [](const char* key) { return NSAny(NSLocalizedString(key, "")); };
  return NSAny::array({"IMParamsSectionBegin", NSAny::null(), "IMParamsText", label("Text"), "text", "IMParamsFont",
                       label("Font"), "font", "IMParamsSlider", label("Spacing"), 0, 4, "%0.0f%%", "spacing",
                       "IMParamsSwitchLeft", label("Pressure"), "pressure", "IMParamsSwitchLeft", label("Velocity"),
                       "velocity", "IMParamsSwitchLeft", label("Repeat"), "repeat", "IMParamsSectionEnd"});
}

void PenText::strokeNewBegin(br_stroke_s*) {
  // Spacing 0 lets the first letter go down without waiting for any distance.
  _currSpacing = 0;
  _iter = {0, 0};
  _phase = 0;
  auto tool = brush();
  if (tool) _size = tool->settings()->size() * tool->settings()->overrideScale();
  _textPos = 0;
  const NSAny text = _values["text"];
  _text = text.isString() ? text.string() : std::string();
  if (_text.empty()) _text = kFixedText[std::rand() % kFixedTexts];
  // Decoded to code points so that a multi-byte character counts as one letter when indexed by
  // _textPos.
  _letters = ns_utf8_decode(_text);
}

CGRect PenText::strokeNewUpdate(br_stroke_s* stroke) {
  // Letters go only where the stroke is settled: up to the first predicted
  // point or point whose force is still to come, two points short while
  // the stroke goes on.
  int n = stroke->point_count;
  for (int i = 0; i < stroke->point_count; ++i) {
    br_cp_s* cp = stroke->points[i];
    if (cp->flags & (BR_CP_PREDICTED | BR_CP_EST_FORCE)) {
      n = i;
      break;
    }
    // A velocity of 0 counts as not yet calculated. Filling it in here gives emitLetterAt a speed
    // to size letters by.
    if (cp->velocity == 0) cp->velocity = br_stroke_calc_velocity(stroke, i, 0.25);
  }
  // With 10 points of which index 7 is predicted, n is 7 and the walk stops at 5. Until the stroke
  // ends, too few settled points mean no letters in this update; after the end, the walk covers
  // all points, predicted ones included.
  if (n < _iter.curr_i + 2) {
    if (_phase < 2) return CGRectNull;
    n = stroke->point_count;
  } else {
    n -= 2;
    if (_phase == 0) _phase = 1;
    if (_phase >= 2) n = stroke->point_count;
  }
  CGRect rect = CGRectNull;
  br_cp_s q{};
  // _currSpacing is read afresh on each pass, since a wide letter must push the next one further
  // away than a narrow one.
  while (br_stroke_iter_advance(stroke, n, &_iter, &q, _currSpacing)) {
    CGRect letter = CGRectNull;
    _currSpacing = emitLetterAt(q, stroke, &letter);
    rect = CGRectUnion(rect, letter);
  }
  return rect;
}

void PenText::strokeNewEnd(br_stroke_s* stroke) {
  // Must be set before the update, which otherwise would hold back the last points.
  _phase = 2;
  strokeNewUpdate(stroke);
}

std::shared_ptr<UIFont> PenText::font(float size) const {
  const NSAny stored = _values["font"];
  const std::string name = stored.isString() && !stored.string().empty() ? stored.string() : "Helvetica";
  std::shared_ptr<UIFont> font = UIFont::fontWithName(name, size);
  if (font) return font;
  NSLog("Error creating font with name %@", name);
  return UIFont::systemFontOfSize(size);
}

float PenText::emitLetterAt(const br_cp_s& q, br_stroke_s* stroke, CGRect* dirty) {
  // Speed 512 keeps the pen size, 64 or less shrinks letters to an eighth, and 2048 or more
  // enlarges them four times.
  const float s = valueBool("velocity", false) ? std::clamp(q.velocity / 512, 0.125f, 4.0f) : 1.0f;
  const std::shared_ptr<UIFont> letterFont = font(s * _size);
  size_t i = size_t(std::max(_textPos, 0));
  if (valueBool("repeat", true) && !_letters.empty()) i %= _letters.size();
  // With "repeat" off and the text used up, nothing is drawn: *dirty stays as the caller set it,
  // and the pen size serves as the step for the rest of the stroke.
  if (i >= _letters.size()) return _size;
  const std::string letter = ns_utf8_encode(_letters[i]);
  NSStringAttributes attributes;
  attributes.font = letterFont;
  const float width = float(sizeWithAttributes(letter, attributes).width);
  const br_float2 t = br_stroke_iter_eval_tangent(stroke, &_iter);
  const float alpha = valueBool("pressure", false) ? q.pressure : 1.0f;
  if (auto vec = vectorBuffer()) {
    *dirty = vec->drawString(letter, CGPointMake(-0.25f * s * _size, -s * _size), letterFont,
                             CGPointMake(q.pos_x, q.pos_y), std::atan2(t.y, t.x), alpha);
    dirtyRectAdd(*dirty);
  }
  // Advances even when there is no vector buffer to draw into.
  _textPos += 1;
  // The width is measured in the speed-scaled font, so the gaps scale too: width 12 at spacing 2
  // gives 24. The minimum of 1 keeps the walk moving when spacing is 0.
  return std::max(width * valueFloat("spacing", 2), 1.0f);
}

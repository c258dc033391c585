#pragma once
// The text pen (algorithm 25, new style): writes the letters of "text" one
// by one along the stroke, each turned to the stroke's direction and
// spaced by its width × "spacing"; optionally sized by speed and faded by
// pressure, repeating the text while "repeat" is on. An empty text writes
// one of twenty fixed answers, chosen with the C library generator.
#include <cstdint>
#include <string>

#include "brushes/pens/Pen.h"

class UIFont;

class PenText : public Pen {
 public:
  static constexpr int kFixedTexts = 20;
  static const char* const kFixedText[kFixedTexts];

  PenText();
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {1, 256}; }
  bool useNewStrokeStyle() override { return true; }
  void strokeNewBegin(br_stroke_s* stroke) override;
  CGRect strokeNewUpdate(br_stroke_s* stroke) override;
  void strokeNewEnd(br_stroke_s* stroke) override;

  // Writes the next letter at q (adding its rectangle to *dirty); returns
  // the distance to the next letter.
  float emitLetterAt(const br_cp_s& q, br_stroke_s* stroke, CGRect* dirty);

  const std::string& text() const { return _text; }
  int32_t textPos() const { return _textPos; }

 private:
  // The font of "font" at the size, or the system font (logged) when no
  // font has that name.
  std::shared_ptr<UIFont> font(float size) const;

  float _currSpacing = 0;
  br_stroke_iter_s _iter{0, 0};
  int32_t _phase = 0;
  std::string _text;
  std::u32string _letters;
  int32_t _textPos = 0;
};

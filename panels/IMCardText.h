#pragma once
// The text keys that button and label cards share ("text", "font-size",
// "font-weight", "text-align", "color", "text-shadow", "word-wrap",
// "font-fit"), read once at build and applied to the label that shows
// the text. A literal text is translated here, once; an expression is
// kept as written and its results are shown as they are.
#include <memory>
#include <optional>
#include <string>

#include "platform/cg/cg_text.h"
#include "platform/foundation/ns_any.h"

class IMCard;
class IMDeck;
class UIView;
class UIColor;
class UIFont;
class UILabel;

struct IMCardText {
  std::string text;  // the translated literal, or the expression
  bool bound = false;  // "text" holds an expression
  std::shared_ptr<UIFont> font;
  std::optional<NSTextAlignment> alignment;  // none: the control's own
  std::shared_ptr<UIColor> color;
  std::shared_ptr<UIColor> shadow;  // none without "text-shadow"
  bool wordWrap = false;
  bool fontFit = true;

  static IMCardText read(const NSAny& node);
  // Font, shadow, line breaking and shrinking (the colour and alignment
  // go where each control keeps them).
  void applyTo(UILabel& label) const;
  // "left", "center" or "right"; none otherwise.
  static std::optional<NSTextAlignment> alignmentNamed(const std::string& name);
  // Sizes `inner` (the control showing the text) to fit, makes the card
  // that size (also as the control's minimum in the card's arrangement)
  // and asks for a new layout.
  static void fitCardTo(IMCard& card, const std::shared_ptr<UIView>& inner);
  // "ClearSans-Light" at `size` points (a system font if the face is missing).
  static std::shared_ptr<UIFont> lightFont(float size);
};

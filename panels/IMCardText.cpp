// Text keys of button and label cards.
#include "panels/IMCardText.h"

#include <cmath>

#include "panels/IMCard.h"
#include "panels/IMDeck.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "util/json_get.h"

namespace {

// A sane point size: layouts come from outside.
float pointSize(float size) { return std::isfinite(size) && size > 0 && size < 1000 ? size : 14; }

std::shared_ptr<UIFont> fontOrSystem(const std::string& face, float size) {
  auto font = UIFont::fontWithName(face, size);
  return font ? font : UIFont::systemFontOfSize(size);
}

}  // namespace

std::optional<NSTextAlignment> IMCardText::alignmentNamed(const std::string& name) {
  if (name == "left") return NSTextAlignmentLeft;
  if (name == "center") return NSTextAlignmentCenter;
  if (name == "right") return NSTextAlignmentRight;
  return std::nullopt;
}

std::shared_ptr<UIFont> IMCardText::lightFont(float size) { return fontOrSystem("ClearSans-Light", pointSize(size)); }

IMCardText IMCardText::read(const NSAny& node) {
  IMCardText t;
  t.text = json_get_string(node, "text", "");
  t.bound = IMDeck::isExpression(t.text);
  if (!t.bound) t.text = IMDeck::localizedString(t.text);
  const float size = pointSize(json_get_float(node, "font-size", 14));
  const bool bold = json_get_string(node, "font-weight", "") == "bold";
  t.font = fontOrSystem(bold ? "ClearSans-Bold" : "ClearSans-Light", size);
  t.alignment = alignmentNamed(json_get_string(node, "text-align", "center"));
  t.color = IMDeck::colorFromCSS(NSAny(json_get_string(node, "color", "#000000")));
  NSAny shadow = json_get_string(node, "text-shadow", nullptr);
  if (!shadow.isNil()) t.shadow = IMDeck::colorFromCSS(shadow);
  t.wordWrap = json_get_bool(node, "word-wrap", false);
  t.fontFit = json_get_bool(node, "font-fit", true);
  return t;
}

void IMCardText::applyTo(UILabel& label) const {
  label.setFont(font);
  if (shadow) {
    label.setShadowColor(shadow);
    label.setShadowOffset(CGSizeMake(1, 1));
  }
  if (wordWrap) {
    label.setNumberOfLines(0);
    label.setLineBreakMode(NSLineBreakByWordWrapping);
  }
  label.setAdjustsFontSizeToFitWidth(fontFit);
}

void IMCardText::fitCardTo(IMCard& card, const std::shared_ptr<UIView>& inner) {
  inner->sizeToFit();
  CGSize size = inner->bounds().size;
  card.setBounds(CGRectMake(0, 0, size.width, size.height));
  card.setOptions(inner, {.hStretch = true, .vStretch = true, .minSize = size});
  card.setNeedsLayout();
  if (auto parent = card.superview()) parent->setNeedsLayout();
}

// The deck's scope: evaluation of card texts, the style keys, bindings and
// digest, the write-back of a card's value, and the colour texts. A write
// lands only where the card's path names an entry that already exists, so
// a layout can change the values the host gave it but never add keys or
// replace array elements.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panels/IMCardExpression.h"
#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIView.h"
#include "util/UIColorAdditions.h"
#include "util/json_get.h"

namespace {

std::vector<std::string_view> scope_split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The path a card writes to: between the first "{{" and the "}}" after it,
// up to the first "|", as written. Empty without an expression.
std::string_view writePath(std::string_view expression) {
  size_t open = expression.find("{{");
  if (open == std::string_view::npos) return {};
  size_t close = expression.find("}}", open + 2);
  if (close == std::string_view::npos) return {};
  std::string_view body = expression.substr(open + 2, close - open - 2);
  return body.substr(0, body.find('|'));
}

// One step of a write walk: the dictionary under `component`, also through
// "name[index]" into an array of dictionaries; nil when there is none.
NSAny stepInto(const NSAny& dict, std::string_view component) {
  NSAny value = dict.objectForKey(component);
  size_t open = component.find('[');
  size_t close = open == std::string_view::npos ? open : component.find(']', open + 1);
  if (value.isNil() && close != std::string_view::npos) {
    NSAny array = dict.objectForKey(component.substr(0, open));
    if (!array.isArray()) return NSAny();
    int64_t index = NSAny(component.substr(open + 1, close - open - 1)).integerValue();
    if (index < 0 || static_cast<uint64_t>(index) >= array.count()) return NSAny();
    value = array.objectAtIndex(static_cast<size_t>(index));
  }
  return value.isDictionary() ? value : NSAny();
}

// The hexadecimal number after "#", read as the platform's scanner reads
// one (spaces, an optional "0x", then digits; saturating at 32 bits).
bool scanHex(std::string_view text, uint32_t* out) {
  size_t i = text.find_first_not_of(" \t\n\r");
  if (i == std::string_view::npos) return false;
  if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") i += 2;
  uint64_t v = 0;
  bool any = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    int digit = std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : (std::tolower(text[i]) - 'a' + 10);
    v = std::min<uint64_t>(v * 16 + static_cast<uint64_t>(digit), 0xFFFFFFFFull);
    any = true;
  }
  *out = static_cast<uint32_t>(v);
  return any;
}

std::shared_ptr<UIColor> scope_with_alpha(const std::shared_ptr<UIColor>& c, CGFloat alpha) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!c || !c->getRed(&r, &g, &b, &a)) return c;
  return UIColor::colorWithRed(r, g, b, alpha);
}

}  // namespace

bool IMDeck::isExpression(std::string_view text) { return text.find("{{") != std::string_view::npos; }

std::shared_ptr<IMCardExpression::Program> IMDeck::program(std::string_view text) const {
  auto it = programs_.find(text);
  if (it == programs_.end()) {
    if (programs_.size() >= kMaxPrograms) programs_.clear();  // texts made on the fly
    it = programs_.emplace(std::string(text), std::make_shared<IMCardExpression::Program>(std::string(text))).first;
  }
  return it->second;
}

NSAny IMDeck::evaluate(std::string_view text) const {
  if (!isExpression(text)) return NSAny(text);
  auto it = programs_.find(text);
  return (it != programs_.end() ? it->second : program(text))->evaluate(scope_);
}

bool IMDeck::evaluateBool(std::string_view text, bool def) const {
  NSAny v = evaluate(text);
  return v.isNumber() || v.isString() ? v.boolValue() : def;
}

float IMDeck::floatFrom(const NSAny& v, float def) { return v.isNumber() || v.isString() ? v.floatValue() : def; }

float IMDeck::evaluateFloat(std::string_view text, float def) const { return floatFrom(evaluate(text), def); }

std::shared_ptr<UIColor> IMDeck::colorFrom(const NSAny& v, const std::shared_ptr<UIColor>& def) {
  if (auto c = v.objectAs<UIColor>()) return c;
  return v.isString() ? colorFromCSS(v) : def;
}

std::shared_ptr<UIColor> IMDeck::evaluateColor(std::string_view text, const std::shared_ptr<UIColor>& def) const {
  return colorFrom(evaluate(text), def);
}

std::shared_ptr<UIColor> IMDeck::colorFromCSS(const NSAny& value) {
  if (auto c = value.objectAs<UIColor>()) return c;
  const std::string& text = value.string();
  if (!text.empty() && text[0] == '#') {
    // Pages repeat their colours; colours are immutable, so the last one is shared.
    thread_local std::string lastText;
    thread_local std::shared_ptr<UIColor> lastColor;
    if (text == lastText) return lastColor;
    uint32_t rgb = 0;
    lastColor = scanHex(std::string_view(text).substr(1), &rgb) ? color_from_rgb_hex(rgb & 0xFFFFFF) : nullptr;
    lastText = text;
    return lastColor;
  }
  if (!text.empty() && text[0] == '$') return IMStyle::color(text);
  return UIColor::clearColor();
}

std::string IMDeck::colorToCSS(const UIColor& color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(argbHex(color) & 0xFFFFFF));
  return text;
}

void IMDeck::applyStyleValue(std::string_view key, const NSAny& value, float backgroundAlpha, UIView& view) {
  if (key == "alpha") {
    view.setAlpha(floatFrom(value, 1));
  } else if (key == "background-color") {
    auto c = colorFrom(value, view.backgroundColor());
    view.setBackgroundColor(backgroundAlpha != 1 ? scope_with_alpha(c, backgroundAlpha) : c);
  }
}

NSAny IMDeck::applyStyles(const NSAny& node, const std::shared_ptr<UIView>& view) {
  NSAny expressions;
  auto keep = [&](const NSAny& text, const char* key) {
    if (!isExpression(text.string())) return;
    if (expressions.isNil()) expressions = NSAny::dictionary();
    expressions.setObject(text, key);
  };
  const float backgroundAlpha = json_get_float(node, "background-alpha", 1);
  for (const char* key : {"alpha", "background-color"}) {
    NSAny text = json_get_string(node, key, nullptr);
    if (text.isNil()) continue;
    applyStyleValue(key, evaluate(text.string()), backgroundAlpha, *view);
    keep(text, key);
  }
  CALayer& layer = *view->layer();
  if (float radius = json_get_float(node, "border-radius", 0); radius != 0) {
    layer.setCornerRadius(radius);
    view->setClipsToBounds(true);
  }
  NSAny borderColor = json_get_string(node, "border-color", nullptr);
  if (float width = json_get_float(node, "border-width", 0); !borderColor.isNil() && width != 0) {
    layer.setBorderWidth(width);
    auto c = colorFromCSS(borderColor);
    layer.setBorderColor(c ? c->CGColor() : CGColorRef());
  }
  if (float radius = json_get_float(node, "corner-radius", 0); radius != 0) {
    layer.setCornerRadius(radius);
    layer.setMasksToBounds(true);
  }
  NSAny clips = node.objectForKey("clips");
  if (clips.isNumber() || clips.isString()) view->setClipsToBounds(json_get_bool(node, "clips", false));
  return expressions;
}

void IMDeck::bindCard(const std::shared_ptr<IMCard>& card) {
  if (card && bound_.insert(card.get()).second) bindings_.push_back(card);
}

void IMDeck::digest() {
  // By index: a card's refresh may bind more cards, never fewer.
  for (size_t i = 0; i < bindings_.size(); ++i) {
    std::shared_ptr<IMCard> card = bindings_[i];
    card->update();
  }
}

void IMDeck::update(std::string_view expression, const NSAny& value) {
  scopeDirty_ = true;
  std::string path(writePath(expression));
  std::vector<std::string_view> components = scope_split(path, '.');
  NSAny dict = scope_;
  for (size_t i = 0; i + 1 < components.size() && dict.isDictionary(); ++i) dict = stepInto(dict, components[i]);
  const std::string_view last = components.back();
  if (dict.isDictionary() && !dict.objectForKey(last).isNil() && !value.isNil()) dict.setObject(value, last);
  std::weak_ptr<IMDeck> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, path] {
    auto deck = weak.lock();
    if (!deck || !deck->changeBlock_) return;
    ChangeBlock block = deck->changeBlock_;  // the block may replace itself
    block(path);
  });
  digest();
}

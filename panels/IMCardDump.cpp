// Numbers are rounded to hundredths so that dumps compare as text.
#include "panels/IMCardDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panels/IMCard.h"
#include "platform/foundation/ns_json.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"

namespace {

NSAny number(CGFloat v) {
  double r = std::round(v * 100) / 100;
  // Whole values become integers, so 12.001 is dumped as 12 and a negative zero as 0. The bound
  // keeps the cast within int64_t; infinities and NaN fail the test and stay floating-point.
  if (r == std::trunc(r) && std::fabs(r) < 1e15) return NSAny(static_cast<int64_t>(r));
  return NSAny(r);
}

// "x y w h".
NSAny rect(CGRect r) {
  std::string text;
  for (CGFloat v : {r.origin.x, r.origin.y, r.size.width, r.size.height}) {
    if (!text.empty()) text += ' ';
    text += number(v).stringValue();
  }
  return NSAny(text);
}

// "#rrggbbaa", or null without a colour.
NSAny colour(const CGColorRef& c) {
  if (!c) return NSAny::null();
  auto ui = UIColor::colorWithCGColor(c);
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!ui->getRed(&r, &g, &b, &a)) return "pattern";
  // Clamped first, because a component above 1 would need more than two hex digits. 0.5 gives
  // 127.5, rounded to 128, "80".
  auto byte = [](CGFloat v) { return static_cast<unsigned>(std::lround(std::clamp<CGFloat>(v, 0, 1) * 255)); };
  // "#", eight digits and the closing zero.
  char text[10];
  std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byte(r), byte(g), byte(b), byte(a));
  return NSAny(std::string(text));
}

NSAny colour(const std::shared_ptr<UIColor>& c) { return c ? colour(c->CGColor()) : NSAny::null(); }

NSAny badge(const IMCard& card, const std::shared_ptr<UIView>& root) {
  auto label = card.badgeLabel();
  // A card without a badge has nothing to measure.
  if (!label) return NSAny::null();
  return NSAny::dictionary({{"text", label->text()},
                            {"hidden", label->isHidden()},
                            {"frame", rect(label->convertRectToView(label->bounds(), root))},
                            {"rim", rect(card.badgeBackground()->convertRectToView(card.badgeBackground()->bounds(), root))},
                            {"fill", colour(label->backgroundColor())},
                            {"color", colour(label->textColor())}});
}

// Calls itself for child cards with the same root, so all frames share the root's space whatever
// the depth.
NSAny entry(const std::shared_ptr<IMCard>& card, const std::shared_ptr<UIView>& root) {
  const CALayer& layer = *card->layer();
  NSAny e = NSAny::dictionary({
      {"type", card->cardType()},
      {"frame", rect(card->convertRectToView(card->bounds(), root))},
      {"hidden", card->isHidden()},
      {"alpha", number(card->alpha())},
      {"background", colour(card->backgroundColor())},
      {"radius", number(layer.cornerRadius())},
      {"clips", card->clipsToBounds()},
  });
  // A border colour without a width draws nothing, so it is left out.
  if (layer.borderWidth() != 0) {
    e.setObject(NSAny::dictionary({{"width", number(layer.borderWidth())}, {"color", colour(layer.borderColor())}}),
                "border");
  }
  if (auto g = card->gradient()) {
    NSAny colours = NSAny::array();
    for (const auto& c : g->colors()) colours.addObject(colour(c));
    e.setObject(colours, "gradient");
  }
  if (card->badgeLabel()) e.setObject(badge(*card, root), "badge");
  // The card type adds its own keys after the shared ones and before "cards".
  card->dumpInto(e);
  NSAny children = NSAny::array();
  for (const auto& sub : card->subviews()) {
    // Subviews that are not cards are passed over, and so are cards nested inside such views,
    // since only direct subviews are tried.
    if (auto child = std::dynamic_pointer_cast<IMCard>(sub)) children.addObject(entry(child, root));
  }
  // A card without child cards gets no "cards" key.
  if (children.count()) e.setObject(children, "cards");
  return e;
}

}  // namespace

NSAny IMCardDump(const std::shared_ptr<IMCard>& root) { return root ? entry(root, root) : NSAny::null(); }

std::string IMCardDumpText(const std::shared_ptr<IMCard>& root) {
  // Sorted keys make equal trees give equal text. Fragments must be allowed because a null root
  // gives a bare null, which is neither an array nor a dictionary.
  return NSJSONSerialization::stringWithJSONObject(IMCardDump(root),
                                                   NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys |
                                                       NSJSONWritingFragmentsAllowed | NSJSONWritingWithoutEscapingSlashes) +
         "\n";
}

// Colour drops card: the colours (a layout's list, or the palette's
// first "count"), the row of drops, the ring from the scope, the tap.
#include "panels/IMCardColorDrops.h"

#include <algorithm>
#include <cctype>

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "util/UIColorAdditions.h"
#include "util/json_get.h"

namespace {

// "#" and six hexadecimal digits.
bool isHexColor(const std::string& s) {
  return s.size() == 7 && s[0] == '#' &&
         std::all_of(s.begin() + 1, s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

uint32_t rgbOf(const UIColor& color) { return argbHex(color) & 0xffffffu; }

LayoutAlign rowAlign(const std::string& s, LayoutAlign def) {
  if (s == "left") return LayoutAlign::Start;
  if (s == "center") return LayoutAlign::Center;
  if (s == "right") return LayoutAlign::End;
  return def;
}

}  // namespace

void IMCardColorDrops::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  NSAny selected = node.objectForKey("selected-color");
  if (!selected.isNil()) selectedColor_ = IMDeck::colorFromCSS(selected);
  readColors(node);
  valueExpr_ = json_get_string(node, "value", "");
  makeDrops();
  setMode(LayoutMode::Horizontal);
  setHSpacing(static_cast<CGFloat>(json_get_int(node, "horizontal-spacing", 6)));
  setVSpacing(static_cast<CGFloat>(json_get_int(node, "vertical-spacing", 0)));
  setHAlign(rowAlign(json_get_string(node, "horizontal-align", "center"), hAlign()));
  LayoutItemOptions options = layoutOptions();
  options.hStretch = true;
  setLayoutOptions(options);
  update();
}

void IMCardColorDrops::readColors(const NSAny& node) {
  NSAny list = node.objectForKey("colors");
  if (list.isArray()) {
    // An entry that is not "#rrggbb" is skipped, so one typo costs one drop.
    for (const NSAny& entry : list.arrayItems()) {
      std::string text = entry.isString() ? entry.string() : "";
      if (!isHexColor(text)) {
        im_log("color-drops: skipped colour \"%s\" (not #rrggbb)", entry.stringValue().c_str());
        continue;
      }
      colors_.push_back(color_from_rgb_hex(static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16))));
    }
    return;
  }
  // The palette has eight colours: a larger count shows them all.
  int64_t count = std::clamp<int64_t>(json_get_int(node, "count", 8), 0, 8);
  for (int64_t i = 0; i < count; ++i) colors_.push_back(color_from_rgb_hex(kPalette[i]));
}

void IMCardColorDrops::makeDrops() {
  auto self = std::static_pointer_cast<IMCardColorDrops>(sharedView());
  std::weak_ptr<IMCardColorDrops> weak = self;
  for (size_t i = 0; i < colors_.size(); ++i) {
    auto drop = UIView::make(CGRectMake(static_cast<CGFloat>(i) * kDropSize, 0, kDropSize, kDropSize));
    drop->setBackgroundColor(colors_[i]);
    drop->layer()->setCornerRadius(kDropSize / 2);
    drop->setClipsToBounds(true);
    drop->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, [weak](UIGestureRecognizer& g) {
      if (auto card = weak.lock()) card->onTap(g);
    }));
    addSubview(drop);
    setOptions(drop, {.minSize = {kDropSize, kDropSize}});
    drops_.push_back(drop);
  }
}

void IMCardColorDrops::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck || valueExpr_.empty()) return;
  NSAny value = deck->evaluate(valueExpr_);
  auto color = value.objectAs<UIColor>();
  if (!color) color = IMDeck::colorFromCSS(value);
  bool nothing = value.isNil();
  for (size_t i = 0; i < drops_.size(); ++i) {
    bool selected = (nothing && i == 0) || (color && rgbOf(*color) == rgbOf(*colors_[i]));
    if (selected) {
      selectDropView(drops_[i]);
    } else {
      // Without its opacity too, a radius-0 shadow would stay as a hard crescent.
      drops_[i]->layer()->setBorderWidth(0);
      drops_[i]->layer()->setShadowRadius(0);
      drops_[i]->layer()->setShadowOpacity(0);
    }
  }
}

void IMCardColorDrops::selectDropView(const std::shared_ptr<UIView>& drop) {
  auto ring = selectedColor_ ? selectedColor_ : IMStyle::color(kIMStyleTextColor);
  auto& layer = *drop->layer();
  layer.setBorderWidth(2);
  layer.setBorderColor(ring->CGColor());
  layer.setShadowRadius(4);
  layer.setShadowOpacity(0.5f);
  layer.setShadowColor(ring->CGColor());
  layer.setShadowOffset(CGSizeZero);  // a glow all round
}

bool IMCardColorDrops::isDropSelected(size_t i) const {
  return i < drops_.size() && drops_[i]->layer()->borderWidth() > 0;
}

void IMCardColorDrops::onTap(UIGestureRecognizer& recognizer) {
  if (recognizer.state() != UIGestureRecognizerStateRecognized) return;
  auto view = recognizer.view();
  auto it = std::find(drops_.begin(), drops_.end(), view);
  if (it == drops_.end()) return;
  std::string text = IMDeck::colorToCSS(*colors_[static_cast<size_t>(it - drops_.begin())]);
  if (text == "#000000") text.clear();
  auto deck = this->deck();
  if (deck && IMDeck::isExpression(valueExpr_)) deck->update(valueExpr_, NSAny(text));
  update();
}

CGSize IMCardColorDrops::sizeThatFits(CGSize) const {
  return CGSizeMake(static_cast<CGFloat>(colors_.size()) * kDropSize, kDropSize);
}

void IMCardColorDrops::dumpInto(NSAny& entry) const {
  NSAny selected = NSAny::array();
  for (size_t i = 0; i < drops_.size(); ++i) {
    if (isDropSelected(i)) selected.addObject(IMDeck::colorToCSS(*colors_[i]));
  }
  entry.setObject(selected, "selected");
}

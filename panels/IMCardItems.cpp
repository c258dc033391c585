// Items of the image cards, and their refresh.
#include "panels/IMCardItems.h"

#include <cmath>

#include "panels/IMDeck.h"
#include "util/json_get.h"

namespace card_items {

void read(const NSAny& node, IMDeck& deck, const std::shared_ptr<IMCard>& card, NSAny& items, std::string& expression) {
  NSAny list = node.objectForKey("items");
  if (list.isArray()) {
    items = list;
  } else if (list.isString()) {
    expression = list.string();
    if (IMDeck::isExpression(expression)) deck.bindCard(card);
  }
}

bool refresh(const IMDeck& deck, const std::string& expression, NSAny& items) {
  if (expression.empty()) return false;
  NSAny list = deck.evaluate(expression);
  if (!list.isArray() || (items.isArray() && items == list)) return false;
  items = list;
  return true;
}

CGFloat positiveFloat(const NSAny& node, std::string_view key, CGFloat def) {
  float v = json_get_float(node, key, static_cast<float>(def));
  return std::isfinite(v) && v > 0 ? v : def;
}

}  // namespace card_items

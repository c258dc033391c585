#pragma once
// The "items" of the image cards (strip and carousel): a literal array, or
// an expression kept and evaluated again at every refresh; a new array
// replaces the items only when it differs element by element.
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIGeometry.h"

class IMCard;
class IMDeck;

namespace card_items {

// Reads "items": an array becomes `items`; a string is kept in
// `expression`, and an expression binds `card` to the deck.
void read(const NSAny& node, IMDeck& deck, const std::shared_ptr<IMCard>& card, NSAny& items, std::string& expression);
// Evaluates `expression` (when set); true when `items` took a new array.
bool refresh(const IMDeck& deck, const std::string& expression, NSAny& items);
// The largest item side a layout may ask for, in points (a bound for
// sizes that come from the network).
inline constexpr CGFloat kMaxItemWidth = 100000;
// A number key that must be positive and finite, else `def`.
CGFloat positiveFloat(const NSAny& node, std::string_view key, CGFloat def);

}  // namespace card_items

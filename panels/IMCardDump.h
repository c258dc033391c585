#pragma once
// A card tree as JSON, for tests and for looking at a page without drawing
// it: per card its type, frame in the root card's space, hidden, alpha,
// colours ("#rrggbbaa"), border, corner radius, badge, what the card type adds (text,
// value), and its child cards in order.
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"

class IMCard;

// The root's entry (a dictionary with "cards" for its children).
NSAny IMCardDump(const std::shared_ptr<IMCard>& root);
// The same as pretty JSON text with sorted keys, ending in a newline.
std::string IMCardDumpText(const std::shared_ptr<IMCard>& root);

// Segment card: titles, the selected index, and the write-back of a tap.
#include "panels/IMCardSegment.h"

#include <cstdint>

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UISegmentedControl.h"
#include "util/json_get.h"

namespace {

// Titles from a list: texts and numbers as text, anything else empty.
std::vector<std::string> titlesOf(const NSAny& list) {
  std::vector<std::string> titles;
  for (const NSAny& item : list.arrayItems()) {
    titles.push_back(item.isString() || item.isNumber() ? item.stringValue() : "");
  }
  return titles;
}

}  // namespace

void IMCardSegment::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  NSAny items = node.objectForKey("items");
  if (items.isString() && IMDeck::isExpression(items.string())) items = deck->evaluate(items.string());
  if (items.isArray()) items_ = titlesOf(items);
  value_ = json_get_string(node, "value", "0");
  auto self = std::static_pointer_cast<IMCard>(sharedView());
  if (IMDeck::isExpression(value_)) deck->bindCard(self);
  segment_ = std::make_shared<UISegmentedControl>(items_);
  IMStyle::styleSegment(*segment_);
  segment_->sizeToFit();
  std::weak_ptr<IMCardSegment> weak = std::static_pointer_cast<IMCardSegment>(self);
  segment_->addTarget(self, [weak](UIControl&, const auto&) { if (auto c = weak.lock()) c->valueChanged(); },
                      UIControlEventValueChanged);
  addSubview(segment_);
  setOptions(segment_, {.hStretch = true, .vStretch = true});
  update();
}

void IMCardSegment::valueChanged() {
  auto deck = this->deck();
  if (deck && IMDeck::isExpression(value_)) {
    deck->update(value_, NSAny(static_cast<int64_t>(segment_->selectedSegmentIndex())));
  }
}

void IMCardSegment::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck || !segment_) return;
  NSAny v = deck->evaluate(value_);
  // Nothing reads as segment 0; an index the control lacks leaves it as it is.
  int64_t index = v.isNumber() || v.isString() ? v.integerValue() : 0;
  segment_->setSelectedSegmentIndex(static_cast<long>(index));
}

CGSize IMCardSegment::sizeThatFits(CGSize) const { return segment_ ? segment_->bounds().size : CGSizeZero; }

void IMCardSegment::dumpInto(NSAny& entry) const {
  if (segment_) entry.setObject(NSAny(static_cast<int64_t>(segment_->selectedSegmentIndex())), "value");
}

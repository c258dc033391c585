#pragma once
// The "segment" card: a segmented control whose titles come from "items"
// (a list, or an expression evaluated once at build) and whose selected
// index follows "value". Bound to an expression, a tap writes the index
// back as an integer number.
#include <memory>
#include <string>
#include <vector>

#include "panels/IMCard.h"

class UISegmentedControl;

class IMCardSegment : public IMCard {
 public:
  std::string className() const override { return "IMCardSegment"; }
  std::string cardType() const override { return "segment"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  CGSize sizeThatFits(CGSize size) const override;
  void dumpInto(NSAny& entry) const override;

  const std::shared_ptr<UISegmentedControl>& segment() const { return segment_; }
  const std::vector<std::string>& items() const { return items_; }
  const std::string& value() const { return value_; }

 private:
  void valueChanged();

  std::shared_ptr<UISegmentedControl> segment_;
  std::vector<std::string> items_;
  std::string value_;
};

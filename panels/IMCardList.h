#pragma once
// The "list" card: a table of text rows (with optional icons) of which the
// selected one is the row whose item "value" has the integer value of the
// card's "value". A tap writes the tapped item's "value" back exactly as
// the item gives it. The items are fixed when the card is built; the
// selection is worked out from the scope at every refresh.
#include <memory>
#include <string>

#include "panels/IMCard.h"
#include "platform/uikit/UITableView.h"

class UIColor;
class UIFont;

class IMCardList : public IMCard, public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::string className() const override { return "IMCardList"; }
  std::string cardType() const override { return "list"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void layoutSubviews() override;
  void dumpInto(NSAny& entry) const override;

  long numberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  void didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) override;

  const NSAny& items() const { return items_; }
  const std::string& value() const { return value_; }
  const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
  const std::shared_ptr<UIFont>& font() const { return font_; }
  const std::shared_ptr<UITableView>& tableView() const { return tableView_; }

 private:
  void makeTable(const NSAny& node);

  NSAny items_ = NSAny::array();
  std::string value_;
  std::shared_ptr<UIColor> textColor_;
  std::shared_ptr<UIFont> font_;
  std::shared_ptr<UITableView> tableView_;
};

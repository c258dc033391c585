// List card: the items, the table and its rows, the selection from the
// scope, and the write-back of a tap.
#include "panels/IMCardList.h"

#include <algorithm>

#include "panels/IMCardImage.h"
#include "panels/IMCardItems.h"
#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"
#include "util/image.h"
#include "util/json_get.h"

namespace {

constexpr const char* kListCellIdentifier = "ListCell";

}  // namespace

void IMCardList::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  NSAny items = node.objectForKey("items");
  if (items.isString() && IMDeck::isExpression(items.string())) items = deck->evaluate(items.string());
  if (items.isArray()) items_ = items;
  value_ = json_get_string(node, "value", "0");
  if (IMDeck::isExpression(value_)) deck->bindCard(std::static_pointer_cast<IMCard>(sharedView()));
  textColor_ = IMDeck::colorFromCSS(NSAny(json_get_string(node, "color", "#000000")));
  if (!textColor_) textColor_ = UIColor::blackColor();
  font_ = UIFont::fontWithName(IMStyle::defaultFontFace(), json_get_float(node, "font-size", 14));
  makeTable(node);
  update();
}

void IMCardList::makeTable(const NSAny& node) {
  tableView_ = UITableView::make(bounds(), UITableViewStylePlain);
  tableView_->setBackgroundColor(UIColor::clearColor());
  // Rows of no height (or less) would make the table endless; they take the default.
  CGFloat rowHeight = static_cast<CGFloat>(json_get_int(node, "item-height", 32));
  tableView_->setRowHeight(rowHeight > 0 ? std::min(rowHeight, card_items::kMaxItemWidth) : 32);
  tableView_->setLayoutMargins({0, 0, 0, 0});
  // Separators only when the layout asks for them (its value is not used).
  if (node.objectForKey("separator-color").isNil()) {
    tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  } else {
    tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleSingleLine);
    tableView_->setSeparatorColor(UIColor::blackColor());
    tableView_->setSeparatorInset({0, 0, 0, 0});
  }
  auto self = std::static_pointer_cast<IMCardList>(sharedView());
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  addSubview(tableView_);
  setOptions(tableView_, {.excluded = true});
}

long IMCardList::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(items_.count()); }

std::shared_ptr<UITableViewCell> IMCardList::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = table.dequeueReusableCellWithIdentifier(kListCellIdentifier);
  if (!cell) {
    cell = UITableViewCell::make(UITableViewCellStyleDefault, kListCellIdentifier);
    cell->textLabel()->setTextColor(textColor_);
    cell->textLabel()->setFont(font_);
    cell->textLabel()->setHighlightedTextColor(IMStyle::color(kIMStyleBtnAccentColor));
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setLayoutMargins({0, 0, 0, 0});
    auto selected = UIView::make();
    selected->setBackgroundColor(IMStyle::color(kIMStyleSelection));
    cell->setSelectedBackgroundView(selected);
  }
  const NSAny& item = items_.arrayItems().at(static_cast<size_t>(ip.row));
  cell->textLabel()->setText(IMDeck::localizedString(json_get_string(item, "label", "")));
  cell->setTag(static_cast<long>(item.objectForKey("value").integerValue()));
  NSAny icon = item.objectForKey("icon");
  if (auto image = icon.objectAs<UIImage>()) {
    cell->imageView()->setImage(image);
  } else if (icon.isString()) {
    auto named = IMCardImage::resourceImage(icon.string());
    cell->imageView()->setImage(named ? image_tinted_with_color(named, IMStyle::color(kIMStyleTextColor)) : nullptr);
  } else {
    cell->imageView()->setImage(nullptr);
  }
  return cell;
}

void IMCardList::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck || !tableView_) return;
  int64_t v = deck->evaluate(value_).integerValue();
  const auto& items = items_.arrayItems();
  for (size_t row = 0; row < items.size(); ++row) {
    if (items[row].objectForKey("value").integerValue() != v) continue;
    NSIndexPath ip = NSIndexPath::indexPathForRow(static_cast<long>(row), 0);
    if (tableView_->indexPathForSelectedRow() != ip) {
      tableView_->selectRowAtIndexPath(ip, false, UITableViewScrollPositionMiddle);
    }
    return;
  }
  // No item has the value: the selection stays as it is.
}

void IMCardList::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  auto deck = this->deck();
  if (!deck || !IMDeck::isExpression(value_) || ip.row < 0 || static_cast<size_t>(ip.row) >= items_.count()) return;
  deck->update(value_, items_.arrayItems()[static_cast<size_t>(ip.row)].objectForKey("value"));
}

void IMCardList::layoutSubviews() {
  IMCard::layoutSubviews();
  if (tableView_) tableView_->setFrame(bounds());
}

void IMCardList::dumpInto(NSAny& entry) const {
  if (auto ip = tableView_ ? tableView_->indexPathForSelectedRow() : std::nullopt) {
    entry.setObject(NSAny(static_cast<int64_t>(ip->row)), "selected-row");
  }
}

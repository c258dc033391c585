// Icon list card: keys, the collection view, each cell's image, colour or
// pattern, the selection from the scope, the highlight and the tap.
#include "panels/IMCardIconList.h"

#include <algorithm>
#include <cmath>

#include "panels/IMCardIconListCell.h"
#include "panels/IMCardImage.h"
#include "panels/IMCardItems.h"
#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "util/image.h"
#include "util/json_get.h"

namespace {

// Shows a node's items as a horizontal strip of cells and keeps the marked one in step with the
// card's value. The keys are read first, because the collection view is built from the sizes they
// give, and the first update needs that view. A tap only writes the item's value to the deck; the
// marking is done by update and by cellForItemAtIndexPath, which both compare texts through
// evaluatedValue. Cells are reused, so each one is fully reset before its item is shown.
constexpr const char* kCellIdentifier = "Cell";

}  // namespace

void IMCardIconList::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  readKeys(node);
  // Only an expression depends on the scope, so a card with a plain text value is not bound.
  if (IMDeck::isExpression(value_)) deck->bindCard(std::static_pointer_cast<IMCard>(sharedView()));
  makeCollectionView();
  // Comes last because update returns at once while there is no collection view.
  update();
}

// Reads height_ before the cell and icon sizes, which fall back to it: with "height" 60 and no
// other size, cells are 60 wide and icons 60 by 60. Items that are not an array leave the list
// empty, and without "color" color_ stays null, which means no tint.
void IMCardIconList::readKeys(const NSAny& node) {
  NSAny items = node.objectForKey("items");
  if (items.isArray()) items_ = items;
  value_ = json_get_string(node, "value", "");
  height_ = std::min(card_items::positiveFloat(node, "height", 100), card_items::kMaxItemWidth);
  fontSize_ = json_get_float(node, "font-size", 12);
  NSAny color = node.objectForKey("color");
  if (!color.isNil()) color_ = IMDeck::colorFromCSS(color);
  NSAny cellColor = node.objectForKey("cell-color");
  cellColor_ = IMDeck::colorFromCSS(cellColor.isNil() ? NSAny(kIMStyleBtnDefaultBg) : cellColor);
  cellCornerRadius_ = json_get_float(node, "cell-corner-radius", 5);
  cellSpacing_ = json_get_float(node, "cell-spacing", 0);
  cellWidth_ = card_items::positiveFloat(node, "cell-width", height_);
  iconSize_ = CGSizeMake(card_items::positiveFloat(node, "icon-width", height_), card_items::positiveFloat(node, "icon-height", height_));
}

void IMCardIconList::makeCollectionView() {
  auto layout = std::make_shared<IMCardIconListLayout>();
  layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
  layout->setItemSize(CGSizeMake(cellWidth_, height_));
  // In a horizontal flow the line spacing is the gap between columns and the interitem spacing the
  // gap within one, so both get the same value.
  layout->setMinimumInteritemSpacing(cellSpacing_);
  layout->setMinimumLineSpacing(cellSpacing_);
  collectionView_ = UICollectionView::make(bounds(), layout);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  collectionView_->setAlwaysBounceHorizontal(true);
  collectionView_->setBackgroundColor(UIColor::clearColor());
  collectionView_->registerCell(kCellIdentifier,
                                [](const std::string& id) { return std::make_shared<IMCardIconListCell>(id); });
  auto self = std::static_pointer_cast<IMCardIconList>(sharedView());
  collectionView_->setDataSource(self);
  collectionView_->setDelegate(self);
  addSubview(collectionView_);
  setOptions(collectionView_, {.excluded = true});
}

long IMCardIconList::numberOfItemsInSection(UICollectionView&, long) { return static_cast<long>(items_.count()); }

// Scales the item's width by the list's height over its own: 200 by 50 in a list 100 high gives
// 200 * 100 / 50 = 400. A width that is missing, zero, negative or not finite ends as cellWidth_
// or a scaled form of it, and the result is capped at kMaxItemWidth.
std::optional<CGSize> IMCardIconList::sizeForItemAtIndexPath(UICollectionView&, NSIndexPath ip) {
  const NSAny& item = items_.arrayItems().at(static_cast<size_t>(ip.item()));
  CGFloat w = json_get_float(item, "width", static_cast<float>(cellWidth_));
  // A height of 0 or less (or none) is the list's own height, so no cell is infinitely wide.
  CGFloat h = card_items::positiveFloat(item, "height", height_);
  CGFloat width = std::isfinite(w) && w > 0 ? w * height_ / h : cellWidth_;
  return CGSizeMake(std::min(width, card_items::kMaxItemWidth), height_);
}

std::shared_ptr<UICollectionViewCell> IMCardIconList::cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  // The cast holds because makeCollectionView registers only IMCardIconListCell under this
  // identifier.
  auto cell = std::static_pointer_cast<IMCardIconListCell>(view.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, ip));
  const NSAny& item = items_.arrayItems().at(static_cast<size_t>(ip.item()));
  cell->layer()->setCornerRadius(cellCornerRadius_);
  cell->setCellColor(cellColor_);
  cell->setBackgroundColor(cellColor_);
  cell->setIconSize(iconSize_);
  cell->setFontSize(fontSize_);
  // Clears what the cell's previous item left behind; showItem sets these again only for the kinds
  // of item that need them.
  cell->setTiledBackground(false);
  cell->setImageSelected(nullptr);
  cell->setImageDeselected(nullptr);
  NSAny itemValue = item.objectForKey("value");
  // Must precede showItem, which takes the colour or image name from the cell's value.
  cell->setValue(itemValue.isNil() ? "" : itemValue.stringValue());
  NSAny label = item.objectForKey("label");
  cell->label()->setText(label.isString() ? IMDeck::localizedString(label.string()) : "");
  showItem(*cell, item);
  // Must follow showItem, since setSelected reads the tiled flag and the two images. An empty
  // value_ selects nothing, even for an item with an empty value.
  cell->setSelected(!value_.empty() && evaluatedValue() == cell->value());
  cell->setNeedsLayout();
  return cell;
}

void IMCardIconList::showItem(IMCardIconListCell& cell, const NSAny& item) const {
  std::string icon = json_get_string(item, "icon", "");
  const std::string& value = cell.value();
  cell.imageView()->setImage(nullptr);
  // Without an icon, a value such as "#ff0000" is itself the swatch colour. No images are stored,
  // so a change of selection leaves the icon empty.
  if (icon.empty() && value.starts_with("#")) {
    cell.setBackgroundColor(IMDeck::colorFromCSS(NSAny(value)));
    cell.setTiledBackground(true);
    return;
  }
  // The icon wins over the value, which names an image only when it ends in ".png". Otherwise the
  // name is empty, resourceImage gives null and the cell keeps its plain background.
  std::string name = !icon.empty() ? icon : value.ends_with(".png") ? value : "";
  auto image = IMCardImage::resourceImage(name);
  if (!image) return;
  if (color_) image = image_tinted_with_color(image, color_);
  // A tiled image becomes the background, so it is not stored as an icon as well.
  if (json_get_bool(item, "tiled", false)) {
    cell.setBackgroundColor(UIColor::colorWithPatternImage(image));
    cell.setTiledBackground(true);
    return;
  }
  cell.setImageDeselected(image);
  cell.setImageSelected(image_tinted_with_color(image, IMStyle::color(kIMStyleBtnAccentColor)));
  cell.imageView()->setImage(image);
}

// Gives the empty text when the deck is gone or the value is nil.
std::string IMCardIconList::evaluatedValue() const {
  auto deck = this->deck();
  NSAny v = deck ? deck->evaluate(value_) : NSAny();
  return v.isNil() ? "" : v.stringValue();
}

// Marks the items whose value equals the card's as text: with values 10 and 20 and a scope value
// of 20, index 1 is selected. Items without a value are passed over here. No scrolling is asked
// for, as layoutSubviews does the centring.
void IMCardIconList::update() {
  IMCard::update();
  if (!collectionView_ || value_.empty()) return;
  std::string v = evaluatedValue();
  const auto& items = items_.arrayItems();
  for (size_t i = 0; i < items.size(); ++i) {
    NSAny itemValue = items[i].objectForKey("value");
    if (!itemValue.isNil() && itemValue.stringValue() == v) {
      collectionView_->selectItemAtIndexPath(NSIndexPath::indexPathForItem(static_cast<long>(i), 0), false,
                                             UICollectionViewScrollPositionNone);
    }
  }
  // Cells on screen are not asked for again, so their look is set here; the others get theirs in
  // cellForItemAtIndexPath.
  for (const auto& c : collectionView_->visibleCells()) {
    auto cell = std::static_pointer_cast<IMCardIconListCell>(c);
    cell->setSelected(cell->value() == v);
  }
}

void IMCardIconList::layoutSubviews() {
  IMCard::layoutSubviews();
  if (!collectionView_) return;
  collectionView_->setFrame(bounds());
  // The items are placed for the new frame first, so that the scroll below works from their final
  // positions.
  collectionView_->layoutIfNeeded();
  const auto& selected = collectionView_->indexPathsForSelectedItems();
  if (!selected.empty()) {
    collectionView_->scrollToItemAtIndexPath(selected.front(), UICollectionViewScrollPositionCenteredHorizontally,
                                             false);
  }
}

CGSize IMCardIconList::sizeThatFits(CGSize) const { return CGSizeMake(0, height_); }

void IMCardIconList::didHighlightItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  // An item scrolled out of view has no cell, and then there is nothing to animate.
  if (auto cell = view.cellForItemAtIndexPath(ip)) {
    UIView::animateWithDuration(kHighlightSeconds, [&] {
      cell->setTransform(CGAffineTransformMakeScale(kHighlightScale, kHighlightScale));
    });
  }
}

void IMCardIconList::didUnhighlightItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  if (auto cell = view.cellForItemAtIndexPath(ip)) {
    UIView::animateWithDuration(kHighlightSeconds, [&] { cell->setTransform(CGAffineTransformIdentity); });
  }
}

void IMCardIconList::didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) {
  auto deck = this->deck();
  // A plain text value has nothing to write to. The index is checked because the access below is
  // not.
  if (!deck || !IMDeck::isExpression(value_) || ip.item() < 0 || static_cast<size_t>(ip.item()) >= items_.count()) {
    return;
  }
  deck->update(value_, items_.arrayItems()[static_cast<size_t>(ip.item())].objectForKey("value"));
}

void IMCardIconList::dumpInto(NSAny& entry) const {
  // Writes the value as evaluated now, not the expression.
  if (!value_.empty()) entry.setObject(evaluatedValue(), "value");
}

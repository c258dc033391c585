// The layer row's deck is rebuilt only when the layout kind changes; a new
// layer or an info change only swaps the scope and digests the cards.
#include "colorlayers/IMLayerCell.h"

#include "panels/IMCard.h"
#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIPasteboard.h"
#include "raster/IMLayer.h"

std::shared_ptr<IMLayerCell> IMLayerCell::initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                        bool isMini) {
  auto cell = std::make_shared<IMLayerCell>(style, reuseIdentifier);
  cell->setMini(isMini);
  std::weak_ptr<IMLayerCell> weak = cell;
  NSNotificationCenter::defaultCenter()->addObserver(cell, IMLayerInfoChangeNotification, NSAny(),
                                                     [weak](const NSNotification& note) {
                                                       if (auto self = weak.lock()) self->onLayerInfoChanged(note);
                                                     });
  return cell;
}

IMLayerCell::~IMLayerCell() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void IMLayerCell::setMini(bool mini) {
  mini_ = mini;
  const bool hadDeck = deck_ != nullptr;
  if (deck_ && deck_->rootView()) deck_->rootView()->removeFromSuperview();
  deck_.reset();
  deck_ = IMDeck::initWithLayout(mini ? "LayerCellMini.json" : "LayerCell.json", NSAny(), contentView());
  std::weak_ptr<IMLayerCell> weak = std::static_pointer_cast<IMLayerCell>(sharedView());
  deck_->registerBlock([weak] {
    auto self = weak.lock();
    if (auto d = self ? self->layerCellDelegate() : nullptr) d->layerCellInfoTapped(self);
  }, "info");
  deck_->registerBlock([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->layerCellDelegate()) d->layerCellEyeTapped(self);
    self->updateDeck();
  }, "toggle-visible");
  if (hadDeck) updateDeck();
}

void IMLayerCell::setSketchLayer(const std::shared_ptr<IMLayer>& layer) {
  layer_ = layer;
  updateDeck();
}

void IMLayerCell::updateDeck() {
  auto layer = sketchLayer();
  if (!deck_ || !layer) return;
  deck_->setScope(layer->toJSON().mutableCopy());
  deck_->digest();
}

void IMLayerCell::onLayerInfoChanged(const NSNotification& note) {
  auto layer = sketchLayer();
  if (layer && note.object().objectAs<IMLayer>() == layer) updateDeck();
}

void IMLayerCell::setSelected(bool selected, bool animated) {
  UISwipeTableCell::setSelected(selected, animated);
  contentView()->setBackgroundColor(selected ? IMStyle::color("$selection") : nullptr);
  setBackgroundColor(contentView()->backgroundColor());
}

bool IMLayerCell::canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>&) const {
  if (action == "paste:") return UIPasteboard::generalPasteboard()->hasImages();
  return action == "copy:" || action == "delete:";
}

// The deck fills the content view at whatever width the list gives the row.
void IMLayerCell::layoutSubviews() {
  UISwipeTableCell::layoutSubviews();
  auto root = deck_ ? deck_->rootView() : nullptr;
  if (!root) return;
  CGRect area = contentView()->bounds();
  if (!CGRectEqualToRect(root->frame(), area)) {
    root->setFrame(area);
    root->layoutIfNeeded();
  }
}

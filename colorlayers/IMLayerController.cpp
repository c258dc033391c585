// The layers panel's list: building the view, rows and swipe buttons,
// selection, adding, the narrow list with its info column and keeping the
// rows in step with the canvas. `objects` is rebuilt from the canvas after
// every change; a row object names its layer through `tempIndex`.
#include "colorlayers/IMLayerController.h"

#include <algorithm>

#include "canvas/SketchView.h"
#include "panels/IMNavigationAnimator.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationBar.h"
#include "raster/IMLayer.h"
#include "util/image.h"

uint32_t IMLayerController::layerCount() const {
  auto s = sketch();
  return s ? s->layerCount() : 0;
}

long IMLayerController::activeRow() const {
  auto s = sketch();
  return s ? long(s->layerCount()) - 1 - long(s->activeLayer()) : -1;
}

long IMLayerController::selectedRow() const {
  auto ip = tableView_ ? tableView_->indexPathForSelectedRow() : std::nullopt;
  return ip ? ip->row : -1;
}

std::shared_ptr<IMLayer> IMLayerController::selectedLayer() const {
  auto s = sketch();
  return s ? s->getLayer(s->activeLayer()) : nullptr;
}

void IMLayerController::loadView() {
  UIViewController::loadView();
  animator_ = std::make_shared<IMNavigationAnimator>();
  updateObjectArray();
  if (auto nav = navigationController()) nav->setDelegate(self());
  setTitle(NSLocalizedString("Layers", ""));
  std::weak_ptr<IMLayerController> weak = self();
  addButton_ = UIBarButtonItem::itemWithImage(UIImage::imageNamed("icons_layer_add.png"), UIBarButtonItemStylePlain,
                                              [weak](UIBarButtonItem& b) {
                                                if (auto s = weak.lock()) s->onAddLayer(&b);
                                              });
  miniButton_ = UIBarButtonItem::itemWithImage(UIImage::imageNamed("icons_layer_split.png"), UIBarButtonItemStylePlain,
                                               [weak](UIBarButtonItem& b) {
                                                 if (auto s = weak.lock()) s->onMiniSwitch(&b);
                                               });
  navigationItem().setRightBarButtonItems({addButton_, miniButton_});
  navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  if (tableView_) {
    CGRect f = tableView_->frame();
    f.size.width = view()->bounds().size.width;
    tableView_->setFrame(f);
  } else {
    tableView_ = UIReorderTableView::make(view()->bounds(), UITableViewStylePlain);
  }
  tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(UIColor::clearColor());
  tableView_->setRowHeight(kRowHeight);
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView_->setDataSource(self());
  tableView_->setDelegate(self());
  tableView_->setReorderDelegate(self());
  view()->setBackgroundColor(UIColor::clearColor());  // the popover's ground shows through
  view()->addSubview(tableView_);
  if (NSUserDefaults::standardUserDefaults()->boolForKey("miniLayers")) onMiniSwitch(nullptr);
  tableView_->setContentInset(UIEdgeInsets{kTopInset, 0, 0, 0});
  tableView_->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
}

// --- Appearing ---

void IMLayerController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  auto s = sketch();
  if (!s || !tableView_ || s->layerCount() == 0) return;
  if (s->activeLayer() >= s->layerCount()) s->setActiveLayer(s->layerCount() - 1);
  NSIndexPath ip{0, activeRow()};
  tableView_->selectRowAtIndexPath(ip, false, UITableViewScrollPositionMiddle);
  tableView_->scrollToRowAtIndexPath(ip, UITableViewScrollPositionMiddle, false);
  scrollToSelection_ = true;
}

void IMLayerController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  if (!scrollToSelection_) return;
  scrollToSelection_ = false;
  if (auto ip = tableView_->indexPathForSelectedRow())
    tableView_->scrollToRowAtIndexPath(*ip, UITableViewScrollPositionMiddle, false);
}

void IMLayerController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  if (auto ip = tableView_ ? tableView_->indexPathForSelectedRow() : std::nullopt)
    tableView_->scrollToRowAtIndexPath(*ip, UITableViewScrollPositionMiddle, false);
}

// --- Rows ---

long IMLayerController::numberOfRowsInSection(UITableView&, long) {
  auto s = sketch();
  if (addButton_ && s) addButton_->setEnabled(s->layerCount() < s->maximumLayerCount());
  return long(objects_.size());
}

std::vector<std::shared_ptr<UISwipeButton>> IMLayerController::swipeButtons(bool bottomRow) {
  std::weak_ptr<IMLayerController> weak = self();
  auto make = [&](const char* icon, const std::string& title, std::function<void(IMLayerController&)> run) {
    auto textColor = IMStyle::color("$text-color");
    auto image = UIImage::imageNamed(icon);
    auto b = UISwipeButton::buttonWithTitle(NSLocalizedString(title, ""), image ? image_tinted_with_color(image, textColor) : nullptr,
                                            nullptr, [weak, run](UISwipeTableCell& cell) {
                                              auto s = weak.lock();
                                              if (!s) return true;
                                              s->ensureSelected(std::static_pointer_cast<UITableViewCell>(cell.sharedView()));
                                              run(*s);
                                              return true;
                                            });
    b->titleLabel()->setFont(UIFont::fontWithName("ClearSans-Light", 10));
    b->setTitleColor(textColor, UIControlStateNormal);
    CGSize fit = b->sizeThatFits(CGSizeZero);
    b->setFrame(CGRectMake(0, 0, std::max(fit.width + 10, UISwipeButton::kMinimumWidth), fit.height));
    return b;
  };
  auto copy = make("swipe_copy.png", bottomRow ? "Merge Visible" : "Copy Down",
                   [](IMLayerController& c) { c.runCommand("copy-down", c.selectedLayer()); });
  auto merge = make("swipe_merge.png", bottomRow ? "Merge All" : "Merge Down",
                    [](IMLayerController& c) { c.runCommand("merge-down", c.selectedLayer()); });
  auto trash = make("swipe_trash.png", "Delete", [](IMLayerController& c) { c.deleteSelected(); });
  return {trash, merge, copy};
}

std::shared_ptr<UITableViewCell> IMLayerController::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  const NSAny& object = objects_.at(size_t(ip.row));
  if (object.isString()) {
    auto cell = UITableViewCell::make(UITableViewCellStyleDefault, "");
    cell->setBackgroundColor(UIColor::clearColor());
    cell->contentView()->setBackgroundColor(UIColor::clearColor());
    return cell;
  }
  const char* identifier = twoColumn_ ? "LayerCellMini" : "LayerCell";
  auto cell = std::dynamic_pointer_cast<IMLayerCell>(table.dequeueReusableCellWithIdentifier(identifier));
  if (!cell) {
    cell = IMLayerCell::initWithStyle(UITableViewCellStyleDefault, identifier, twoColumn_);
    cell->setLayerCellDelegate(self());
    cell->setSwipeDelegate(self());
    auto selected = UIView::make();
    selected->setBackgroundColor(IMStyle::color("$selection"));
    cell->setSelectedBackgroundView(selected);
  }
  cell->setBackgroundColor(UIColor::clearColor());
  cell->setSwipeBackgroundColor(IMStyle::color("$body-bg"));
  cell->setRightTransition(UISwipeTransitionStatic);
  cell->setRightButtons(twoColumn_ ? std::vector<std::shared_ptr<UISwipeButton>>{}
                                   : swipeButtons(ip.row == long(objects_.size()) - 1));
  auto layer = object.objectAs<IMLayer>();
  if (auto s = sketch(); s && layer)
    layer->setThumbnail(s->thumbnailForLayer(uint32_t(layer->tempIndex()), s->defaultThumbnailSize()));
  cell->setSketchLayer(layer);
  return cell;
}

bool IMLayerController::swipeTableCellCanSwipe(UISwipeTableCell& cell, UISwipeDirection direction) {
  ensureSelected(std::static_pointer_cast<UITableViewCell>(cell.sharedView()));
  return direction == UISwipeDirectionRightToLeft ? !cell.rightButtons().empty() : !cell.leftButtons().empty();
}

// --- Selection ---

void IMLayerController::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  auto s = sketch();
  if (!s || ip.row < 0 || ip.row >= long(s->layerCount())) return;
  s->setActiveLayer(s->layerCount() - 1 - uint32_t(ip.row));
  if (infoColumn_) infoColumn_->setSketchLayer(s->getLayer(s->activeLayer()));
}

void IMLayerController::selectRow(long row, bool animated) {
  if (!tableView_ || row < 0 || row >= long(objects_.size())) return;
  tableView_->selectRowAtIndexPath({0, row}, animated, UITableViewScrollPositionNone);
  didSelectRowAtIndexPath(*tableView_, {0, row});
}

void IMLayerController::ensureSelected(const std::shared_ptr<UITableViewCell>& cell) {
  auto ip = tableView_ ? tableView_->indexPathForCell(cell) : std::nullopt;
  if (!ip) return;
  auto current = tableView_->indexPathForSelectedRow();
  if (current == ip) return;
  if (current)
    if (auto old = tableView_->cellForRowAtIndexPath(*current)) old->setSelected(false, false);
  selectRow(ip->row);
}

// --- Adding ---

void IMLayerController::insertActiveRow(const std::function<void()>& change) {
  auto s = sketch();
  tableView_->beginUpdates();
  change();
  updateObjectArray();
  tableView_->insertRowsAtIndexPaths({{0, activeRow()}}, UITableViewRowAnimationTop);
  tableView_->endUpdates();
  selectRow(activeRow(), true);
  updateLayerDecks();
}

void IMLayerController::onAddLayer(const void*) {
  auto s = sketch();
  if (!s || !tableView_) return;
  if (s->layerCount() >= s->maximumLayerCount()) {
    if (addButton_) addButton_->setEnabled(false);
    return;
  }
  insertActiveRow([s] { s->addLayer(); });
}

// --- Narrow list ---

void IMLayerController::onMiniSwitch(const void* sender) {
  auto s = sketch();
  CGRect b = view()->bounds();
  if (!twoColumn_) {
    twoColumn_ = true;
    UIView::animateWithDuration(0.25, [&] { tableView_->setFrame(CGRectMake(0, 0, kMiniListWidth, b.size.height)); });
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    infoColumn_ = IMLayerInfoController::make();
    infoColumn_->setMini(true);
    infoColumn_->setSketch(s);
    infoColumn_->setSketchLayer(selectedLayer());
    infoColumn_->setDelegate(self());
    infoColumn_->loadView();
    CGFloat y = 0;
    if (auto nav = navigationController()) {
      CGRect bar = nav->navigationBar()->frame();
      y = bar.origin.y + bar.size.height;
    }
    infoColumn_->view()->setFrame(CGRectMake(kMiniListWidth, y, kMiniInfoWidth, b.size.height - y));
    infoColumn_->view()->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    view()->addSubview(infoColumn_->view());
    std::weak_ptr<IMLayerController> weak = self();
    infoColumn_->setUpdateBlock([weak] {
      auto c = weak.lock();
      auto ip = c ? c->tableView_->indexPathForSelectedRow() : std::nullopt;
      if (auto cell = ip ? std::dynamic_pointer_cast<IMLayerCell>(c->tableView_->cellForRowAtIndexPath(*ip)) : nullptr)
        cell->updateDeck();
    });
  } else {
    UIView::animateWithDuration(0.25, [&] {
      CGRect f = tableView_->frame();
      f.size.width = b.size.width;
      tableView_->setFrame(f);
      if (infoColumn_) infoColumn_->view()->removeFromSuperview();
    });
    infoColumn_.reset();
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    twoColumn_ = false;
  }
  tableView_->reloadData();
  viewWillAppear(false);
  if (sender) NSUserDefaults::standardUserDefaults()->setBool(twoColumn_, "miniLayers");
}

// --- Upkeep ---

void IMLayerController::updateObjectArray() {
  auto s = sketch();
  if (objects_.empty()) objects_.reserve(s ? s->layerCount() : 0);
  objects_.clear();
  if (!s) return;
  for (uint32_t i = s->layerCount(); i-- > 0;) {
    auto layer = s->getLayer(i);
    if (!layer) continue;
    layer->setTempIndex(int32_t(i));
    objects_.push_back(NSAny::object(layer));
  }
}

void IMLayerController::reloadSelectedRowThumbnail() {
  auto ip = tableView_ ? tableView_->indexPathForSelectedRow() : std::nullopt;
  auto cell = ip ? std::dynamic_pointer_cast<IMLayerCell>(tableView_->cellForRowAtIndexPath(*ip)) : nullptr;
  auto s = sketch();
  if (!cell || !s || ip->row >= long(objects_.size())) return;
  auto layer = objects_[size_t(ip->row)].objectAs<IMLayer>();
  if (!layer) return;
  layer->setThumbnail(s->thumbnailForLayer(uint32_t(layer->tempIndex()), s->defaultThumbnailSize()));
  cell->setSketchLayer(layer);
}

void IMLayerController::updateLayerDecks() {
  if (twoColumn_ || !tableView_) return;
  for (const auto& cell : tableView_->visibleCells())
    if (auto lc = std::dynamic_pointer_cast<IMLayerCell>(cell)) lc->updateDeck();
}

// --- Navigation ---

void IMLayerController::navigationControllerWillShowViewController(UINavigationController&,
                                                                   const std::shared_ptr<UIViewController>& shown,
                                                                   bool) {
  if (shown.get() == this) reloadSelectedRowThumbnail();
}

std::shared_ptr<UIViewControllerAnimatedTransitioning> IMLayerController::navigationControllerAnimationController(
    UINavigationController& nav, UINavigationControllerOperation op, const std::shared_ptr<UIViewController>& from,
    const std::shared_ptr<UIViewController>& to) {
  return animator_ ? animator_->navigationControllerAnimationController(nav, op, from, to) : nullptr;
}

#include "platform/uikit/UITableView.h"

#include <algorithm>

#include "platform/base/im_assert.h"
#include "platform/base/im_log.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UISwipeGestureRecognizer.h"
#include "platform/uikit/UITouch.h"

namespace {
const char* const kDefaultHeaderIdentifier = "UITableViewHeaderFooterView";

std::shared_ptr<UIColor>& tableBackground() {
  static std::shared_ptr<UIColor> color = UIColor::whiteColor();
  return color;
}
}  // namespace

void UITableView::setDefaultBackgroundColor(std::shared_ptr<UIColor> c) { tableBackground() = std::move(c); }
std::shared_ptr<UIColor> UITableView::defaultBackgroundColor() { return tableBackground(); }

CGFloat UITableView::Section::height() const {
  return headerHeight + (rowTops.empty() ? 0 : rowTops.back() + rowHeights.back() - headerHeight);
}

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
  dragEnabled_ = im_device_profile().idiom == ImDeviceIdiom::Pad;
  setBackgroundColor(tableBackground());
  setAlwaysBounceVertical(true);
  separatorColor_ = UIColor::colorWithWhite(0.78, 1);
  swipe_ = std::make_shared<UISwipeGestureRecognizer>(nullptr, [this](UIGestureRecognizer& g) { swiped(g); });
  swipe_->setDirection(UISwipeGestureRecognizerDirectionLeft);
  registerHeaderFooterView(kDefaultHeaderIdentifier, [](const std::string& id) {
    return UITableViewHeaderFooterView::make(id);
  });
}

void UITableView::attachGestureRecognizers() {
  addGestureRecognizer(swipe_);
  std::weak_ptr<UIView> weak = sharedView();
  press_ = std::make_shared<UILongPressGestureRecognizer>(nullptr, [weak](UIGestureRecognizer& g) {
    if (auto self = std::static_pointer_cast<UITableView>(weak.lock())) self->pressChanged(g);
  });
  press_->setName("UITableViewRowPress");
  addGestureRecognizer(press_);
}

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& d) {
  dataSource_ = d;
  reloadData();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& d) {
  delegate_ = d;
  setScrollDelegate(d);
  reloadGeometry();
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> v) {
  if (tableHeader_) tableHeader_->removeFromSuperview();
  tableHeader_ = std::move(v);
  if (tableHeader_) addSubview(tableHeader_);
  reloadGeometry();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> v) {
  if (tableFooter_) tableFooter_->removeFromSuperview();
  tableFooter_ = std::move(v);
  if (tableFooter_) addSubview(tableFooter_);
  reloadGeometry();
}

// --- Reuse ---

void UITableView::registerCell(const std::string& identifier, UIReuseQueue<UITableViewCell>::Factory factory) {
  cellQueue_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  return cellQueue_.dequeue(identifier);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                                NSIndexPath) {
  IM_ASSERT(cellQueue_.isRegistered(identifier) || cellQueue_.size(identifier) > 0);
  return cellQueue_.dequeue(identifier);
}

void UITableView::registerHeaderFooterView(const std::string& identifier,
                                           UIReuseQueue<UITableViewHeaderFooterView>::Factory factory) {
  headerQueue_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<UITableViewHeaderFooterView> UITableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier) {
  return headerQueue_.dequeue(identifier);
}

// --- Data and geometry ---

void UITableView::reloadGeometry() {
  needsReload_ = true;
  setNeedsLayout();
}

void UITableView::reloadData() {
  hideDeleteConfirmation();
  auto cells = visible_;
  for (auto& [ip, cell] : cells) enqueueCell(ip, cell);
  for (auto& [s, header] : headers_) header->removeFromSuperview();
  headers_.clear();
  selected_.clear();
  touched_.reset();
  reloadGeometry();
}

void UITableView::ensureData() const {
  if (!needsReload_) return;
  needsReload_ = false;
  auto& self = const_cast<UITableView&>(*this);
  sections_.clear();
  auto ds = dataSource();
  auto d = delegate();
  CGFloat y = tableHeader_ ? tableHeader_->bounds().size.height : 0;
  long count = ds ? std::max(0L, ds->numberOfSectionsInTableView(self)) : 0;
  for (long s = 0; s < count; ++s) {
    Section sec;
    sec.top = y;
    sec.title = ds->titleForHeaderInSection(self, s);
    CGFloat hh = headerHeight_ >= 0 ? headerHeight_ : UITableViewAutomaticDimension;
    if (d && hh < 0) hh = d->heightForHeaderInSection(self, s);
    if (hh < 0) hh = sec.title.empty() ? 0 : kDefaultHeaderHeight;
    sec.headerHeight = hh;
    CGFloat rowY = hh;
    long rows = std::max(0L, ds->numberOfRowsInSection(self, s));
    for (long r = 0; r < rows; ++r) {
      CGFloat h = d ? d->heightForRowAtIndexPath(self, {s, r}) : UITableViewAutomaticDimension;
      if (h < 0) h = rowHeight_;
      sec.rowTops.push_back(rowY);
      sec.rowHeights.push_back(h);
      rowY += h;
    }
    y += sec.height();
    sections_.push_back(std::move(sec));
  }
  if (tableFooter_) y += tableFooter_->bounds().size.height;
  self.setContentSize({self.bounds().size.width, y});
}

long UITableView::numberOfRowsInSection(long section) const {
  ensureData();
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<long>(sections_[static_cast<size_t>(section)].rowTops.size());
}

bool UITableView::validIndexPath(NSIndexPath ip) const {
  return ip.row >= 0 && ip.row < numberOfRowsInSection(ip.section);
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath ip) const {
  if (!validIndexPath(ip)) return CGRectZero;
  auto& sec = sections_[static_cast<size_t>(ip.section)];
  auto r = static_cast<size_t>(ip.row);
  return CGRectMake(0, sec.top + sec.rowTops[r], bounds().size.width, sec.rowHeights[r]);
}

CGRect UITableView::rectForHeaderInSection(long section) const {
  ensureData();
  if (section < 0 || section >= numberOfSections()) return CGRectZero;
  auto& sec = sections_[static_cast<size_t>(section)];
  return CGRectMake(0, sec.top, bounds().size.width, sec.headerHeight);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint p) const {
  ensureData();
  if (p.x < 0 || p.x >= bounds().size.width) return std::nullopt;
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& sec = sections_[s];
    if (p.y < sec.top || p.y >= sec.top + sec.height()) continue;
    CGFloat local = p.y - sec.top;
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), local);
    if (it == sec.rowTops.begin()) return std::nullopt;
    auto r = static_cast<long>(it - sec.rowTops.begin()) - 1;
    return NSIndexPath{static_cast<long>(s), r};
  }
  return std::nullopt;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const std::shared_ptr<UITableViewCell>& cell) const {
  for (auto& [ip, c] : visible_)
    if (c == cell) return ip;
  return std::nullopt;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(NSIndexPath ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
  std::vector<std::shared_ptr<UITableViewCell>> out;
  for (auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
  std::vector<NSIndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

std::shared_ptr<UIView> UITableView::headerViewForSection(long section) const {
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

// --- Tiling ---

void UITableView::contentOffsetDidChange() {
  setNeedsLayout();
  layoutIfNeeded();
}

void UITableView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  ensureData();
  CGRect b = bounds();
  if (contentSize().width != b.size.width) setContentSize({b.size.width, contentSize().height});
  if (backgroundView_) backgroundView_->setFrame(b);
  if (tableHeader_) tableHeader_->setFrame(CGRectMake(0, 0, b.size.width, tableHeader_->bounds().size.height));
  if (tableFooter_) {
    CGFloat h = tableFooter_->bounds().size.height;
    tableFooter_->setFrame(CGRectMake(0, contentSize().height - h, b.size.width, h));
  }
  tileCells();
  tileHeaders(b);
}

void UITableView::configureCell(const std::shared_ptr<UITableViewCell>& cell, NSIndexPath ip) {
  cell->setFrame(rectForRowAtIndexPath(ip));
  cell->setSeparatorInset(separatorInset_);
  cell->setSeparatorColor(separatorStyle_ == UITableViewCellSeparatorStyleNone ? nullptr : separatorColor_);
  cell->setSelected(selected_.count(ip) != 0, false);
}

void UITableView::enqueueCell(NSIndexPath ip, const std::shared_ptr<UITableViewCell>& cell) {
  visible_.erase(ip);
  cell->removeFromSuperview();
  if (auto d = delegate()) d->didEndDisplayingCell(*this, cell, ip);
  if (!cell->reuseIdentifier().empty()) cellQueue_.enqueue(cell->reuseIdentifier(), cell);
}

void UITableView::tileCells() {
  CGRect b = bounds();
  CGFloat top = CGRectGetMinY(b), bottom = CGRectGetMaxY(b);
  std::vector<NSIndexPath> wanted;
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& sec = sections_[s];
    if (sec.top + sec.height() <= top || sec.top >= bottom) continue;
    auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), top - sec.top);
    size_t r = first == sec.rowTops.begin() ? 0 : static_cast<size_t>(first - sec.rowTops.begin()) - 1;
    for (; r < sec.rowTops.size() && sec.top + sec.rowTops[r] < bottom; ++r)
      if (sec.top + sec.rowTops[r] + sec.rowHeights[r] > top)
        wanted.push_back({static_cast<long>(s), static_cast<long>(r)});
  }
  auto current = visible_;
  for (auto& [ip, cell] : current)
    if (!std::binary_search(wanted.begin(), wanted.end(), ip)) enqueueCell(ip, cell);
  auto ds = dataSource();
  for (auto ip : wanted) {
    auto it = visible_.find(ip);
    if (it != visible_.end()) {
      configureCell(it->second, ip);
      continue;
    }
    auto cell = ds ? ds->cellForRowAtIndexPath(*this, ip) : nullptr;
    if (!cell) {
      im_log("UITableView: the data source gave no cell for row %s", ip.description().c_str());
      continue;
    }
    configureCell(cell, ip);
    visible_[ip] = cell;
    if (auto d = delegate()) d->willDisplayCell(*this, cell, ip);
    insertSubview(cell, backgroundView_ ? 1 : 0);
    cell->layoutIfNeeded();
  }
}

void UITableView::tileHeaders(CGRect visible) {
  auto d = delegate();
  for (size_t i = 0; i < sections_.size(); ++i) {
    auto& sec = sections_[i];
    long s = static_cast<long>(i);
    bool shows = sec.headerHeight > 0 && sec.top < CGRectGetMaxY(visible) &&
                 sec.top + sec.height() > CGRectGetMinY(visible);
    auto it = headers_.find(s);
    if (!shows) {
      if (it != headers_.end()) {
        it->second->removeFromSuperview();
        if (auto hf = std::dynamic_pointer_cast<UITableViewHeaderFooterView>(it->second))
          headerQueue_.enqueue(hf->reuseIdentifier(), hf);
        headers_.erase(it);
      }
      continue;
    }
    if (it == headers_.end()) {
      std::shared_ptr<UIView> header = d ? d->viewForHeaderInSection(*this, s) : nullptr;
      if (!header) {
        auto hf = headerQueue_.dequeue(kDefaultHeaderIdentifier);
        hf->textLabel()->setText(sec.title);
        header = hf;
      }
      it = headers_.emplace(s, header).first;
      addSubview(header);
    }
    // Plain tables keep a section's header at the top while the section shows.
    CGFloat y = sec.top;
    if (style_ == UITableViewStylePlain)
      y = std::clamp(CGRectGetMinY(visible), sec.top, std::max(sec.top, sec.top + sec.height() - sec.headerHeight));
    it->second->setFrame(CGRectMake(0, y, visible.size.width, sec.headerHeight));
    bringSubviewToFront(it->second);
  }
}

void UITableView::scrollToRowAtIndexPath(NSIndexPath ip, UITableViewScrollPosition position, bool animated) {
  layoutIfNeeded();
  if (!validIndexPath(ip)) return;
  CGRect r = rectForRowAtIndexPath(ip);
  CGFloat h = bounds().size.height;
  CGPoint o = contentOffset();
  switch (position) {
    case UITableViewScrollPositionTop: o.y = CGRectGetMinY(r); break;
    case UITableViewScrollPositionMiddle: o.y = CGRectGetMidY(r) - h / 2; break;
    case UITableViewScrollPositionBottom: o.y = CGRectGetMaxY(r) - h; break;
    case UITableViewScrollPositionNone: scrollRectToVisible(r, animated); return;
  }
  CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  o.y = std::clamp(o.y, lo.y, hi.y);
  setContentOffset(o, animated);
}

// --- Selection ---

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  return *selected_.begin();
}

void UITableView::selectRowAtIndexPath(NSIndexPath ip, bool animated, UITableViewScrollPosition position) {
  if (!validIndexPath(ip)) return;
  if (!allowsMultiple_) {
    auto old = selected_;
    for (auto& o : old)
      if (o != ip) deselectRowAtIndexPath(o, animated);
  }
  selected_.insert(ip);
  if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(true, animated);
  if (position != UITableViewScrollPositionNone) scrollToRowAtIndexPath(ip, position, animated);
}

void UITableView::deselectRowAtIndexPath(NSIndexPath ip, bool animated) {
  selected_.erase(ip);
  if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

void UITableView::userTappedRow(NSIndexPath ip) {
  if (!allowsSelection_) return;
  auto d = delegate();
  if (allowsMultiple_ && selected_.count(ip)) {
    auto target = d ? d->willDeselectRowAtIndexPath(*this, ip) : std::optional<NSIndexPath>(ip);
    if (!target) return;
    deselectRowAtIndexPath(*target, false);
    if (d) d->didDeselectRowAtIndexPath(*this, *target);
    return;
  }
  auto target = d ? d->willSelectRowAtIndexPath(*this, ip) : std::optional<NSIndexPath>(ip);
  if (!target || !validIndexPath(*target)) return;
  if (!allowsMultiple_) {
    auto old = selected_;
    for (auto& o : old) {
      if (o == *target) continue;
      auto gone = d ? d->willDeselectRowAtIndexPath(*this, o) : std::optional<NSIndexPath>(o);
      if (!gone) continue;
      deselectRowAtIndexPath(*gone, false);
      if (d) d->didDeselectRowAtIndexPath(*this, *gone);
    }
  }
  selected_.insert(*target);
  if (auto cell = cellForRowAtIndexPath(*target)) cell->setSelected(true, false);
  if (d) d->didSelectRowAtIndexPath(*this, *target);
}

void UITableView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  touched_.reset();
  if (swiped_) {
    // A touch elsewhere puts the delete button away and selects nothing.
    hideDeleteConfirmation();
    return;
  }
  if (touches.empty() || !allowsSelection_) return;
  auto ip = indexPathForRowAtPoint(touches.front()->locationInView(sharedView()));
  if (!ip) return;
  auto d = delegate();
  if (d && !d->shouldHighlightRowAtIndexPath(*this, *ip)) return;
  touched_ = ip;
  if (auto cell = cellForRowAtIndexPath(*ip)) cell->setHighlighted(true, false);
}

void UITableView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  auto ip = touched_;
  touched_.reset();
  if (!ip || touches.empty()) return;
  if (auto cell = cellForRowAtIndexPath(*ip)) cell->setHighlighted(false, false);
  auto at = indexPathForRowAtPoint(touches.front()->locationInView(sharedView()));
  if (at == ip) userTappedRow(*ip);
}

void UITableView::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (touched_)
    if (auto cell = cellForRowAtIndexPath(*touched_)) cell->setHighlighted(false, false);
  touched_.reset();
}

// --- Swipe to delete ---

void UITableView::swiped(UIGestureRecognizer& g) {
  if (g.state() != UIGestureRecognizerStateEnded) return;
  auto ip = indexPathForRowAtPoint(g.locationInView(sharedView()));
  if (!ip) return;
  auto cell = cellForRowAtIndexPath(*ip);
  if (cell && cell->handleSwipe(swipe_->direction())) return;
  showDeleteConfirmationForRow(*ip);
}

void UITableView::showDeleteConfirmationForRow(NSIndexPath ip) {
  auto ds = dataSource();
  if (!ds || !validIndexPath(ip) || !ds->canEditRowAtIndexPath(*this, ip)) return;
  auto d = delegate();
  auto style = d ? d->editingStyleForRowAtIndexPath(*this, ip) : UITableViewCellEditingStyleDelete;
  if (style != UITableViewCellEditingStyleDelete) return;
  auto cell = cellForRowAtIndexPath(ip);
  if (!cell) return;
  hideDeleteConfirmation();
  if (d) d->willBeginEditingRowAtIndexPath(*this, ip);
  swiped_ = ip;
  std::weak_ptr<UIView> weak = sharedView();
  cell->showDeleteConfirmation(d ? d->titleForDeleteConfirmationButton(*this, ip) : "Delete", [weak, ip] {
    auto self = std::static_pointer_cast<UITableView>(weak.lock());
    if (!self || self->swiped_ != ip) return;
    self->swiped_.reset();
    if (auto ds = self->dataSource()) ds->commitEditingStyle(*self, UITableViewCellEditingStyleDelete, ip);
    if (auto d = self->delegate()) d->didEndEditingRowAtIndexPath(*self, ip);
  });
}

void UITableView::hideDeleteConfirmation() {
  if (!swiped_) return;
  auto ip = *swiped_;
  swiped_.reset();
  if (auto cell = cellForRowAtIndexPath(ip)) cell->hideDeleteConfirmation();
  if (auto d = delegate()) d->didEndEditingRowAtIndexPath(*this, ip);
}

// --- Row changes ---

void UITableView::applyRowChanges(const std::vector<NSIndexPath>& paths, int sign) {
  if (expectedCounts_.empty()) {
    needsReload_ = needsReload_ && sections_.empty();
    for (auto& sec : sections_) expectedCounts_.push_back(static_cast<long>(sec.rowTops.size()));
    if (expectedCounts_.empty()) expectedCounts_.push_back(-1);  // nothing to check against
  }
  auto sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  if (sign < 0) std::reverse(sorted.begin(), sorted.end());
  for (auto ip : sorted) {
    if (ip.section >= 0 && static_cast<size_t>(ip.section) < expectedCounts_.size())
      expectedCounts_[static_cast<size_t>(ip.section)] += sign;
    std::set<NSIndexPath> moved;
    for (auto s : selected_) {
      if (s.section == ip.section && s.row == ip.row && sign < 0) continue;
      if (s.section == ip.section && s.row >= ip.row) s.row += sign;
      moved.insert(s);
    }
    selected_ = std::move(moved);
  }
  if (updateDepth_ == 0) finishRowChanges();
}

void UITableView::endUpdates() {
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ == 0 && !expectedCounts_.empty()) finishRowChanges();
}

void UITableView::finishRowChanges() {
  hideDeleteConfirmation();
  auto expected = std::move(expectedCounts_);
  expectedCounts_.clear();
  auto cells = visible_;
  for (auto& [ip, cell] : cells) enqueueCell(ip, cell);
  needsReload_ = true;
  ensureData();
  bool consistent = expected.size() == sections_.size();
  for (size_t s = 0; consistent && s < sections_.size(); ++s)
    consistent = expected[s] == static_cast<long>(sections_[s].rowTops.size());
  if (!consistent && !(expected.size() == 1 && expected[0] == -1)) {
    im_log("UITableView: the row counts after an update do not match the rows inserted and deleted; reloading");
    selected_.clear();
  }
  CGPoint hi = maximumContentOffset();
  if (contentOffset().y > hi.y) setContentOffset({contentOffset().x, hi.y});
  setNeedsLayout();
  layoutIfNeeded();
}

void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
  applyRowChanges(paths, +1);
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
  applyRowChanges(paths, -1);
}

void UITableView::moveRowAtIndexPath(NSIndexPath from, NSIndexPath to) {
  if (!validIndexPath(from) || !validIndexPath(to)) return;
  hideDeleteConfirmation();
  bool carried = selected_.erase(from) > 0;
  std::set<NSIndexPath> moved;
  for (auto s : selected_) {
    if (s.section == from.section && s.row > from.row) --s.row;
    if (s.section == to.section && s.row >= to.row) ++s.row;
    moved.insert(s);
  }
  if (carried) moved.insert(to);
  selected_ = std::move(moved);
  auto cells = visible_;
  for (auto& [ip, cell] : cells) enqueueCell(ip, cell);
  needsReload_ = true;
  setNeedsLayout();
  layoutIfNeeded();
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
  for (auto ip : paths)
    if (auto cell = cellForRowAtIndexPath(ip)) enqueueCell(ip, cell);
  needsReload_ = true;
  setNeedsLayout();
  layoutIfNeeded();
}

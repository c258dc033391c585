#include "desktop/IMHistoryPanel.h"

#include <cstdio>

#include "canvas/SketchView.h"
#include "canvas/SketchViewDelegate.h"
#include "canvas/tra_manager.h"
#include "desktop/IMHistoryCell.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_utf8.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIToolbar.h"

namespace {

constexpr const char* kCellIdentifier = "cell";

// A description cut to its buffer may end inside a character: the
// incomplete tail is dropped.
std::string whole_characters(const char* text) {
  std::string s(text);
  for (int i = 0; i < 3 && !s.empty() && !ns_utf8_is_valid(s); ++i) s.pop_back();
  return ns_utf8_repaired(std::move(s));
}

}  // namespace

std::shared_ptr<IMHistoryPanel> IMHistoryPanel::make(CGRect frame) {
  auto panel = std::make_shared<IMHistoryPanel>(frame);
  panel->commonInit();
  panel->addSubview(panel->toolbar_);
  panel->addSubview(panel->tableView_);
  std::weak_ptr<IMHistoryPanel> weak = panel;
  NSNotificationCenter::defaultCenter()->addObserver(panel, IMAppHistoryChangedNotification, NSAny(),
                                                     [weak](const NSNotification& note) {
                                                       if (auto self = weak.lock()) self->update(&note);
                                                     });
  panel->tableView_->setDataSource(panel);
  panel->tableView_->setDelegate(panel);
  panel->updateSelectionAndScroll(true);
  panel->updateTitle();
  panel->scheduleRefresh();
  return panel;
}

IMHistoryPanel::IMHistoryPanel(CGRect frame) : IMDockPanel(frame) {
  if (auto bg = IMStyle::color("$body-bg")) setBackgroundColor(bg->colorWithAlphaComponent(0.75));
  const CGFloat width = frame.size.width;
  toolbar_ = UIToolbar::make(CGRectMake(0, 0, width, kToolbarHeight));
  IMStyle::styleToolbar(*toolbar_);
  titleButton_ = UIBarButtonItem::itemWithTitle("History", UIBarButtonItemStylePlain, nullptr);
  titleButton_->setEnabled(false);
  IMHistoryPanel* self = this;  // the items live in the panel's own toolbar
  auto closeButton = UIBarButtonItem::itemWithImage(UIImage::imageNamed("close20.png"), UIBarButtonItemStylePlain,
                                                    [self](UIBarButtonItem&) { self->close(); });
  auto space = [] { return UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr); };
  toolbar_->setItems({space(), titleButton_, space(), closeButton});
  tableView_ = UITableView::make(CGRectMake(0, kToolbarHeight, width, frame.size.height - kToolbarHeight));
  IMStyle::styleTableView(*tableView_);
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleSingleLine);
  tableView_->setSeparatorColor(UIColor::blackColor());
  tableView_->setSeparatorInset(UIEdgeInsets{0, 0, 0, 0});
  tableView_->registerCell(kCellIdentifier, [](const std::string& id) { return IMHistoryCell::make(id); });
}

IMHistoryPanel::~IMHistoryPanel() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

tra_manager* IMHistoryPanel::manager() const {
  auto canvas = sketchView();
  return canvas ? canvas->undoManager() : tra_manager_current();
}

size_t IMHistoryPanel::undoCount() const { return manager() ? tra_manager_get_undo_count(manager()) : 0; }
size_t IMHistoryPanel::redoCount() const { return manager() ? tra_manager_get_redo_count(manager()) : 0; }

void IMHistoryPanel::scheduleRefresh() {
  std::weak_ptr<IMHistoryPanel> weak = std::static_pointer_cast<IMHistoryPanel>(sharedView());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kRefreshSeconds * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak] {
                   if (auto self = weak.lock()) self->update(nullptr);
                 });
}

void IMHistoryPanel::update(const NSNotification* note) {
  if (!superview()) return;
  if (note) {
    if (note->object().objectPointer() == static_cast<const void*>(this)) return;
    tableView_->reloadData();
    updateSelectionAndScroll(true);
    updateTitle();
    return;
  }
  tableView_->reloadData();
  updateSelectionAndScroll(false);
  scheduleRefresh();
}

void IMHistoryPanel::updateTitle() {
  const uint64_t bytes = manager() ? tra_manager_get_bytes(manager()) : 0;
  titleButton_->setTitle("History (" +
                         NSByteCountFormatter::stringFromByteCount(int64_t(bytes), NSByteCountFormatterCountStyleMemory) +
                         ")");
  toolbar_->setItems(toolbar_->items());
}

void IMHistoryPanel::updateSelectionAndScroll(bool scroll) {
  const size_t undos = undoCount();
  if (undos + redoCount() == 0) return;
  tableView_->selectRowAtIndexPath(NSIndexPath::indexPathForRow(long(undos), 0), true,
                                   scroll ? UITableViewScrollPositionMiddle : UITableViewScrollPositionNone);
}

long IMHistoryPanel::numberOfRowsInSection(UITableView&, long) { return long(undoCount() + redoCount() + 1); }

std::shared_ptr<UITableViewCell> IMHistoryPanel::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = std::static_pointer_cast<IMHistoryCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier, ip));
  const size_t undos = undoCount(), redos = redoCount(), row = size_t(ip.row);
  if (row == 0 || row > undos + redos) {
    cell->infoLabel()->setText(row == 0 ? "Start" : "");
    cell->dateLabel()->setText("");
    return cell;
  }
  char text[kDescriptionBytes] = {};
  int64_t time = 0;
  if (row <= undos)
    tra_manager_get_undo_info(manager(), row - 1, sizeof text, text, nullptr, &time);
  else
    tra_manager_get_redo_info(manager(), undos + redos - row, sizeof text, text, nullptr, &time);
  cell->infoLabel()->setText(whole_characters(text));
  cell->dateLabel()->setText(
      NSRelativeDateTimeFormatter::localizedStringFromTimeInterval(double(time) - NSDate::timeIntervalSince1970()));
  cell->setNeedsLayout();
  return cell;
}

void IMHistoryPanel::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  const long undos = long(undoCount()), row = ip.row;
  if (row == undos) return;
  if (auto canvas = sketchView()) canvas->setAutoSaveEnabled(false);
  if (row > undos)
    redoRepeat(row - undos);
  else
    undoRepeat(undos - row);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHistoryChangedNotification);
}

void IMHistoryPanel::undoRepeat(long n) {
  if (n > 0) step(false, n, ++jump_);
}

void IMHistoryPanel::redoRepeat(long n) {
  if (n > 0) step(true, n, ++jump_);
}

// One step of jump `jump`; a step of a jump overtaken by a newer one does
// nothing, so the newer jump alone decides where the history ends and when
// autosave comes back.
void IMHistoryPanel::step(bool redo, long n, uint64_t jump) {
  if (jump != jump_) return;
  auto canvas = sketchView();
  const bool stepped = manager() && (redo ? tra_manager_redo(manager()) : tra_manager_undo(manager()));
  if (canvas) canvas->flushQueue();
  if (stepped && n - 1 > 0) {
    std::weak_ptr<IMHistoryPanel> weak = std::static_pointer_cast<IMHistoryPanel>(sharedView());
    dispatch_async(dispatch_get_main_queue(), [weak, redo, n, jump] {
      if (auto self = weak.lock()) self->step(redo, n - 1, jump);
    });
    return;
  }
  if (canvas) {
    canvas->markNoChangesSinceAutosave();
    canvas->setAutoSaveEnabled(true);
  }
  // The screen's undo and redo buttons (and this list) follow the state
  // the jump ended at.
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHistoryChangedNotification);
}

void IMHistoryPanel::close() { removeFromSuperview(); }

#pragma once
// The floating list of the canvas's undo history: "Start", then every
// action that can be undone (oldest first), then every action that can be
// redone (next first), each with how long ago it was recorded; the current
// state's row is selected and the title shows the bytes the history holds.
// Choosing a row undoes or redoes the steps between, one per main-queue
// turn after the canvas's save queue drained, with autosave off until the
// last step. A newer choice cancels the steps still pending of an earlier
// one (each jump has a number; a step of an older jump does nothing) and
// steps from the state reached, so the jump ends at the newest choice.
//
//   auto panel = IMHistoryPanel::make(CGRectMake(0, 44, 260, 380));
//   panel->setSketchView(canvas);
//   view->addSubview(panel);      // refreshes every second while shown
#include <cstdint>
#include <memory>

#include "panels/IMDockPanel.h"
#include "platform/uikit/UITableView.h"

class NSNotification;
class SketchView;
class UIBarButtonItem;
class UIToolbar;
struct tra_manager;

class IMHistoryPanel : public IMDockPanel, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr double kRefreshSeconds = 1;
  static constexpr CGFloat kToolbarHeight = 44;
  static constexpr size_t kDescriptionBytes = 128;  // 127 and the terminator

  static std::shared_ptr<IMHistoryPanel> make(CGRect frame);
  explicit IMHistoryPanel(CGRect frame);
  ~IMHistoryPanel() override;
  std::string className() const override { return "IMHistoryPanel"; }

  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  void setSketchView(const std::shared_ptr<SketchView>& view) { sketchView_ = view; }
  const std::shared_ptr<UIToolbar>& toolbar() const { return toolbar_; }
  const std::shared_ptr<UIBarButtonItem>& titleButton() const { return titleButton_; }
  const std::shared_ptr<UITableView>& tableView() const { return tableView_; }

  // Only while in a superview: a notification not sent by this panel
  // reloads, selects and scrolls; null (the timer) reloads, selects
  // without scrolling and comes again in a second.
  void update(const NSNotification* note);
  // "History (<bytes in memory units>)".
  void updateTitle();
  // Selects the current state's row (none with an empty history).
  void updateSelectionAndScroll(bool scroll);

  long numberOfSectionsInTableView(UITableView&) override { return 1; }
  long numberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

  // n steps of a new jump (nothing for n ≤ 0).
  void undoRepeat(long n);
  void redoRepeat(long n);
  // Removes the panel from its superview.
  void close();

 private:
  tra_manager* manager() const;
  size_t undoCount() const;
  size_t redoCount() const;
  void step(bool redo, long n, uint64_t jump);
  void scheduleRefresh();

  std::weak_ptr<SketchView> sketchView_;
  std::shared_ptr<UIToolbar> toolbar_;
  std::shared_ptr<UIBarButtonItem> titleButton_;
  std::shared_ptr<UITableView> tableView_;
  uint64_t jump_ = 0;  // the newest jump's number
};

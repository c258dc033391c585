// The JaJa rows read the connection each time they are built; the timer
// only asks the table to rebuild the pressure row.
#include "app/JajaViewController.h"

#include <cstdio>

#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UILabel.h"

JajaViewController::~JajaViewController() { stopTimer(); }

void JajaViewController::stopTimer() {
  if (updateTimer_) updateTimer_->invalidate();
  updateTimer_.reset();
}

void JajaViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  std::weak_ptr<UIResponder> weak = sharedResponder();
  updateTimer_ = NSTimer::scheduledTimerWithTimeInterval(kReloadInterval, true, [weak](NSTimer&) {
    auto self = std::static_pointer_cast<JajaViewController>(weak.lock());
    if (!self) return;
    self->tableView()->reloadRowsAtIndexPaths({NSIndexPath::indexPathForRow(1, 0)}, UITableViewRowAnimationNone);
  });
}

void JajaViewController::viewWillDisappear(bool animated) {
  UITableViewController::viewWillDisappear(animated);
  jaja_.reset();
}

void JajaViewController::viewDidUnload() {
  jaja_.reset();
  stopTimer();
}

std::shared_ptr<UITableViewCell> JajaViewController::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = table.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = UITableViewCell::make(UITableViewCellStyleDefault, "Cell");
  if (ip.row == 0) {
    bool heard = jaja_ && jaja_->isStarted() && jaja_->signalAvailable();
    cell->textLabel()->setText(heard ? "JaJa stylus enabled!" : "JaJa stylus is not connected");
  } else {
    char text[48];
    double value = jaja_ ? jaja_->signalValue() : 0.0;
    std::snprintf(text, sizeof text, "Current pressure: %0.0f%%", 100 * value);
    cell->textLabel()->setText(text);
  }
  return cell;
}

void JajaViewController::didSelectRowAtIndexPath(UITableView&, NSIndexPath) {
  if (!jaja_) return;
  auto jaja = jaja_;  // the block may close the table
  jaja->stop();
  if (block_) block_();
  jaja->start();
}

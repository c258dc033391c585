#pragma once
// The JaJa stylus table: whether the connection hears a stylus, and its
// current pressure, reloaded every half second. Selecting a row stops the
// connection, runs `block`, and starts it again. Whoever opens the table
// hands it the connection; no screen opens it.
//
//   auto table = JajaViewController::make();
//   table->setJaja(IMStylus::shared()->jaja());
//   table->setBlock([] { /* recalibrate */ });
#include <functional>
#include <memory>

#include "platform/stylus/JajaKit.h"
#include "platform/uikit/UITableViewController.h"

class NSTimer;

class JajaViewController : public UITableViewController {
 public:
  static constexpr double kReloadInterval = 0.5;

  static std::shared_ptr<JajaViewController> make() { return std::make_shared<JajaViewController>(); }
  ~JajaViewController() override;
  std::string className() const override { return "JajaViewController"; }

  const std::shared_ptr<JajaKit>& jaja() const { return jaja_; }
  void setJaja(std::shared_ptr<JajaKit> jaja) { jaja_ = std::move(jaja); }
  const std::function<void()>& block() const { return block_; }
  void setBlock(std::function<void()> block) { block_ = std::move(block); }
  const std::shared_ptr<NSTimer>& updateTimer() const { return updateTimer_; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload();

  UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
    return UIInterfaceOrientationMaskPortrait;
  }
  long numberOfRowsInSection(UITableView&, long) override { return 2; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath ip) override;

 private:
  void stopTimer();

  std::function<void()> block_;
  std::shared_ptr<NSTimer> updateTimer_;
  std::shared_ptr<JajaKit> jaja_;
};

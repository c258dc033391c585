// The three stylus settings tables against the adapter's simulated kits:
// the Jot switches and their defaults, the support row's browser, the JaJa
// connection's rows and restart around the block, the Wacom device name.
#include <gtest/gtest.h>

#include <cmath>

#include "app/JajaViewController.h"
#include "app/JotPenViewController.h"
#include "app/WacomViewController.h"
#include "community/IMWebViewController.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISwitch.h"
#include "tests/app/stylus_fixture.h"

namespace {

std::shared_ptr<UISwitch> switchOf(const std::shared_ptr<UITableViewCell>& cell) {
  for (const auto& sub : cell->contentView()->subviews())
    if (auto control = std::dynamic_pointer_cast<UISwitch>(sub)) return control;
  return nullptr;
}

std::string rowText(UITableViewController& table, long row) {
  return table.cellForRowAtIndexPath(*table.tableView(), {0, row})->textLabel()->text();
}

}  // namespace

using StylusTablesTest = StylusAdapterTest;

TEST_F(StylusTablesTest, JotSwitchesShowAndStoreTheirDefaults) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->removeObjectForKey("jot_pressure");
  defaults->setBool(false, "jot_precision");
  auto jot = JotPenViewController::make();
  auto table = jot->tableView();
  ASSERT_EQ(jot->numberOfRowsInSection(*table, 0), 3);
  auto precision = jot->cellForRowAtIndexPath(*table, {0, 0});
  auto pressure = jot->cellForRowAtIndexPath(*table, {0, 1});
  auto support = jot->cellForRowAtIndexPath(*table, {0, 2});
  EXPECT_EQ(precision->textLabel()->text(), "Precision");
  EXPECT_EQ(support->textLabel()->text(), "Jot Ready Support");
  EXPECT_FALSE(switchOf(support));
  ASSERT_TRUE(switchOf(precision) && switchOf(pressure));
  EXPECT_FALSE(switchOf(precision)->isOn());
  EXPECT_TRUE(switchOf(pressure)->isOn());  // missing counts as on
  auto control = switchOf(pressure);
  CGRect content = pressure->contentView()->bounds();
  EXPECT_EQ(CGRectGetMaxX(control->frame()), content.size.width - 10);
  EXPECT_EQ(CGRectGetMidY(control->frame()), CGRectGetMidY(content));
  control->setOn(false);
  control->sendActionsForControlEvents(UIControlEventValueChanged);
  ASSERT_FALSE(defaults->objectForKey("jot_pressure").isNilOrNull());
  EXPECT_FALSE(defaults->boolForKey("jot_pressure"));
  // A reused cell carries one switch, showing its own row's value.
  auto again = jot->cellForRowAtIndexPath(*table, {0, 1});
  EXPECT_FALSE(switchOf(again)->isOn());
  EXPECT_FALSE(switchOf(jot->cellForRowAtIndexPath(*table, {0, 2})));
}

TEST_F(StylusTablesTest, TheSupportRowOpensTheBrowserAtTheConfiguredPage) {
  const std::string saved = JotPenViewController::supportPage();
  JotPenViewController::setSupportPage("/support/jot");
  auto jot = JotPenViewController::make();
  window_->setRootViewController(jot);
  jot->didSelectRowAtIndexPath(*jot->tableView(), {0, 0});
  EXPECT_FALSE(jot->presentedViewController());
  jot->didSelectRowAtIndexPath(*jot->tableView(), {0, 2});
  auto web = std::dynamic_pointer_cast<IMWebViewController>(jot->presentedViewController());
  ASSERT_TRUE(web);
  EXPECT_NE(web->startPage().find("/support/jot"), std::string::npos) << web->startPage();
  EXPECT_EQ(web->modalTransitionStyle(), UIModalTransitionStyleCrossDissolve);
  jot->dismissViewControllerAnimated(false);
  im_run_loop_run_for(0.5);
  window_->setRootViewController(nullptr);
  JotPenViewController::setSupportPage(saved);
}

// The Jot and JaJa tables keep the interface upright when the device
// turns; a screen without a mask of its own turns with it.
TEST_F(StylusTablesTest, TheJotAndJajaTablesStayUpright) {
  auto app = UIApplication::sharedApplication();
  auto device = UIDevice::currentDevice();
  const struct {
    const char* what;
    std::shared_ptr<UIViewController> screen;
    bool turns;
  } kScreens[] = {
      {"Jot", JotPenViewController::make(), false},
      {"JaJa", JajaViewController::make(), false},
      {"plain", UIViewController::make(), true},
  };
  for (const auto& s : kScreens) {
    SCOPED_TRACE(s.what);
    window_->setRootViewController(s.screen);
    device->setOrientation(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(app->statusBarOrientation(),
              s.turns ? UIInterfaceOrientationLandscapeRight : UIInterfaceOrientationPortrait);
    device->setOrientation(UIDeviceOrientationPortrait);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);
  }
  window_->setRootViewController(nullptr);
}

TEST_F(StylusTablesTest, TheJajaTableFollowsTheConnectionAndRestartsItAroundTheBlock) {
  choose("jaja");
  auto jaja = stylus_->jaja();
  ASSERT_TRUE(jaja && jaja->isStarted());
  auto table = JajaViewController::make();
  table->setJaja(jaja);
  window_->setRootViewController(table);
  table->view();
  ASSERT_TRUE(table->updateTimer() && table->updateTimer()->isValid());
  EXPECT_EQ(rowText(*table, 0), "JaJa stylus is not connected");
  EXPECT_EQ(rowText(*table, 1), "Current pressure: 0%");

  auto pen = simulated(StylusFamily::Jaja, "JaJa");
  pen->switchOn();
  ASSERT_TRUE(waitFor([&] { return jaja->signalAvailable(); }));
  pen->setPressure(0.456f);
  ASSERT_TRUE(waitFor([&] { return std::fabs(jaja->signalValue() - 0.456f) < 1e-6; }));
  EXPECT_EQ(rowText(*table, 0), "JaJa stylus enabled!");
  auto shown = [&] { return table->tableView()->cellForRowAtIndexPath({0, 1}); };
  ASSERT_TRUE(shown());
  EXPECT_EQ(shown()->textLabel()->text(), "Current pressure: 0%");  // until the timer reloads it
  im_run_loop_run_for(JajaViewController::kReloadInterval + 0.01);
  EXPECT_EQ(shown()->textLabel()->text(), "Current pressure: 46%");

  bool stoppedDuringBlock = false;
  int calls = 0;
  table->setBlock([&] {
    ++calls;
    stoppedDuringBlock = !jaja->isStarted();
  });
  table->didSelectRowAtIndexPath(*table->tableView(), {0, 0});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(stoppedDuringBlock);
  EXPECT_TRUE(jaja->isStarted());

  auto timer = table->updateTimer();
  table->viewWillDisappear(false);
  EXPECT_FALSE(table->jaja());
  table->didSelectRowAtIndexPath(*table->tableView(), {0, 0});  // nothing to restart
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rowText(*table, 0), "JaJa stylus is not connected");
  table->viewDidUnload();
  EXPECT_FALSE(timer->isValid());
  window_->setRootViewController(nullptr);
}

TEST_F(StylusTablesTest, TheWacomTableNamesTheSelectedDevice) {
  auto table = WacomViewController::make();
  table->view();
  auto view = table->tableView();
  EXPECT_EQ(table->titleForHeaderInSection(*view, 0), "Connected stylus");
  EXPECT_EQ(rowText(*table, 0), "None connected.");
  choose("wacom");
  auto pen = simulated(StylusFamily::Wacom, "Bamboo Fineline");
  pen->switchOn();
  ASSERT_TRUE(waitFor([&] { return stylus_->state() == IMStylusStateWacom; }));
  EXPECT_EQ(rowText(*table, 0), "Bamboo Fineline");
}

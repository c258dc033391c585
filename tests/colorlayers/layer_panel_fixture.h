#pragma once
// The layers panel over a real canvas (600 × 300, layers drawn as in the
// undo tests, cut down to the count a test asks for) in a navigation
// controller in a window, with the real layouts and a themed look.
#include <memory>
#include <string>
#include <vector>

#include "colorlayers/IMLayerController.h"
#include "community/IMNetwork.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_undo_fixture.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"

class LayerPanelTest : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    NSBundle::setMainBundlePath((inkmoor_test::sourceDir() / "resources").string());
    IMNetwork::clearMemory();
    IMNetwork::installResourceLookup();  // the layouts from the bundle, as at launch
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    UIView::setAnimationsCompleteImmediately(true);
    IMStyle::setColor(color_from_rgb_hex(0x202020), kIMStyleBodyBg);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleTextColor);
    IMStyle::setColor(color_from_rgb_hex(0xa0a0a0), kIMStyleBtnDefaultColor);
    IMStyle::setColor(color_from_rgb_hex(0x3a3a3a), kIMStyleBtnDefaultBg);
    IMStyle::setColor(color_from_rgb_hex(0x2f5f8f), kIMStyleSelection);
    IMStyle::setColor(color_from_rgb_hex(0x4a90d0), kIMStyleAccent);
    IMStyle::setColor(color_from_rgb_hex(0x4a90d0), kIMStyleSliderMin);
    IMStyle::setColor(color_from_rgb_hex(0x505050), kIMStyleSliderMax);
    IMStyle::setColor(color_from_rgb_hex(0xf0f0f0), kIMStyleSliderThumb);
    window_ = UIWindow::make();
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    for (auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t);
    im_run_loop_drain();
    window_->setRootViewController(nullptr);
    nav_.reset();
    panel_.reset();
    window_.reset();
    UIView::setAnimationsCompleteImmediately(false);
    UIApplication::setSharedApplication(nullptr);
    IMPanelHost::resourceJson() = nullptr;
    IMNetwork::clearMemory();
    NSBundle::setMainBundlePath("");
    UndoTest::TearDown();
  }

  // The drawn canvas cut down to `count` layers (top ones deleted), an
  // empty history, layer `active` active.
  void makeLayers(uint32_t count, uint32_t active) {
    drawLayers();
    while (canvas_->layerCount() > count) canvas_->deleteLayer(canvas_->layerCount() - 1);
    tra_manager_reset(history());
    canvas_->updateUndos();
    canvas_->setActiveLayer(active);
  }
  // The panel shown as the drawing screen shows it (340 × 480).
  void open(CGSize size = CGSizeMake(340, 480)) {
    panel_ = IMLayerController::make();
    panel_->setSketch(canvas_);
    panel_->setPreferredContentSize(size);
    nav_ = UINavigationController::make(panel_);
    window_->setFrame(CGRectMake(0, 0, size.width, size.height));
    window_->setRootViewController(nav_);
    nav_->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
    nav_->view()->layoutIfNeeded();
    panel_->viewWillAppear(false);
    panel_->view()->layoutIfNeeded();
  }
  // Posts of a notification, kept while the test runs.
  std::vector<NSAny>& watch(const std::string& name) {
    auto list = std::make_shared<std::vector<NSAny>>();
    posts_.push_back(list);
    tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        name, NSAny(), [list](const NSNotification& n) { list->push_back(n.object()); }));
    return *list;
  }
  std::shared_ptr<IMLayerCell> cellAt(long row) const {
    return std::dynamic_pointer_cast<IMLayerCell>(panel_->tableView()->cellForRowAtIndexPath({0, row}));
  }
  size_t undoCount() const { return tra_manager_get_undo_count(history()); }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UINavigationController> nav_;
  std::shared_ptr<IMLayerController> panel_;
  std::vector<NSNotificationObserverToken> tokens_;
  std::vector<std::shared_ptr<std::vector<NSAny>>> posts_;
};

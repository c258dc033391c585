#pragma once
// A fresh home for the application's launch: its own container, user
// defaults, library and application object, a small tablet, and the
// delegate the launch runs through; launch() raises it and waits for the
// first screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppDelegate.h"
#include "app/IMAnalytics.h"
#include "app/IMWelcomeViewController.h"
#include "app/SkTabController.h"
#include "canvas/SketchView.h"
#include "community/IMNetwork.h"
#include "community/IMWebViewController.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "documents/Util.h"
#include "panels/IMLoadingViewController.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/metal_execution.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/RatingPrompt.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "util/device.h"

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    // Each set-up its own home, so that nothing one case stored stays.
    const std::filesystem::path home = home_.path() / std::to_string(++homes_);
    std::filesystem::create_directories(home);
    ns_container_set_path(home.string());
    NSUserDefaults::resetStandardUserDefaults();
    SketchSaveSlots::resetSharedSlots();
    SketchSaveSlots::connectCanvas();
    IMNetwork::forgetResources();
    ImDeviceProfile profile = im_device_pad_mini();
    profile.screenWidth = 400;
    profile.screenHeight = 300;
    im_device_set_profile(profile);
    device_reset();
    MTLSetSynchronousExecution(true);
    RatingPrompt::reset();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    delegate_ = AppDelegate::make();
    UIApplication::sharedApplication()->setDelegate(delegate_);
  }
  void TearDown() override {
    if (auto root = delegate_->viewController())
      while (root->presentedViewController()) root->dismissViewControllerAnimated(false);
    if (delegate_->drawingScreen()) delegate_->drawingScreen()->unloadSketchView();
    delegate_->releaseWindow();
    UIApplication::sharedApplication()->setDelegate(nullptr);
    delegate_.reset();
    im_run_loop_drain();
    im_dispatch_wait_idle(30);
    im_run_loop_drain();
    IMDesktopScreenHost::shared() = IMDesktopScreenHost();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    RatingPrompt::reset();
    SketchSaveSlots::resetSharedSlots();
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
    im_device_reset_profile();
    device_reset();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
  }
  // Raises the launch and runs the main queue until the first screen.
  void launch(const NSAny& options = {}) {
    UIApplication::sharedApplication()->raiseLaunch(options);
    ASSERT_TRUE(im_run_loop_run_until([this] { return delegate_->launchFinished(); }, 120));
  }
  // An autosave belonging to a new slot of the library; `active` makes that
  // slot the library's active one.
  std::string autosaveOfANewSlot(bool active) {
    auto slots = SketchSaveSlots::sharedSlots();
    auto slot = slots->newSlot();
    slots->saveChanges();
    {
      auto canvas = SketchView::create(CGRectMake(0, 0, 400, 300));
      canvas->newSketch(CGSizeMake(400, 300));
      canvas->setUuid(slot->uuid());
      EXPECT_TRUE(canvas->autoSave());
      canvas->flushQueue();
      canvas->unload();
    }
    im_run_loop_drain();
    slots->setActiveSlotId(active ? NSAny(slot->uuid()) : NSAny("another"));
    return slot->uuid();
  }
  bool onlyRoot(const char* which) const {
    const int set = (delegate_->drawingScreen() != nullptr) + (delegate_->skController() != nullptr) +
                    (delegate_->communityController() != nullptr);
    if (set != 1) return false;
    const std::string w = which;
    if (w == "drawing") return delegate_->viewController() == delegate_->drawingScreen();
    if (w == "tabs") return delegate_->viewController() == delegate_->skController();
    return delegate_->communityController() != nullptr;
  }

  inkmoor_test::TempDir home_;
  int homes_ = 0;
  std::shared_ptr<AppDelegate> delegate_;
};


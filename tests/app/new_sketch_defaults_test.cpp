// What the launch registers for the new-canvas dialog: a first dialog opens
// on the "Digital" presets, and a first resize on Bicubic with the
// proportions kept.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "gallery/NewSketchViewController2.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UISegmentedControl.h"
#include "tests/support/test_support.h"

namespace {

TEST(NewSketchDefaults, AFirstDialogOpensOnDigitalAndAFirstResizeOnBicubicConstrained) {
  im_set_main_thread();
  inkmoor_test::TempDir home;
  ns_container_set_path(home.path().string());
  NSUserDefaults::resetStandardUserDefaults();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  AppDelegate::registerDefaults();

  auto dialog = NewSketchViewController2::make();
  dialog->view();
  ASSERT_TRUE(dialog->presetSegment());
  EXPECT_EQ(dialog->presetSegment()->selectedSegmentIndex(), 1);
  auto resize = NewSketchViewController2::makeForResizeFrom(CGSizeMake(800, 600), 1, CGSizeMake(0, 0));
  resize->view();
  EXPECT_EQ(resize->resizeFilter(), 3);
  EXPECT_TRUE(resize->resizeConstrain());

  UIApplication::setSharedApplication(nullptr);
  NSUserDefaults::resetStandardUserDefaults();
  ns_container_set_path("");
}

}  // namespace

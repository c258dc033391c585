#include "util/screen.h"

#include <gtest/gtest.h>

#include "platform/foundation/im_device.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

namespace {

TEST(Screen, SizesFollowTheMainScreenAndTheKeyWindow) {
  auto phone = im_device_phone();
  im_device_set_profile(phone);
  EXPECT_EQ(screen_size().width, phone.screenWidth);
  EXPECT_EQ(screen_size().height, phone.screenHeight);
  EXPECT_EQ(screen_size().height, 896);
  im_device_set_profile(im_device_pad_pro());
  EXPECT_EQ(screen_size().width, 1024);

  auto app = std::make_shared<UIApplication>();
  UIApplication::setSharedApplication(app);
  EXPECT_EQ(key_window_size().width, 0);
  auto window = UIWindow::make(CGRect{{0, 0}, {300, 200}});
  window->makeKeyAndVisible();
  EXPECT_EQ(key_window_size().width, 300);
  EXPECT_EQ(key_window_size().height, 200);
  UIApplication::setSharedApplication(nullptr);
}

TEST(Screen, LandscapeFromTheStatusBarOrientation) {
  auto app = std::make_shared<UIApplication>();
  UIApplication::setSharedApplication(app);
  struct Case {
    UIInterfaceOrientation o;
    bool landscape;
  } cases[] = {{UIInterfaceOrientationPortrait, false},
               {UIInterfaceOrientationPortraitUpsideDown, false},
               {UIInterfaceOrientationLandscapeLeft, true},
               {UIInterfaceOrientationLandscapeRight, true},
               {UIInterfaceOrientationUnknown, false}};
  for (const Case& c : cases) {
    app->setStatusBarOrientation(c.o);
    EXPECT_EQ(is_landscape(), c.landscape) << c.o;
  }
  EXPECT_TRUE(show_status_bar());
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace

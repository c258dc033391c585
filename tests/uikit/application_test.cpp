// The application, windows, screens, device profiles and key commands.
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKeyCommand.h"
#include "tests/uikit/uikit_fixture.h"

namespace {
TEST_F(UIKitTest, KeyAndVisibleWindowsAndTheResponderChain) {
  auto app = UIApplication::sharedApplication();
  EXPECT_EQ(app->keyWindow(), window_);
  auto second = UIWindow::make();
  second->makeKeyAndVisible();
  EXPECT_EQ(app->keyWindow(), second);
  EXPECT_FALSE(window_->isKeyWindow());
  EXPECT_EQ(app->windows().size(), 2u);
  auto shownOnly = UIWindow::make();
  EXPECT_EQ(app->windows().size(), 2u);  // hidden until shown
  shownOnly->setHidden(false);
  EXPECT_EQ(app->windows().size(), 3u);
  EXPECT_EQ(app->keyWindow(), second);
  auto v = UIView::make();
  window_->addSubview(v);
  EXPECT_EQ(v->nextResponder(), window_);
  EXPECT_EQ(window_->nextResponder(), app);
  EXPECT_EQ(v->window(), window_);
}

TEST_F(UIKitTest, OpenedUrlsAndBackgroundTasksAreRecorded) {
  auto app = UIApplication::sharedApplication();
  bool opened = false;
  app->openURL(UIApplicationOpenSettingsURLString, {}, [&](bool ok) { opened = ok; });
  im_run_loop_drain();
  EXPECT_TRUE(opened);
  EXPECT_EQ(app->openedURLs(), std::vector<std::string>{UIApplicationOpenSettingsURLString});
  int expired = 0;
  auto a = app->beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
  auto b = app->beginBackgroundTaskWithName("save", [&] { ++expired; });
  EXPECT_NE(a, UIBackgroundTaskInvalid);
  EXPECT_NE(a, b);
  app->endBackgroundTask(a);
  app->expireBackgroundTasks();
  EXPECT_EQ(expired, 1);
  EXPECT_EQ(app->backgroundTaskCount(), 0u);  // the task its handler left open is ended for it
}

class Commands : public UIView {
 public:
  using UIView::UIView;
  bool canBecomeFirstResponder() const override { return true; }
  std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const override {
    return {UIKeyCommand::keyCommandWithInput("z", UIKeyModifierCommand, [this](UIKeyCommand&) { ++undo; })};
  }
  mutable int undo = 0;
};

TEST_F(UIKitTest, KeyCommandsAreFoundUpTheChainFromTheFirstResponder) {
  auto parent = std::make_shared<Commands>(CGRectZero);
  auto child = std::make_shared<Commands>(CGRectZero);
  window_->addSubview(parent);
  parent->addSubview(child);
  auto app = UIApplication::sharedApplication();
  EXPECT_FALSE(app->handleKeyInput("z", UIKeyModifierCommand));  // nobody answers from the window up
  ASSERT_TRUE(child->becomeFirstResponder());
  EXPECT_TRUE(app->handleKeyInput("z", UIKeyModifierCommand));
  EXPECT_FALSE(app->handleKeyInput("z", 0));
  EXPECT_EQ(child->undo, 1);
  EXPECT_EQ(parent->undo, 0);
}

class CommandsController : public UIViewController {
 public:
  std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const override {
    return {UIKeyCommand::keyCommandWithInput("z", UIKeyModifierCommand, [this](UIKeyCommand&) { ++undo; })};
  }
  mutable int undo = 0;
};

TEST_F(UIKitTest, WithoutAFirstResponderTheKeyWindowsRootControllerAnswers) {
  auto screen = std::make_shared<CommandsController>();
  window_->setRootViewController(screen);
  window_->makeKeyAndVisible();
  auto app = UIApplication::sharedApplication();
  ASSERT_FALSE(UIResponder::firstResponder());
  EXPECT_TRUE(app->handleKeyInput("z", UIKeyModifierCommand));
  EXPECT_EQ(screen->undo, 1);
  window_->setRootViewController(nullptr);
}

TEST_F(UIKitTest, ScreensFollowTheDeviceProfileAndExternalDisplaysComeAndGo) {
  auto phone = im_device_phone();
  phone.screenWidth = 375;
  phone.screenHeight = 812;
  phone.screenScale = 3;
  im_device_set_profile(phone);
  auto main = UIScreen::mainScreen();
  EXPECT_DOUBLE_EQ(main->scale(), 3);
  EXPECT_DOUBLE_EQ(main->bounds().size.width, 375);
  EXPECT_DOUBLE_EQ(main->currentMode()->size().width, 1125);
  EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPhone);
  EXPECT_EQ(im_device_profile().idiom, ImDeviceIdiom::Phone);  // the process sees the same device
  im_device_set_profile(im_device_pad_mini());
  EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
  EXPECT_DOUBLE_EQ(UIDevice::currentDevice()->systemVersionValue(), 12.4);

  std::vector<std::string> heard;
  std::vector<std::string> centre;
  auto centreToken = NSNotificationCenter::defaultCenter()->addObserverForName("", NSAny(), [&](const NSNotification& n) {
    if (n.name().rfind("UIScreen", 0) == 0 && n.object().objectAs<UIScreen>()) centre.push_back(n.name());
  });
  int token = UIScreen::addObserver([&](const std::string& name, const std::shared_ptr<UIScreen>&) { heard.push_back(name); });
  auto tv = std::make_shared<UIScreen>(CGSizeMake(1920, 1080), 1);
  auto small = std::make_shared<UIScreenMode>(CGSizeMake(1280, 720));
  tv->addMode(small);
  UIScreen::connectScreen(tv);
  EXPECT_EQ(UIScreen::screens().size(), 2u);
  tv->setCurrentMode(small);
  EXPECT_DOUBLE_EQ(tv->bounds().size.width, 1280);
  UIScreen::disconnectScreen(tv);
  EXPECT_EQ(UIScreen::screens().size(), 1u);
  UIScreen::removeObserver(token);
  EXPECT_EQ(centre, heard);
  NSNotificationCenter::defaultCenter()->removeObserver(centreToken);
  EXPECT_EQ(heard, (std::vector<std::string>{UIScreenDidConnectNotification, UIScreenModeDidChangeNotification,
                                             UIScreenDidDisconnectNotification}));
  im_device_reset_profile();
}
TEST_F(UIKitTest, TheToolkitFollowsTheProcessDeviceProfile) {
  auto padScreen = UIScreen::mainScreen();
  const CGPoint at = CGPointMake(10, 10);
  const double padForce = im_device_profile().maximumTouchForce;
  EXPECT_EQ(UITouchInjector::sampleAt(at, 0).maximumForce, padForce);
  im_device_set_profile(im_device_phone());  // no reset of the toolkit: it follows the profile
  EXPECT_NE(im_device_phone().maximumTouchForce, padForce);
  EXPECT_EQ(UITouchInjector::sampleAt(at, 0).maximumForce, im_device_phone().maximumTouchForce);
  EXPECT_NE(UIScreen::mainScreen(), padScreen);
  EXPECT_EQ(UIScreen::mainScreen(), UIScreen::mainScreen());  // rebuilt once per change
  EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPhone);
  EXPECT_EQ(UIDevice::currentDevice()->model(), "iPhone");
  EXPECT_DOUBLE_EQ(UIScreen::mainScreen()->bounds().size.height, 896);
  EXPECT_DOUBLE_EQ(UIScreen::mainScreen()->safeAreaInsets().top, 44);
  im_device_reset_profile();
  EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
  EXPECT_EQ(UITouchInjector::sampleAt(at, 0).maximumForce, padForce);
}
}  // namespace

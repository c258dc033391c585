// The theme derived from the user's two colours, and what it sets up.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/IMSettingsController.h"
#include "app/IMWelcomeViewController.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "platform/uikit/UIWindow.h"
#include "util/UIColorAdditions.h"

namespace {

class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 400, 300));
    window_->makeKeyAndVisible();
    AppDelegate::shared()->setWindow(window_);
  }
  void TearDown() override {
    AppDelegate::shared()->setWindow(nullptr);
    UIApplication::setSharedApplication(nullptr);
  }
  void derive(const char* primary, const char* background) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSAny(primary), "theme-primary");
    defaults->setObject(NSAny(background), "theme-background");
    IMSettingsController::updateDerivedThemeColors();
  }
  static std::string css(const char* key) { return cssStringFromColor(*IMStyle::color(key)); }
  std::shared_ptr<UIWindow> window_;
};

TEST_F(ThemeTest, UnsetKeysReadRedAndDerivationFillsTheTable) {
  EXPECT_EQ(css("$never-set"), "#FF0000");
  int notes = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppThemeChangedNotification, NSAny(), [&](const NSNotification&) { ++notes; });
  derive("#c30c2b", "#161616");
  struct Case {
    const char* key;
    const char* value;
  } dark[] = {{"$accent", "#C30C2B"},      {"$selection", "#C30C2B"},        {"$text-color", "#E0E0E0"},
              {"$navbar-tint", "#E0E0E0"}, {"$btn-default-bg", "#3A3A3A"},   {"$accent-bg", "#3A3A3A"},
              {"$body-bg", "#161616"},     {"$btn-accent-color", "#FFFFFF"}, {"$brand-warning", "#F0B00E"},
              {"$brand-danger", "#EA0010"}, {"$accent-dark", "#F40F36"}};
  for (auto& c : dark) EXPECT_EQ(css(c.key), c.value) << c.key;
  EXPECT_EQ(css("$badge-bg"), "#FF0000");  // not derived
  EXPECT_EQ(notes, 1);
  derive("#c30c2b", "#f0f0f0");
  EXPECT_EQ(css("$text-color"), "#373737");
  EXPECT_EQ(css("$slider-max"), "#C0C0C0");
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(ThemeTest, DerivedComponentsForDarkLightAndTheMiddleBrightness) {
  auto component = [](const char* key) {
    CGFloat c[4] = {};
    IMStyle::color(key)->getRed(&c[0], &c[1], &c[2], &c[3]);
    return std::vector<CGFloat>(c, c + 4);
  };
  struct Case {
    const char* background;
    const char* key;
    std::vector<CGFloat> rgba;
    double tolerance = 0.00006;
  } cases[] = {
      {"#161616", "$body-bg", {0.0863, 0.0863, 0.0863, 1}},
      {"#161616", "$accent-bg", {0.2275, 0.2275, 0.2275, 1}},
      {"#161616", "$btn-default-bg", {22 / 255.0 + 0.14120000600814819, 22 / 255.0 + 0.14120000600814819,
                                      22 / 255.0 + 0.14120000600814819, 1}, 1e-9},
      {"#161616", "$slider-max", {0.0647, 0.0647, 0.0647, 1}},
      {"#161616", "$accent-dark", {0.9559, 0.0588, 0.2108, 1}},
      {"#161616", "$text-color", {224 / 255.0, 224 / 255.0, 224 / 255.0, 1}},
      {"#f0f0f0", "$text-color", {55 / 255.0, 55 / 255.0, 55 / 255.0, 1}},
      {"#f0f0f0", "$accent-bg", {1, 1, 1, 1}},
      {"#f0f0f0", "$slider-max", {0.7529, 0.7529, 0.7529, 1}},
      // brightness exactly 0.5 is light
      {"#5F888B", "$text-color", {55 / 255.0, 55 / 255.0, 55 / 255.0, 1}},
      {"#5F888B", "$accent-bg", {95 / 255.0 + 0.1, 136 / 255.0 + 0.1, 139 / 255.0 + 0.1, 1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.background) + " " + c.key);
    derive("#c30c2b", c.background);
    auto got = component(c.key);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.rgba[i], c.tolerance) << i;
  }
}

TEST_F(ThemeTest, ADarkBackgroundGivesDarkBlurWindowAndLightStatusBar) {
  derive("#c30c2b", "#333333");  // brightness 0.2
  EXPECT_FALSE(IMStyle::isLightTheme());
  EXPECT_EQ(window_->overrideUserInterfaceStyle(), UIUserInterfaceStyleDark);
  EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyleLightContent);
  auto blur = IMStyle::addBlurForDialogWithParent(window_);
  EXPECT_EQ(blur->effect()->style(), UIBlurEffectStyleDark);
  EXPECT_TRUE(CGRectEqualToRect(blur->frame(), window_->bounds()));
  // Tables made afterwards are clear.
  auto table = UITableView::make(CGRectMake(0, 0, 10, 10));
  EXPECT_EQ(table->backgroundColor()->alpha(), 0);
  derive("#c30c2b", "#f0f0f0");
  EXPECT_TRUE(IMStyle::isLightTheme());
  EXPECT_EQ(window_->overrideUserInterfaceStyle(), UIUserInterfaceStyleLight);
  EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyleDefault);
  EXPECT_EQ(AppDelegate::shared()->window(), window_);
}

TEST_F(ThemeTest, SettingsPageFromTheGalleryGearWritesTheTheme) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  derive("#c30c2b", "#161616");
  defaults->removeObjectForKey("theme-desktop");
  auto root = std::make_shared<UIViewController>();
  auto gear = UIBarButtonItem::itemWithTitle("Gear", UIBarButtonItemStylePlain, nullptr);
  root->navigationItem().setLeftBarButtonItems({gear});
  window_->setRootViewController(UINavigationController::make(root));
  window_->layoutIfNeeded();

  IMSettingsController::connectGallery();
  ASSERT_TRUE(SkGalleryController::settingsPresenter());
  SkGalleryController::settingsPresenter()(gear);
  auto page = std::dynamic_pointer_cast<IMDeckController>(root->navigationController()->presentedViewController());
  SkGalleryController::settingsPresenter() = nullptr;
  ASSERT_TRUE(page);
  EXPECT_EQ(page->layoutName(), "PanelSettings.json");
  EXPECT_EQ(page->presentingButton(), gear);
  auto deck = page->deck();
  EXPECT_EQ(deck->scope(), NSAny::dictionary({{"primary", "#c30c2b"}, {"background", "#161616"}, {"desktop", "#000000"}}));

  int notes = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppThemeChangedNotification, NSAny(), [&](const NSNotification&) { ++notes; });
  struct Case {
    const char* key;
    NSAny value;
    const char* defaultKey;
    const char* stored;
    int notes;
  } cases[] = {{"primary", NSAny("#5da8f4"), "theme-primary", "#5DA8F4", 2},
               {"background", NSAny(""), "theme-background", "#000000", 2},  // the black drop
               {"desktop", NSAny("starring.png"), "theme-desktop", "starring.png", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    notes = 0;
    deck->update(std::string("{{") + c.key + "}}", c.value);
    im_run_loop_drain();
    EXPECT_EQ(defaults->objectForKey(c.defaultKey), NSAny(c.stored));
    EXPECT_EQ(notes, c.notes);
  }
  EXPECT_EQ(css("$accent"), "#5DA8F4");
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  deck->runAction("ios-settings");
  EXPECT_EQ(UIApplication::sharedApplication()->openedURLs(), std::vector<std::string>{UIApplicationOpenSettingsURLString});

  // The welcome pages come over the root once the panel has gone, even
  // when they were offered before.
  defaults->setObject(NSAny("57"), "welcome");
  deck->runAction("welcome");
  auto nav = root->navigationController();
  ASSERT_TRUE(im_run_loop_run_until(
      [&] { return std::dynamic_pointer_cast<IMWelcomeViewController>(nav->presentedViewController()) != nullptr; }, 30));
  EXPECT_FALSE(page->presentingViewController());
  defaults->removeObjectForKey("welcome");
}

}  // namespace

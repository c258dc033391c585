// Push notifications and home-screen shortcuts reaching the delegate: the
// page a payload names, a toast while active, the page when the user opens
// the notification, the device token sent to the community service, and
// the shortcut items the community setting allows.
#include <fstream>
#include <regex>

#include "app/SkTabController.h"
#include "canvas/SketchView.h"
#include "community/IMCommunityNotifications.h"
#include "platform/foundation/ns_paths.h"
#include "platform/usernotifications/UNUserNotificationCenter.h"
#include "tests/app/app_delegate_fixture.h"

namespace {

using app_delegate_fixture::AppDelegateTest;

class AppPushTest : public AppDelegateTest {
 protected:
  void SetUp() override {
    AppDelegateTest::SetUp();
    center_ = std::make_shared<UNUserNotificationCenter>();
    UNUserNotificationCenter::setCurrentNotificationCenter(center_);
    center_->setServiceExtensionProgram("");
    center_->setDelegate(delegate_);
    center_->requestAuthorizationWithOptions(
        UNAuthorizationOptionBadge | UNAuthorizationOptionSound | UNAuthorizationOptionAlert, nullptr);
    im_run_loop_drain();
  }
  void TearDown() override {
    UNUserNotificationCenter::setCurrentNotificationCenter(nullptr);
    AppDelegateTest::TearDown();
  }
  std::string sketchPage(int n) const { return fake_.baseAddress() + "/sketch/" + std::to_string(n); }

  std::shared_ptr<UNUserNotificationCenter> center_;
};

TEST_F(AppPushTest, APayloadNamesItsSketchOrItsAddress) {
  const struct {
    NSAny payload;
    NSAny page;
  } cases[] = {
      {NSAny::dictionary({{"sketch", NSAny::integer(42)}}), NSAny(sketchPage(42))},
      {NSAny::dictionary({{"sketch", NSAny::integer(42)}, {"url", "https://x.test/a"}}), NSAny(sketchPage(42))},
      {NSAny::dictionary({{"url", "https://x.test/a"}}), NSAny("https://x.test/a")},
      {NSAny::dictionary({{"sketch", "42"}}), NSAny()},
      {NSAny::dictionary({{"url", NSAny::integer(5)}}), NSAny()},
      {NSAny::dictionary(), NSAny()},
      {NSAny::array({NSAny::integer(42)}), NSAny()},
      {NSAny("sketch"), NSAny()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.description());
    EXPECT_EQ(AppDelegate::pushPageUrl(c.payload), c.page);
  }
}

TEST_F(AppPushTest, WhileActiveAPushToastsAndOpenedItGoesToItsPage) {
  auto toasts = watch(IMAppDesktopNotification);
  const auto before = root();
  const NSAny payload =
      NSAny::dictionary({{"aps", NSAny::dictionary({{"alert", "Hello"}})}, {"sketch", NSAny::integer(42)}});
  center_->raiseRemoteNotification(payload);
  im_run_loop_drain();
  ASSERT_EQ(toasts->size(), 1u);
  const NSAny toast = toasts->front();
  EXPECT_EQ(toast["message"].string(), "Hello");
  EXPECT_TRUE(toast["duration"].isSinglePrecision());
  EXPECT_EQ(toast["duration"].doubleValue(), 6.0);
  EXPECT_EQ(toast["link"].string(), sketchPage(42));
  EXPECT_EQ(root(), before) << "a toast goes nowhere";
  EXPECT_EQ(center_->presentationOptionsFor(center_->deliveredNotifications().back()->request()->identifier()), 7u);

  ASSERT_TRUE(center_->raiseNotificationResponse(center_->deliveredNotifications().back()->request()->identifier()));
  im_run_loop_drain();
  ASSERT_TRUE(rootBrowser());
  EXPECT_EQ(rootBrowser()->startPage(), sketchPage(42));
  EXPECT_EQ(toasts->size(), 1u);
}

TEST_F(AppPushTest, OnlyAStringAlertToastsAndAnOpenedPushWithoutAPageOpensTheStartPage) {
  auto toasts = watch(IMAppDesktopNotification);
  const NSAny cases[] = {
      NSAny::dictionary({{"aps", NSAny::dictionary({{"alert", NSAny::dictionary({{"body", "x"}})}})}}),
      NSAny::dictionary({{"aps", NSAny::dictionary({{"badge", NSAny::integer(1)}})}}),
      NSAny::dictionary({{"aps", "alert"}}),
  };
  for (const NSAny& payload : cases) delegate_->handlePushNotification(payload, false);
  EXPECT_TRUE(toasts->empty());
  delegate_->handlePushNotification(NSAny::dictionary({{"aps", NSAny::dictionary({{"alert", "Hi"}})}}), false);
  ASSERT_EQ(toasts->size(), 1u);
  EXPECT_TRUE(toasts->front()["link"].isNull());

  // While inactive (opened from outside) the page opens even without perform.
  app_->setApplicationState(UIApplicationStateInactive);
  delegate_->handlePushNotification(NSAny::dictionary({{"url", NSAny::integer(3)}}), false);
  ASSERT_TRUE(rootBrowser());
  EXPECT_EQ(rootBrowser()->startPage(), fake_.baseAddress() + "/");
}

TEST_F(AppPushTest, TheDeviceTokenReachesTheServiceAsLowerCaseHex) {
  EXPECT_EQ(AppDelegate::deviceTokenHex(NSAny::data(NSBytes{0x00, 0xAB, 0x0F, 0xFF})), "00ab0fff");
  EXPECT_EQ(AppDelegate::deviceTokenHex(NSAny("not data")), "");
  app_->registerForRemoteNotifications();
  ASSERT_TRUE(im_run_loop_run_until([&] { return !fake_.requestsTo("/api/updatePushToken").empty(); }, 15));
  const std::string token = fake_.requestsTo("/api/updatePushToken")[0].fields.at("token");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;
}

TEST_F(AppPushTest, ShortcutItemsFollowTheCommunitySettingAndTheUser) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  const std::vector<std::string> signedOut = {"com.inkmoor.help", "com.inkmoor.challenge", "com.inkmoor.community"};
  const struct {
    NSAny access;
    bool user;
    std::vector<std::string> types;
  } cases[] = {
      {NSAny(), false, signedOut},
      {NSAny("Disabled"), false, signedOut},
      {NSAny("disabled"), false, {}},
      {NSAny("disabled"), true, {}},
      {NSAny("enabled"), true,
       {"com.inkmoor.help", "com.inkmoor.challenge", "com.inkmoor.community", "com.inkmoor.activity"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.access.description() + (c.user ? " signed in" : ""));
    defaults->setObject(c.access, "community_access");
    IMNetwork::forgetUserInfo();
    const std::string userFile = NSTemporaryDirectory() + "userInfo";
    if (c.user) {
      std::ofstream(userFile) << R"({"id":12,"nickname":"Ann"})";
    } else {
      std::remove(userFile.c_str());
    }
    AppDelegate::installShortcutItems(*app_);
    std::vector<std::string> types;
    for (const auto& item : app_->shortcutItems()) types.push_back(item->type());
    EXPECT_EQ(types, c.types);
  }
  ASSERT_EQ(app_->shortcutItems().size(), 4u);
  EXPECT_EQ(app_->shortcutItems()[0]->localizedTitle(), "Online Help");
  EXPECT_EQ(app_->shortcutItems()[0]->icon()->templateImageName(), "icon_help");
  EXPECT_EQ(app_->shortcutItems()[1]->icon()->type(), UIApplicationShortcutIconTypeDate);
  EXPECT_EQ(app_->shortcutItems()[2]->icon()->type(), UIApplicationShortcutIconTypeHome);
  EXPECT_EQ(app_->shortcutItems()[3]->icon()->templateImageName(), "icons_menu_notifications");
}

TEST_F(AppPushTest, AShortcutOpensItsPageInTheTabsOrOverTheDrawing) {
  const struct {
    std::string type;
    NSAny page;
  } cases[] = {{"com.inkmoor.activity", NSAny("activity")},
               {"com.inkmoor.challenge", NSAny("/challenge/today")},
               {"com.inkmoor.community", NSAny("home")},
               {"com.inkmoor.help", NSAny("help")},
               {"com.inkmoor.other", NSAny()}};
  window_->setRootViewController(SkTabController::make());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto navigate = watch(IMAppWebNavigateNotification);
    app_->raiseShortcutItem(std::make_shared<UIApplicationShortcutItem>(c.type, c.type));
    im_run_loop_drain();
    ASSERT_EQ(navigate->size(), 1u);
    EXPECT_EQ(navigate->front(), c.page);
  }
  // Over the drawing screen the page opens in the screen's own browser,
  // which puts the drawing back when it closes.
  delegate_->showDrawingScreen();
  auto screen = drawingScreen();
  ASSERT_TRUE(screen);
  delegate_->dispatchShortcut(std::make_shared<UIApplicationShortcutItem>("com.inkmoor.help", "Help"));
  im_run_loop_drain();
  EXPECT_NE(root(), screen) << "the screen's browser takes its place";
}

}  // namespace

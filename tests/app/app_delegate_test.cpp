// The application's launch and its root screens: the registered defaults,
// the older stylus flags, the document work off the main thread before the
// first screen, the first screen chosen by the autosave, a push launch,
// root switches that let the old canvas go first, and what the delegate
// does as the application comes and goes.
#include <gtest/gtest.h>

#include "tests/app/launch_fixture.h"

namespace {

TEST_F(LaunchTest, AFreshLaunchRegistersTheDefaultsAndShowsTheTabsUnderTheWelcomePages) {
  launch();
  enum Kind { kBool, kInt, kString, kFloat };
  struct Default {
    const char* key;
    Kind kind;
    NSAny value;
  };
  const Default table[] = {
      {"auto_close_tools", kBool, true},         {"enable_external", kBool, false},
      {"canvas_interpolation", kString, "nearest"}, {"canvas_rotation_value", kString, "enabled"},
      {"external_screen_mode", kString, "disabled"}, {"restrict_community", kBool, false},
      {"shape_snapping", kBool, true},           {"show_mirror_lines", kBool, true},
      {"show_touches", kBool, false},            {"tap_hold_color_pick", kBool, true},
      {"turbo_mode", kBool, true},               {"no_layer_limits", kBool, false},
      {"undo_persist", kBool, true},             {"reset_autosave", kBool, false},
      {"miniLayers", kBool, true},               {"newSketchPresets", kInt, NSAny::integer(1)},
      {"resizeConstrain", kBool, true},          {"resizeFilter2", kInt, NSAny::integer(3)},
      {"stylus", kString, "none"},               {"use_force_touch", kBool, true},
      {"theme-primary", kString, "#c30c2b"},     {"theme-background", kString, "#161616"},
      {"theme-desktop", kString, "starring.png"}, {"gesture-two", kString, "undo"},
      {"gesture-three", kString, "redo"},        {"gesture-four", kString, "both"},
      {"gesture-pinch", kString, "none"},        {"tap_hold_delay", kFloat, 0.5f},
  };
  EXPECT_EQ(std::size(table), 28u);
  EXPECT_EQ(AppDelegate::registeredDefaults().count(), 28u);
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (const Default& d : table) {
    SCOPED_TRACE(d.key);
    const NSAny v = defaults->objectForKey(d.key);
    switch (d.kind) {
      case kBool:
        EXPECT_TRUE(v.isBool());
        EXPECT_EQ(v.boolValue(), d.value.boolValue());
        break;
      case kInt:
        EXPECT_TRUE(v.isInteger());
        EXPECT_EQ(v.integerValue(), d.value.integerValue());
        break;
      case kString:
        EXPECT_TRUE(v.isString());
        EXPECT_EQ(v.stringValue(), d.value.stringValue());
        break;
      case kFloat:
        EXPECT_TRUE(v.isFloat());
        EXPECT_FLOAT_EQ(v.floatValue(), 0.5f);
        break;
    }
  }
  EXPECT_TRUE(onlyRoot("tabs"));
  EXPECT_TRUE(std::dynamic_pointer_cast<SkTabController>(delegate_->viewController()));
  EXPECT_TRUE(std::dynamic_pointer_cast<IMWelcomeViewController>(
      delegate_->viewController()->presentedViewController()));
  ASSERT_TRUE(delegate_->launchQueue());
  EXPECT_EQ(delegate_->launchQueue()->label(), "com.tumbleroot.inkmoor");
  // A plain launch lets the rating prompt prompt.
  EXPECT_EQ(RatingPrompt::shared()->reportCount(), 1);
  EXPECT_TRUE(RatingPrompt::shared()->lastReportCouldPrompt());
  EXPECT_EQ(RatingPrompt::shared()->daysUntilPrompt(), 7);
  EXPECT_EQ(RatingPrompt::shared()->usesUntilPrompt(), 20);
}

// While the main thread does not serve its queue, the documents are
// migrated and the library's store opened elsewhere; the loading screen
// stays until the main queue runs the first-screen step.
TEST_F(LaunchTest, MigrationAndTheLibraryRunOffTheMainThreadBeforeTheFirstScreen) {
  const std::filesystem::path docs = Util::getPrivateDocsDir();
  ASSERT_FALSE(std::filesystem::exists(docs / "slots.db"));
  UIApplication::sharedApplication()->raiseLaunch();
  EXPECT_TRUE(std::dynamic_pointer_cast<IMLoadingViewController>(delegate_->viewController()));
  // Waiting on the launch queue itself, without turning the main run loop.
  dispatch_sync(delegate_->launchQueue(), [] {});
  EXPECT_TRUE(std::filesystem::exists(docs / ".version"));
  EXPECT_TRUE(std::filesystem::exists(docs / "slots.db"));
  EXPECT_FALSE(delegate_->launchFinished());
  EXPECT_TRUE(std::dynamic_pointer_cast<IMLoadingViewController>(delegate_->viewController()));
  ASSERT_TRUE(im_run_loop_run_until([this] { return delegate_->launchFinished(); }, 120));
  EXPECT_TRUE(onlyRoot("tabs"));
}

TEST_F(LaunchTest, TheOlderStylusFlagsBecomeOneStylusAndGo) {
  const char* flags[] = {"support_wacom", "jot_touch", "support_fiftythree", "support_pogo", "support_jaja"};
  struct Case {
    std::vector<const char*> set;
    const char* stylus;
  } cases[] = {
      {{"support_pogo", "jot_touch"}, "jot"},
      {{"support_jaja"}, "jaja"},
      {{"support_fiftythree", "support_jaja"}, "fiftythree"},
      {{"support_wacom", "support_pogo"}, "wacom"},
      {{}, "none"},
  };
  auto defaults = NSUserDefaults::standardUserDefaults();
  AppDelegate::registerDefaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stylus);
    defaults->removeObjectForKey("stylus");
    for (const char* flag : flags) defaults->setBool(false, flag);
    for (const char* flag : c.set) defaults->setBool(true, flag);
    AppDelegate::convertLegacyStylusFlags();
    EXPECT_EQ(defaults->stringForKey("stylus"), c.stylus);
    for (const char* flag : flags) EXPECT_TRUE(defaults->objectForKey(flag).isNil()) << flag;
  }
  // The launch does the same.
  defaults->setBool(true, "support_pogo");
  defaults->setBool(true, "jot_touch");
  launch();
  EXPECT_EQ(defaults->stringForKey("stylus"), "jot");
  for (const char* flag : flags) EXPECT_TRUE(defaults->objectForKey(flag).isNil()) << flag;
}

TEST_F(LaunchTest, TheAutosaveOfTheActiveSlotOpensTheDrawingScreen) {
  const std::string id = autosaveOfANewSlot(true);
  launch();
  ASSERT_TRUE(onlyRoot("drawing"));
  auto canvas = delegate_->drawingScreen()->sketchView();
  ASSERT_TRUE(canvas);
  ASSERT_TRUE(im_run_loop_run_until([&] { return canvas->uuidSlot() == id; }, 60));
}

TEST_F(LaunchTest, OtherwiseTheTabsOpen) {
  struct Case {
    const char* name;
    bool active;
    bool reset;
    bool dropSlot;
  } cases[] = {
      {"reset_autosave set", true, true, false},
      {"autosave of another slot", false, false, false},
      {"active slot's record gone", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string id = autosaveOfANewSlot(c.active);
    if (c.reset) NSUserDefaults::standardUserDefaults()->setBool(true, "reset_autosave");
    if (c.dropSlot) {
      auto slots = SketchSaveSlots::sharedSlots();
      slots->deleteSlot(slots->slotWithId(id));
      slots->saveChanges();
    }
    launch();
    EXPECT_TRUE(onlyRoot("tabs"));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("reset_autosave"));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("reset_autosave").isBool());
  }
}

// The page opens where the first screen shows pages: in the tabs'
// Community tab, or in the browser that takes the drawing screen's place.
TEST_F(LaunchTest, APushLaunchOpensItsPageAndKeepsTheRatingPromptQuiet) {
  const std::string page = IMNetwork::urlStringWithPath("/sketch/42");
  for (const bool drawing : {false, true}) {
    SCOPED_TRACE(drawing ? "over the drawing screen" : "in the tabs");
    TearDown();
    SetUp();
    if (drawing) autosaveOfANewSlot(true);
    launch(NSAny::dictionary(
        {{UIApplicationLaunchOptionsRemoteNotificationKey, NSAny::dictionary({{"sketch", NSAny::integer(42)}})}}));
    std::shared_ptr<IMWebViewController> browser;
    if (drawing) {
      ASSERT_TRUE(delegate_->drawingScreen());
      auto nav = std::dynamic_pointer_cast<UINavigationController>(delegate_->viewController());
      ASSERT_TRUE(nav);
      browser = std::dynamic_pointer_cast<IMWebViewController>(nav->viewControllers().front());
    } else {
      ASSERT_TRUE(onlyRoot("tabs"));
      auto tabs = std::dynamic_pointer_cast<SkTabController>(delegate_->skController());
      ASSERT_EQ(tabs->selectedIndex(), 1u);
      auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs->viewControllers()[1]);
      browser = std::dynamic_pointer_cast<IMWebViewController>(nav->viewControllers().front());
    }
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->startPage(), page);
    EXPECT_EQ(RatingPrompt::shared()->reportCount(), 1);
    EXPECT_FALSE(RatingPrompt::shared()->lastReportCouldPrompt());
  }
}

TEST_F(LaunchTest, PushPagesByPayload) {
  struct Case {
    NSAny payload;
    NSAny page;
  } cases[] = {
      {NSAny::dictionary({{"sketch", NSAny::integer(42)}, {"url", "https://x/y"}}),
       NSAny(IMNetwork::urlStringWithPath("/sketch/42"))},
      {NSAny::dictionary({{"url", "https://x/y"}}), NSAny("https://x/y")},
      {NSAny::dictionary({{"sketch", "42"}}), NSAny()},
      {NSAny::dictionary({{"url", NSAny::integer(3)}}), NSAny()},
      {NSAny("not a dictionary"), NSAny()},
  };
  for (const Case& c : cases) EXPECT_EQ(AppDelegate::pushPageUrl(c.payload), c.page);
}

// Two quick switches: each new drawing screen is made only after the old
// canvas was saved and let go, and exactly one root is held throughout.
TEST_F(LaunchTest, SwitchingRootsUnloadsTheOldCanvasBeforeTheNewOneExists) {
  launch();
  auto window = delegate_->window();
  AppDelegate::installDrawingScreenHost();
  auto& host = IMDesktopScreenHost::shared();
  const auto startup = host.stylusStartup;
  // Each new screen's canvas reports its start-up; by then every earlier
  // canvas must be gone.
  std::vector<std::weak_ptr<SketchView>> made;
  std::vector<bool> earlierGone;
  host.stylusStartup = [&](const std::shared_ptr<UIBarButtonItem>& button) {
    bool gone = true;
    for (const auto& w : made) gone = gone && w.expired();
    earlierGone.push_back(gone);
    if (startup) startup(button);
  };
  delegate_->switchToSketchView();
  ASSERT_TRUE(onlyRoot("drawing"));
  made.push_back(delegate_->drawingScreen()->sketchView());
  for (int i = 0; i < 2; i++) {
    std::weak_ptr<IMDesktopViewController> old = delegate_->drawingScreen();
    delegate_->switchToSketchView();
    ASSERT_TRUE(onlyRoot("drawing"));
    EXPECT_NE(delegate_->drawingScreen(), old.lock());
    made.push_back(delegate_->drawingScreen()->sketchView());
  }
  EXPECT_EQ(earlierGone, (std::vector<bool>{true, true, true}));
  delegate_->onNotifyWumble();
  EXPECT_TRUE(onlyRoot("tabs"));
  EXPECT_TRUE(made.back().expired());
  delegate_->onNotifyCommunity(NSAny("/sketch/12"));
  EXPECT_TRUE(onlyRoot("tabs")) << "the tabs show a page themselves";
  delegate_->switchToSketchView();
  delegate_->onNotifyCommunity(NSAny("/sketch/12"));
  ASSERT_TRUE(onlyRoot("community"));
  auto nav = std::dynamic_pointer_cast<UINavigationController>(window->rootViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->viewControllers().front(), delegate_->communityController());
  EXPECT_EQ(delegate_->communityController()->startPage(), IMNetwork::urlStringWithPath("/sketch/12"));
  // The old root's snapshot fades out over the new one and goes.
  const size_t withSnapshot = nav->view()->subviews().size();
  ASSERT_TRUE(im_run_loop_run_until([&] { return nav->view()->subviews().size() == withSnapshot - 1; }, 10));
  host.stylusStartup = nullptr;
}

TEST_F(LaunchTest, LeavingAndComingBackSavesTheDrawingAndAnnouncesTurns) {
  launch();
  auto app = UIApplication::sharedApplication();
  // With the tabs as root there is no canvas to save; the task still closes.
  app->raiseResignActive();
  EXPECT_EQ(app->backgroundTaskCount(), 0u);
  app->raiseBecomeActive();
  std::weak_ptr<UIViewController> oldTabs = delegate_->skController();
  delegate_->switchToSketchView();
  // The old root is let go (its browser with it) once the run loop turns.
  ASSERT_TRUE(im_run_loop_run_until([&] { return oldTabs.expired(); }, 10));
  EXPECT_FALSE(IMWebViewController::isOpen());
  auto canvas = delegate_->drawingScreen()->sketchView();
  ASSERT_TRUE(canvas);
  canvas->newSketch(CGSizeMake(400, 300));
  ASSERT_FALSE(SketchView::autosaveExists());
  app->raiseResignActive();
  EXPECT_TRUE(SketchView::autosaveExists());
  EXPECT_EQ(app->backgroundTaskCount(), 0u);

  std::vector<NSAny> heard;
  auto center = NSNotificationCenter::defaultCenter();
  std::vector<NSNotificationObserverToken> tokens;
  for (const char* name : {IMOrientationChangeNotification, IMOrientationDidChangeNotification,
                           kAlarmServiceEnteredBackgroundNotification, kAlarmServiceEnteredForegroundNotification})
    tokens.push_back(center->addObserverForName(name, NSAny(), [&heard, name](const NSNotification& note) {
      heard.push_back(NSAny::dictionary({{"name", name}, {"object", note.object().isNil() ? NSAny("nil") : NSAny("set")},
                                         {"info", note.object().isDictionary() ? note.object() : NSAny()}}));
    }));
  app->raiseBecomeActive();
  app->raiseStatusBarOrientationChange(UIInterfaceOrientationLandscapeLeft, 0.4);
  app->raiseEnterBackground();
  app->raiseEnterForeground();
  for (const auto& t : tokens) center->removeObserver(t);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0]["name"].stringValue(), IMOrientationChangeNotification);
  EXPECT_DOUBLE_EQ(heard[0]["info"]["duration"].doubleValue(), 0.4);
  EXPECT_EQ(heard[0]["info"]["orientation"].integerValue(), int64_t(UIInterfaceOrientationLandscapeLeft));
  EXPECT_EQ(heard[1]["name"].stringValue(), IMOrientationDidChangeNotification);
  EXPECT_EQ(heard[1]["object"].stringValue(), "nil");
  EXPECT_EQ(heard[2]["name"].stringValue(), kAlarmServiceEnteredBackgroundNotification);
  EXPECT_EQ(heard[2]["object"].stringValue(), "set");
  EXPECT_EQ(heard[3]["name"].stringValue(), kAlarmServiceEnteredForegroundNotification);
  // Back in the foreground over the drawing: the status bar hides, and the
  // rating prompt heard of the return.
  EXPECT_TRUE(app->isStatusBarHidden()) << IMWebViewController::instanceCount() << " " << (delegate_->viewController() == delegate_->drawingScreen()) << (delegate_->drawingScreen()->sketchView() != nullptr);
  EXPECT_EQ(RatingPrompt::shared()->reportCount(), 2);
  EXPECT_TRUE(RatingPrompt::shared()->lastReportCouldPrompt());
}

TEST_F(LaunchTest, MemoryWarningsEmptyTheImageCache) {
  launch();
  auto cache = ImageDownloadCache::shared();
  ASSERT_TRUE(cache);
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"memory warning", [] { UIApplication::sharedApplication()->raiseMemoryWarning(); }},
      {"emergency flush", [] { AppDelegate::emergencyFlushMemory(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool loaded = false;
    const NSAny png = UIImagePNGRepresentation(UIImage::imageNamed("InkmoorLogo"));
    ASSERT_TRUE(png.isData());
    cache->setFetcher([png](const std::string&) {
      HttpFetchResult r;
      r.status = 200;
      r.body = png;
      return r;
    });
    cache->loadImage(std::string("http://images.invalid/") + c.name,
                     [&](const std::shared_ptr<UIImage>&, ImageCacheType, const std::string&) { loaded = true; });
    ASSERT_TRUE(im_run_loop_run_until([&] { return loaded; }, 30));
    EXPECT_GT(cache->memoryBytes(), 0u);
    c.run();
    EXPECT_EQ(cache->memoryBytes(), 0u);
  }
}

TEST(AnalyticsTest, UploadEventsAreDroppedAndTheRestGoOnWithNoParameters) {
  std::vector<std::string> heard;
  IMAnalytics::eventSink() = [&](const std::string& name, const NSDictionary& parameters) {
    EXPECT_TRUE(parameters.isDictionary());
    EXPECT_EQ(parameters.count(), 0u);
    heard.push_back(name);
  };
  for (const char* name : {"upload", "uploadError", "launch", "Upload"}) IMAnalytics::logEvent(name);
  IMAnalytics::eventSink() = nullptr;
  EXPECT_EQ(heard, (std::vector<std::string>{"launch", "Upload"}));
}

}  // namespace

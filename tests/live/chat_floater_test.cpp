// The stream chat floater and its start sheet on a tablet-sized window:
// size steps from "chat-size", the title cut, the chat addresses, the
// toolbar's three states with their sounds, the menu notifications, chat
// text that arrives intact in the page's script, the start address that
// starts a stream, and the alert of an authentication without a redirect.
// A picture of the docked floater while streaming and recording is written
// for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "live/ChatButton.h"
#include "live/IMChatFloater.h"
#include "live/LevelMeterViewController.h"
#include "live/LiveStream.h"
#include "live/LiveStreamFormSheet.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "panels/KeyboardBar.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/media/AudioQueueLevelMeterView.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSound.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "tests/media/media_probe.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"
#include "util/community_address.h"

namespace chat_floater_test {
namespace {

using media_test::waitFor;

class ChatFloater : public testing::Test {
 protected:
  void SetUp() override {
    community_set_base_address(fake_.baseAddress());
    fake_.delay("/stream/create", 600);  // a started stream waits for its server
    NSUserDefaults::resetStandardUserDefaults();
    im_system_sounds_clear_played();
    im_audio_session_reset();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 1024, 768));
    window_->makeKeyAndVisible();
    parent_ = std::make_shared<UIViewController>();
    window_->setRootViewController(parent_);
    parent_->view()->setFrame(window_->bounds());
    IMPanelHost::desktopInsets() = [] { return UIEdgeInsets{44, 0, 0, 0}; };
    // A dark theme, as the drawing screen's.
    IMStyle::setColor(color_from_rgb_hex(0x2a2a2e), kIMStyleNavbarBg);
    IMStyle::setColor(color_from_rgb_hex(0xd8d8dc), kIMStyleNavbarText);
    IMStyle::setColor(color_from_rgb_hex(0x5ac8fa), kIMStyleNavbarTint);
    IMStyle::setColor(color_from_rgb_hex(0xff6a3d), kIMStyleAccent);
    IMStyle::applyGlobalAppearances();
  }
  void TearDown() override {
    if (floater_) floater_->removeFromSuperview();
    floater_.reset();
    LiveStream::endStreaming();
    LiveStream::setStreamingCheck(nullptr);
    while (parent_->presentedViewController()) {
      parent_->dismissViewControllerAnimated(false);
      im_run_loop_drain();
    }
    im_run_loop_run_for(0.3);
    IMPanelHost::desktopInsets() = nullptr;
    window_.reset();
    UIApplication::setSharedApplication(nullptr);
    im_device_reset_profile();
    NSUserDefaults::resetStandardUserDefaults();
    im_audio_session_reset();
    im_audio_input_set_source({});
  }
  void makeFloater() {
    floater_ = IMChatFloater::initWithFrame(CGRectMake(0, 0, 320, 240));
    floater_->setParentViewController(parent_);
    parent_->view()->addSubview(floater_);
  }
  bool runUntil(const std::function<bool()>& done) {
    return waitFor([&] {
      im_run_loop_drain();
      return done();
    });
  }
  bool hasItem(const std::shared_ptr<UIBarButtonItem>& item) const {
    const auto& items = floater_->toolbar()->items();
    return std::find(items.begin(), items.end(), item) != items.end();
  }
  std::string webAddress() const {
    auto url = floater_->webView()->URL();
    return url ? url->absoluteString() : "";
  }

  inkmoor_test::FakeCommunityService fake_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> parent_;
  std::shared_ptr<IMChatFloater> floater_;
};

TEST_F(ChatFloater, SizeStepsComeFromTheStoredSizeOrTheDevice) {
  const struct {
    int64_t stored;
    int pad, phone;
  } cases[] = {{7, 2, 2}, {5, 2, 3}, {0, 2, 3}, {-3, 2, 3}, {4, 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    NSUserDefaults::standardUserDefaults()->setInteger(c.stored, "chat-size");
    im_device_set_profile(im_device_pad_pro());
    EXPECT_EQ(IMChatFloater::storedSize(), c.pad);
    im_device_set_profile(im_device_phone());
    EXPECT_EQ(IMChatFloater::storedSize(), c.phone);
  }
}

TEST_F(ChatFloater, TogglingStepsOneToFourAndKeepsTheStep) {
  makeFloater();
  floater_->setSize(4, false);
  EXPECT_EQ(floater_->frame().size.width, 1024);
  EXPECT_EQ(floater_->frame().size.height, 640);
  for (int expected : {1, 2, 3, 4, 1}) {
    floater_->toggleSize();
    EXPECT_EQ(floater_->size(), expected);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("chat-size"), expected);
  }
  im_run_loop_run_for(0.3);
  EXPECT_EQ(floater_->frame().size.width, 512);  // narrow on a tablet: half the window
  EXPECT_EQ(floater_->frame().size.height, 320);
}

TEST_F(ChatFloater, TitlesAddressesAndTheChatScript) {
  const std::string title = "Ünïcödé chat rööm for the évening";  // more than 24 characters
  EXPECT_EQ(IMChatFloater::shortTitle(title), "Ünïcödé chat rööm for th...");
  EXPECT_EQ(IMChatFloater::shortTitle("Short"), "Short");
  EXPECT_EQ(IMChatFloater::streamChatAddress(42), fake_.baseAddress() + "/chat/stream-42?embed=1&full=1");
  EXPECT_EQ(IMChatFloater::generalChatAddress(), fake_.baseAddress() + "/chat/?embed=1&full=1");

  makeFloater();
  const std::string text = "a\"b\\c\n</script>\xE2\x80\xA8" "end";
  floater_->chatButton()->block()(text);
  floater_->chatButton()->block()("");
  const auto& scripts = floater_->webView()->evaluatedScripts();
  ASSERT_GE(scripts.size(), 2u);
  const std::string script = scripts[scripts.size() - 2];
  ASSERT_EQ(script.rfind("window.im_chat(", 0), 0u);
  ASSERT_EQ(script.back(), ')');
  const std::string literal = script.substr(15, script.size() - 16);
  EXPECT_EQ(literal.find('\n'), std::string::npos);
  EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
  const NSAny decoded = NSJSONSerialization::JSONObjectWithString("[" + literal + "]");
  ASSERT_TRUE(decoded.isArray());
  EXPECT_EQ(decoded[0].string(), text);
  EXPECT_EQ(scripts.back(), "window.im_chat(\"\")");
}

TEST_F(ChatFloater, TheToolbarFollowsTheStreamAndTheRecording) {
  makeFloater();
  EXPECT_FALSE(hasItem(floater_->recordButton()));
  EXPECT_TRUE(runUntil([&] { return webAddress() == IMChatFloater::generalChatAddress(); }));
  EXPECT_EQ(floater_->dockPosition(), 2);

  LiveStream::beginStreamingSketch(nullptr, NSAny::dictionary());
  NSNotificationCenter::defaultCenter()->postNotificationName(IMStreamStartedNotification, NSAny(),
                                                              NSAny::dictionary({{"streamId", 42}}));
  EXPECT_TRUE(hasItem(floater_->recordButton()));
  EXPECT_EQ(floater_->streamButton()->title(), "Stop live stream");
  EXPECT_TRUE(runUntil([&] { return webAddress() == IMChatFloater::streamChatAddress(42); }));

  AudioInputSource voice;
  voice.kind = AudioInputSource::Sine;
  voice.amplitude = 0.3;
  im_audio_input_set_source(voice);
  floater_->startRecording();  // a clip: the level meter shows, recording starts shortly after
  ASSERT_TRUE(floater_->popover());
  EXPECT_TRUE(floater_->popover()->isPopoverVisible());
  EXPECT_TRUE(std::dynamic_pointer_cast<LevelMeterViewController>(floater_->popover()->contentViewController()));
  ASSERT_TRUE(runUntil([] { return LiveStream::isRecording(); }));
  auto meter = std::dynamic_pointer_cast<LevelMeterViewController>(floater_->popover()->contentViewController());
  EXPECT_NE(meter->meter()->audioQueue(), nullptr);

  ASSERT_TRUE(runUntil([&] {
    meter->meter()->updateLevels();
    return !meter->meter()->levels().empty() && meter->meter()->levels()[0].mAveragePower > 0.1f;
  }));
  floater_->webView()->loadHTMLString("<title>Live chat</title>", nullptr);
  ASSERT_TRUE(runUntil([&] { return floater_->titleItem()->title() == "Live chat"; }));
  const std::string png = inkmoor_test::outputPath("chat_floater_recording.png");
  EXPECT_TRUE(UIViewWritePNG(window_, png, 1));

  floater_->startRecording();
  EXPECT_FALSE(LiveStream::isRecording());
  EXPECT_EQ(im_system_sounds_played(), (std::vector<std::string>{"RecordBlip.aiff", "RecordBlop.aiff"}));

  NSNotificationCenter::defaultCenter()->postNotificationName(IMStreamStoppedNotification);
  EXPECT_FALSE(hasItem(floater_->recordButton()));
  EXPECT_EQ(floater_->streamButton()->title(), "Start live stream");
  EXPECT_TRUE(runUntil([&] { return webAddress() == IMChatFloater::generalChatAddress(); }));
}

TEST_F(ChatFloater, TheChatButtonShowsAndHidesItsBarAndHandsOnTheText) {
  makeFloater();
  auto button = floater_->chatButton();
  std::vector<std::string> sent;
  button->setBlock([&](const std::string& text) { sent.push_back(text); });
  button->tapped();
  ASSERT_TRUE(button->keyboardBar());
  EXPECT_TRUE(button->keyboardActive());
  EXPECT_EQ(button->keyboardBar()->window(), window_);
  EXPECT_TRUE(button->keyboardBar()->textField()->isFirstResponder());
  button->keyboardBar()->textField()->setText("  hello  ");
  button->keyboardBar()->textFieldShouldReturn(*button->keyboardBar()->textField());
  EXPECT_EQ(sent, std::vector<std::string>{"hello"});
  button->tapped();
  EXPECT_FALSE(button->keyboardActive());
  EXPECT_FALSE(button->keyboardBar()->superview());
}

TEST_F(ChatFloater, TheLevelMeterLetsGoOfItsQueueWhenItDisappears) {
  auto meter = LevelMeterViewController::make();
  meter->view();
  ASSERT_TRUE(meter->meter());
  EXPECT_EQ(meter->meter()->frame().size.width, 90);
  EXPECT_EQ(meter->meter()->frame().size.height, 120);
  EXPECT_EQ(meter->meter()->superview(), meter->view());
  AudioQueueRef queue = nullptr;
  const AudioStreamBasicDescription format = [] {
    AudioStreamBasicDescription f;
    f.mSampleRate = 48000;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    f.mBitsPerChannel = 16;
    f.mChannelsPerFrame = 1;
    f.mBytesPerFrame = f.mBytesPerPacket = 2;
    f.mFramesPerPacket = 1;
    return f;
  }();
  ASSERT_EQ(AudioQueueNewInput(&format, [](void*, AudioQueueRef, AudioQueueBufferRef, const AudioTimeStamp*, UInt32,
                                          const AudioStreamPacketDescription*) {},
                               nullptr, nullptr, nullptr, 0, &queue),
            noErr);
  meter->setAudioQueue(queue);
  EXPECT_EQ(meter->meter()->audioQueue(), queue);
  EXPECT_TRUE(meter->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
  EXPECT_FALSE(meter->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  meter->viewWillDisappear(false);
  EXPECT_EQ(meter->meter()->audioQueue(), nullptr);
  EXPECT_FALSE(meter->meter()->superview());
  AudioQueueDispose(queue, true);
}

TEST_F(ChatFloater, AStopRequestWithoutAStreamOpensTheStartSheet) {
  makeFloater();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMStreamStopNotification);
  auto nav = std::dynamic_pointer_cast<UINavigationController>(parent_->presentedViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->modalPresentationStyle(), UIModalPresentationFormSheet);
  auto sheet = std::dynamic_pointer_cast<LiveStreamFormSheet>(nav->topViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), "Live Stream");
}

TEST_F(ChatFloater, TheStartAddressStartsAStreamWithItsDecodedValues) {
  auto sheet = LiveStreamFormSheet::make();
  NSDictionary started;
  sheet->setStartBlock([&](const NSDictionary& params) { started = params; });
  parent_->presentViewController(sheet, false);
  sheet->view();
  auto web = sheet->webView();
  ASSERT_TRUE(web);
  ASSERT_TRUE(runUntil([&] { return !fake_.requestsTo("/stream/sheet").empty(); }));
  EXPECT_EQ(fake_.requestsTo("/stream/sheet")[0].queryItems.count("version"), 1u);
  web->pageNavigates(NSURL::URLWithString("im://stream-start?rate=0.5&fullscreen=true&x=a%26b"));
  ASSERT_TRUE(runUntil([&] { return started.isDictionary(); }));
  EXPECT_EQ(started["rate"].string(), "0.5");
  EXPECT_EQ(started["fullscreen"].string(), "true");
  EXPECT_EQ(started["x"].string(), "a&b");
  EXPECT_NE(web->URL() ? web->URL()->scheme() : "", "im");
  ASSERT_TRUE(runUntil([&] { return !parent_->presentedViewController(); }));
}

TEST_F(ChatFloater, AnAuthenticationWithoutARedirectShowsTheAlert) {
  auto sheet = LiveStreamFormSheet::make();
  parent_->presentViewController(sheet, false);
  sheet->view();
  sheet->webView()->pageNavigates(NSURL::URLWithString(fake_.baseAddress() + "/deviceAuth?challenge=abc"));
  std::shared_ptr<UIAlertController> alert;
  ASSERT_TRUE(runUntil([&] {
    alert = std::dynamic_pointer_cast<UIAlertController>(sheet->presentedViewController());
    return alert != nullptr;
  }));
  EXPECT_EQ(alert->title(), "Error");
  EXPECT_EQ(alert->message(), "There was an error connecting to the Inkmoor servers, please try again in a bit.");
}

}  // namespace
}  // namespace chat_floater_test

// The drawing screen's capture words, run from its menu: the chat floater
// is never left behind by a stop and never doubled by a start, the
// recording options see the canvas as it is turned, a recording reuses the
// current recorder, pauses, resumes and ends in the export screen, whose
// "Resume" goes back to recording; the broadcast prompt runs the word of
// the choice. Streams go to a fake community service.
#include <memory>
#include <string>
#include <vector>

#include "desktop/IMDesktopNotifications.h"
#include "live/IMChatFloater.h"
#include "live/IMRecorder.h"
#include "live/IMVideoRecorder.h"
#include "live/RecorderExport.h"
#include "live/RecorderOptions.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/desktop/desktop_screen_fixture.h"
#include "tests/support/fake_community_service.h"
#include "util/community_address.h"

namespace desktop_capture_test {
namespace {

using desktop_screen_fixture::DesktopControllerTest;

class CaptureTest : public DesktopControllerTest {
 protected:
  void SetUp() override {
    DesktopControllerTest::SetUp();
    community_set_base_address(fake_.baseAddress());
    fake_.reply("/stream/create", 200, R"({"streamId":"42","server":"127.0.0.1","nanoPort":-1,"socketPort":1})");
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : {IMAppChatShowNotification, IMStreamStartNotification, IMStreamStopNotification}) {
      center->addObserver(observer_, name, NSAny(), [this, name](const NSNotification& note) {
        const NSAny object = note.object();
        heard_.push_back(std::string(name) + (object.isNil() ? "" : object.boolValue() ? " YES" : " NO"));
      });
    }
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
    LiveStream::endStreaming();
    IMVideoRecorder::stopCurrent();
    runUntil([] { return IMVideoRecorder::finishingParts() == 0; });
    IMVideoRecorder::free();
    IMVideoRecorder::clearUnfinished();
    for (const auto& floater : floaters()) floater->removeFromSuperview();
    community_set_base_address("");
    DesktopControllerTest::TearDown();
  }
  std::vector<std::shared_ptr<IMChatFloater>> floaters() const {
    std::vector<std::shared_ptr<IMChatFloater>> out;
    for (const auto& sub : screen_->view()->subviews())
      if (auto floater = std::dynamic_pointer_cast<IMChatFloater>(sub)) out.push_back(floater);
    return out;
  }
  // The controller at the root of the presented navigation controller.
  template <class T>
  std::shared_ptr<T> presented() const {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
    return nav && !nav->viewControllers().empty() ? std::dynamic_pointer_cast<T>(nav->viewControllers().front())
                                                  : nullptr;
  }
  std::shared_ptr<UIAlertController> topAlert() const {
    return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  }

  inkmoor_test::FakeCommunityService fake_;
  std::shared_ptr<int> observer_ = std::make_shared<int>();
  std::vector<std::string> heard_;
};

TEST_F(CaptureTest, TheChatFloaterFollowsTheShowRequests) {
  struct Case {
    NSAny object;
    size_t shown;
  } steps[] = {{NSAny(), 1}, {NSAny(), 0}, {NSAny(true), 1}, {NSAny(true), 1}, {NSAny(false), 0}, {NSAny(false), 0}};
  for (const auto& step : steps) {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppChatShowNotification, step.object);
    ASSERT_EQ(floaters().size(), step.shown);
  }
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppChatShowNotification, NSAny(true));
  auto floater = floaters().at(0);
  EXPECT_EQ(floater->sketch(), screen_->sketchView());
  EXPECT_EQ(floater->parentViewController(), screen_);
  // The floater sizes itself (from its stored chat size).
  EXPECT_FALSE(CGRectIsEmpty(floater->frame()));
}

TEST_F(CaptureTest, AStreamStopLeavesNoFloaterAndAStartKeepsTheOne) {
  for (bool shownBefore : {false, true}) {
    SCOPED_TRACE(shownBefore);
    if (shownBefore) NSNotificationCenter::defaultCenter()->postNotificationName(IMAppChatShowNotification, NSAny(true));
    heard_.clear();
    tapRow("livestream-stop");
    EXPECT_TRUE(floaters().empty());
    EXPECT_FALSE(LiveStream::isStreaming());
    EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
    const std::vector<std::string> stop = {"IMAppChatShowNotification YES", "IMStreamStopNotification",
                                           "IMAppChatShowNotification NO"};
    EXPECT_EQ(heard_, stop);
  }

  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppChatShowNotification, NSAny(true));
  const auto floater = floaters().at(0);
  heard_.clear();
  tapRow("livestream-start");
  ASSERT_EQ(floaters().size(), 1u);
  EXPECT_EQ(floaters()[0], floater);
  EXPECT_EQ(heard_, (std::vector<std::string>{"IMAppChatShowNotification YES", "IMStreamStartNotification"}));
  // Whatever the floater began, the stop ends.
  tapRow("livestream-stop");
  EXPECT_TRUE(floaters().empty());
  EXPECT_FALSE(LiveStream::isStreaming());
}

TEST_F(CaptureTest, TheOptionsDialogSeesTheCanvasAsItIsTurned) {
  auto canvas = screen_->sketchView();
  canvas->newSketch(CGSizeMake(1000, 3000));
  struct Case {
    double turn;
    CGFloat width, height;
  } cases[] = {{0, 1000, 3000}, {M_PI / 2, 3000, 1000}, {M_PI, 1000, 3000}, {-M_PI / 2, 3000, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turn);
    canvas->setTransform(CGAffineTransformMakeRotation(c.turn));
    tapRow("record-start");
    auto options = presented<RecorderOptions>();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->canvasSize().width, c.width);
    EXPECT_EQ(options->canvasSize().height, c.height);
    EXPECT_EQ(screen_->presentedViewController()->preferredContentSize().width, 320);
    EXPECT_EQ(screen_->presentedViewController()->preferredContentSize().height, 265);
    screen_->dismissViewControllerAnimated(false);
  }
}

TEST_F(CaptureTest, ARecordingReusesTheRecorderPausesResumesAndEndsInTheExportScreen) {
  auto canvas = screen_->sketchView();
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    auto before = existing ? IMVideoRecorder::createWithView(canvas) : nullptr;
    tapRow("record-start");
    auto options = presented<RecorderOptions>();
    ASSERT_TRUE(options && options->beginBlock());
    options->beginBlock()(0.5f);
    EXPECT_FALSE(screen_->presentedViewController());
    auto recorder = IMVideoRecorder::currentRecorder();
    ASSERT_TRUE(recorder);
    if (existing) {
      EXPECT_EQ(recorder, before);
    }
    EXPECT_EQ(recorder->view(), canvas);
    EXPECT_TRUE(IMVideoRecorder::isRecording());
    EXPECT_EQ(recorder->scale(), 0.5f);
    IMVideoRecorder::stopCurrent();
    IMVideoRecorder::free();
    ASSERT_TRUE(runUntil([] { return IMVideoRecorder::finishingParts() == 0; }));
    IMVideoRecorder::clearUnfinished();
  }

  tapRow("record-start");
  presented<RecorderOptions>()->beginBlock()(0.5f);
  tapRow("record-pause");
  EXPECT_FALSE(IMVideoRecorder::isRecording());
  EXPECT_TRUE(IMVideoRecorder::canResume());
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
  tapRow("record-resume");
  EXPECT_TRUE(IMVideoRecorder::isRecording());
  EXPECT_EQ(IMVideoRecorder::currentRecorder()->view(), canvas);
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);

  tapRow("record-stop");
  EXPECT_FALSE(IMVideoRecorder::isRecording());
  auto exporter = presented<RecorderExport>();
  ASSERT_TRUE(exporter);
  EXPECT_TRUE(RecorderExport::isVisible());
  EXPECT_EQ(exporter->nibName(), "RecorderExportPad");  // the fixture's device is a tablet
  EXPECT_EQ(exporter->sketchView(), canvas);
  EXPECT_EQ(screen_->presentedViewController()->modalPresentationStyle(), UIModalPresentationFullScreen);
  // "Resume": the screen goes at once and the recording goes on with the canvas.
  exporter->backTapped();
  EXPECT_FALSE(screen_->presentedViewController());
  EXPECT_TRUE(IMVideoRecorder::isRecording());
  EXPECT_EQ(IMVideoRecorder::currentRecorder()->view(), canvas);
}

TEST_F(CaptureTest, TheBroadcastPromptRunsTheChosenWord) {
  struct Case {
    const char* choice;
    std::vector<std::string> heard;
    const char* alert;  // what broadcast-start says here, or nullptr
  } cases[] = {
      {"Inkmoor", {"IMAppChatShowNotification YES", "IMStreamStartNotification"}, nullptr},
      // The screen recorder first asks which mode (answered "Cancel" below).
      {"Other...", {}, "You can include a view of your camera with the livestream if you want. Which mode would you like?"},
      {"Cancel", {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    heard_.clear();
    tapRow("prompt-broadcast");
    auto prompt = topAlert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->message(), "Broadcast to");
    ASSERT_TRUE(prompt->tapActionWithTitle(c.choice));
    ASSERT_TRUE(runUntil([&] { return !c.heard.empty() ? heard_.size() >= c.heard.size() : topAlert() != prompt; }));
    im_run_loop_drain();
    EXPECT_EQ(heard_, c.heard);
    auto alert = topAlert();
    EXPECT_EQ(alert ? alert->message() : "", c.alert ? c.alert : "");
    if (alert && !alert->tapActionWithTitle("Cancel")) alert->tapActionAtIndex(0);
    tapRow("livestream-stop");
    runUntil([&] { return !topAlert(); });
  }
}

TEST_F(CaptureTest, BroadcastWordsCloseTheMenuAndAskTheScreenRecorder) {
  std::vector<std::string> toasts;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppDesktopNotification, NSAny(), [&](const NSNotification& n) { toasts.push_back(n.object()["message"].string()); });
  struct Case {
    const char* word;
    const char* toast;
  } cases[] = {{"broadcast-pause", IMRecorder::kPausedMessage},
               {"broadcast-resume", IMRecorder::kResumedMessage},
               {"broadcast-stop", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    toasts.clear();
    tapRow(c.word);
    EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
    EXPECT_EQ(toasts, c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
  }
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
}  // namespace desktop_capture_test

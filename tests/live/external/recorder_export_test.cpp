// The recording export screen over real parts: the join, the speeds, a
// song shorter or longer than the video, custom durations, and the export
// to the photo library, with "Final.mov" read by ffprobe. Parts are tiny
// (64 × 48) and most hold one frame a second, so exports stay quick.
#include <gtest/gtest.h>

#include <fstream>

#include "live/IMVideoRecorder.h"
#include "live/PlayerView.h"
#include "live/RecorderExport.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/AVPlayer.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/live/live_screen_fixture.h"
#include "tests/media/movie_frames.h"

namespace {

// Notes each callback by name in the order it comes, so a test can compare the whole list and
// catch a callback too many as well as one missing.
class Delegate : public RecorderExportDelegate {
 public:
  void recorderResumeRecording() override { calls.push_back("resume"); }
  void recorderExportFinished() override { calls.push_back("finished"); }
  std::vector<std::string> calls;
};

// Each test first writes its parts where the recorder looks for them, then calls open(), which
// presents the screen and waits for the join; the helpers that use screen_ need that call first.
// An ASSERT inside a helper leaves only the helper, so the test itself goes on unless it checks
// for the failure.
class RecorderExportTest : public LiveScreenTest {
 protected:
  void SetUp() override {
    LiveScreenTest::SetUp();
    photos_ = (home_ / "Photos").string();
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder(photos_);
    MPMediaLibrary::setFolder((home_ / "Music").string());
    std::filesystem::create_directories(home_ / "Music");
  }
  // The screen and its navigation controller go before the libraries are reset and the base
  // fixture comes down. The photo library, the music folder and the chooser are shared by the
  // whole process, so a failure or folder set by one test would otherwise carry over to the next.
  void TearDown() override {
    screen_.reset();
    nav_.reset();
    MPMediaPickerController::setChooser(nullptr);
    UIPhotoLibrary::sharedPhotoLibrary()->setFailure(nullptr);
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder("");
    MPMediaLibrary::setFolder("");
    LiveScreenTest::TearDown();
  }
  // A part of `seconds` with one frame every `step` seconds (none for 0).
  static void writePart(uint32_t index, double seconds, double step = 1) {
    const std::string path = IMVideoRecorder::getFilenameForPart(index);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto m = media_test::makeMovieWriter(path, 64, 48);
    ASSERT_TRUE(m.writer && m.writer->startWriting());
    m.writer->startSessionAtSourceTime(kCMTimeZero);
    // Frames every `step`, and one closing the part 1/20 s before its end
    // (a part's last frame lasts 1/20 s, as the recorder's do).
    const int steps = int(std::lround(seconds / step));
    // The closing frame is added only when the step is longer than 1/20 s: at 0.05 the last
    // regular frame already stands there, and another would have the same time. So 2 s every 0.5 s
    // gives 4 steps and 5 frames, 2 s every 0.05 s gives 40 of both, and 0 s gives a file with no
    // frames.
    const int frames = steps > 0 && step > 0.05 ? steps + 1 : steps;
    for (int k = 0; k < frames; ++k) {
      CVPixelBufferRef buffer;
      ASSERT_EQ(CVPixelBufferPoolCreatePixelBuffer(nullptr, m.adaptor->pixelBufferPool(), &buffer), kCVReturnSuccess);
      CVPixelBufferLockBaseAddress(buffer, 0);
      media_test::drawArgbFrame(static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer)), 64, 48, k);
      CVPixelBufferUnlockBaseAddress(buffer, 0);
      // Times count in twentieths of a second. For 2 s every 0.5 s the regular frames stand at 0,
      // 10, 20 and 30 and the closing one at 2 × 20 − 1 = 39.
      const int64_t at = k < steps ? std::lround(k * step * 20) : std::lround(seconds * 20) - 1;
      ASSERT_TRUE(m.adaptor->appendPixelBuffer(buffer, CMTimeMake(at, 20)));
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<AVAssetWriter> weak = m.writer;
    m.writer->finishWritingWithCompletionHandler([done] { *done = true; });
    // The test's own reference has to go before the wait below, which lasts until the completion
    // handler has run and the writer itself is gone. If m kept the writer, the weak pointer would
    // never expire and the wait would fail.
    m = media_test::MovieWriter();
    ASSERT_TRUE(media_test::waitFor([&] { return done->load() && weak.expired(); }));
  }
  // A tone of `seconds` in the music library.
  void writeSong(const std::string& name, int seconds) {
    const std::string path = (home_ / "Music" / (name + ".wav")).string();
    ASSERT_EQ(inkmoor_test::runCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=8000:duration=" +
                                       std::to_string(seconds) + " -ac 1 '" + path + "'"),
              0);
  }
  // Runs main-queue work until `done` (real time, up to a minute).
  static bool until(const std::function<bool()>& done) {
    // The main queue is drained before every check, because blocks queued there do not run while
    // the test merely waits.
    return media_test::waitFor([&] {
      im_run_loop_drain();
      return done();
    });
  }
  // The screen as the drawing screen presents it, once the parts are joined.
  void open(const std::string& layout = RecorderExport::kPhoneLayout) {
    screen_ = RecorderExport::initWithNibName(layout);
    screen_->setDelegate(delegate_);
    nav_ = UINavigationController::make(screen_);
    IMStyle::styleNavigationBar(*nav_->navigationBar());
    root_->presentViewController(nav_, false);
    settle();
    // The join goes on after the screen is presented; a player and an enabled play button are the
    // sign that it is over. Tests read lengths and tracks straight after this.
    ASSERT_TRUE(until([&] { return screen_->player() && screen_->playButton()->isEnabled(); }));
  }
  // Picks the song named `name` through the picker (nothing: cancels).
  void pickSong(const std::string& name) {
    // The chooser stays installed after this call, until the next pickSong() or TearDown(), so it
    // captures its own copy of the name. A name that matches no title cancels quietly, so a
    // misspelt one shows up only in the checks that follow.
    MPMediaPickerController::setChooser([name](const std::vector<std::shared_ptr<MPMediaItem>>& items)
                                            -> std::optional<std::vector<size_t>> {
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->title() == name) return std::vector<size_t>{i};
      return std::nullopt;
    });
    screen_->selectMusicTapped();
    settle();
  }
  void chooseSpeed(long index) {
    // The handler is called by hand once the index is set, in place of a person's tap.
    screen_->speedSegments()->setSelectedSegmentIndex(index);
    screen_->speedChanged();
  }
  double seconds() const { return CMTimeGetSeconds(screen_->duration()); }
  // Exports and waits for the photo library's answer.
  void exportAndSave() {
    screen_->exportToPhotosTapped();
    // Both conditions count: the session has been dropped and an alert is up. That alert may tell
    // of success or of failure, so the caller checks its text and then closes it with answer().
    ASSERT_TRUE(until([&] { return !screen_->exportSession() && topAlert(); }));
  }
  std::map<std::string, std::string> probeFinal() const {
    return media_test::ffprobe(RecorderExport::outputPath(), "format=duration:stream=codec_type");
  }
  // Lists one stream type per line, such as "video\naudio\n". The map from probeFinal() holds a
  // single value for a key, so it could not show two streams that each have a codec_type.
  std::string streams() const {
    std::string out;
    inkmoor_test::runCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                                 RecorderExport::outputPath() + "'",
                             &out);
    return out;
  }
  void answer(const std::string& title) {
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    alert->tapActionWithTitle(title);
    settle();
  }

  std::string photos_;
  std::shared_ptr<RecorderExport> screen_;
  std::shared_ptr<UINavigationController> nav_;
  std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
};

// The two parts with frames make 2 + 3 = 5 s and two segments. The third file exists but holds no
// frame, and must add neither length nor a segment.
TEST_F(RecorderExportTest, PartsJoinAndEmptyOnesAreLeftOut) {
  writePart(0, 2, 0.5);
  writePart(1, 3, 0.5);
  writePart(2, 0);
  open();
  EXPECT_TRUE(RecorderExport::isVisible());
  EXPECT_EQ(screen_->videoParts(), 2u);
  EXPECT_NEAR(CMTimeGetSeconds(screen_->totalVideoSourceDuration()), 5.0, 1e-6);
  EXPECT_EQ(screen_->durationLabel()->text(), "0:05");
  EXPECT_EQ(screen_->videoTrack()->segments().size(), 2u);
  // The test's own references go first, so that they do not keep the screen alive past the
  // dismissal when isVisible() is asked.
  screen_.reset();
  nav_.reset();
  root_->dismissViewControllerAnimated(false);
  settle();
  EXPECT_FALSE(RecorderExport::isVisible());
}

TEST_F(RecorderExportTest, SpeedsAndSongsSetTheLength) {
  writePart(0, 60);
  writeSong("short", 20);
  writeSong("long", 90);
  open();
  ASSERT_NEAR(seconds(), 60, 1e-6);
  // The expected length is the 60 s of video divided by the speed, or the song's length if that is
  // shorter. The rows take segment 0 as half speed, 1 and -1 (nothing selected) as normal, then 2,
  // 3 and 4 as double, fourfold and eightfold. So segment 2 gives 30 s alone but 20 s with the
  // short song, while segment 3 gives 15 s and the 90 s song is cut to it.
  const struct {
    long speed;
    const char* song;  // "" for none
    double seconds;
    const char* label;
  } cases[] = {
      {2, "", 30, "0:30"},   {0, "", 120, "2:00"},    {-1, "", 60, "1:00"},  {4, "", 7.5, "0:07"},
      {2, "short", 20, "0:20"}, {0, "short", 20, "0:20"}, {1, "long", 60, "1:00"}, {3, "long", 15, "0:15"},
      {1, "", 60, "1:00"},  // cancelling the picker takes the song away
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + " " + c.song);
    // speedChanged() is not called here, so the right length depends on the song choice, or its
    // cancelling, reading the selected segment again. All rows share one screen, and each starts
    // with the song the row before left.
    screen_->speedSegments()->setSelectedSegmentIndex(c.speed);
    pickSong(c.song);
    EXPECT_NEAR(seconds(), c.seconds, 1e-6);
    // The label drops the fraction: 7.5 s reads "0:07".
    EXPECT_EQ(screen_->durationLabel()->text(), c.label);
    EXPECT_EQ(bool(screen_->audioTrack()), *c.song != 0);
    EXPECT_EQ(screen_->song() ? screen_->song()->title() : "", c.song);
    if (screen_->audioTrack()) {  // the song is cut where the video ends
      EXPECT_LE(CMTimeGetSeconds(CMTimeRangeGetEnd(screen_->audioTrack()->timeRange())), c.seconds + 1e-6);
    }
  }
  // An index beyond the segments falls back to normal speed.
  EXPECT_FLOAT_EQ(RecorderExport::speedForSegment(9), 1.0f);
}

TEST_F(RecorderExportTest, CustomDurationsBetweenASecondAndAnHour) {
  writePart(0, 60);
  open();
  // An answer is plain seconds or fields split by colons: "59:59" is 59 × 60 + 59 = 3599 and
  // "61:00" is 3660, over the hour. "nan" and "inf" must be refused too, and both get the message
  // about the lower bound.
  const struct {
    const char* answer;
    double seconds;  // 0: refused
    const char* refusal;
  } cases[] = {
      {"1:30", 90, ""},       {"59:59", 3599, ""},    {"2", 2, ""},          {"0.5", 0.5, ""},
      {"1:00:00", 3600, ""},  {"0", 0, "at least a second"}, {"", 0, "at least a second"},
      {"nan", 0, "at least a second"}, {"inf", 0, "at least a second"},
      {"3600.5", 0, "less than an hour"}, {"61:00", 0, "less than an hour"},
  };
  // Through the prompt once: it starts with the label's text.
  screen_->player()->pause();
  screen_->onTimeTapped();
  settle();
  auto prompt = topAlert();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->title(), "Custom duration");
  EXPECT_EQ(prompt->message(), "Please enter a duration for the video in seconds.");
  ASSERT_EQ(prompt->textFields().size(), 1u);
  EXPECT_EQ(prompt->textFields()[0]->text(), "1:00");
  prompt->textFields()[0]->setText("1:30");
  answer("OK");
  EXPECT_NEAR(seconds(), 90, 1e-3);
  EXPECT_EQ(screen_->durationLabel()->text(), "1:30");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.answer + "\"");
    // Every row starts again from 60 s. No accepted row asks for 60, so an accepted answer must
    // move the length, and a refused one must leave it where it was.
    screen_->applyCustomDuration("60");
    ASSERT_NEAR(seconds(), 60, 1e-3);
    screen_->applyCustomDuration(c.answer);
    if (c.seconds > 0) {
      EXPECT_FALSE(topAlert());
      EXPECT_NEAR(seconds(), c.seconds, 1e-3);
    } else {
      auto refusal = topAlert();
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->title(), "Invalid time");
      EXPECT_EQ(refusal->message(), std::string("Custom duration must be ") + c.refusal);
      EXPECT_NEAR(seconds(), 60, 1e-3);
      // The refusal has to be closed, or the next accepted row would find it still up and fail its
      // check for no alert.
      answer("OK");
    }
  }
}

TEST_F(RecorderExportTest, ExportSavesFinalMovieWithItsLengthAndMusicOnlyWhenChosen) {
  writePart(0, 6);
  writePart(1, 4);
  writeSong("tune", 30);
  open();
  // The parts make 6 + 4 = 10 s, and segment 2 doubles the speed, hence the 5 s below. The
  // tolerance of 0.06 s is a little more than one frame of 1/20 s.
  chooseSpeed(2);
  exportAndSave();
  EXPECT_EQ(topAlert()->message(), "Your recording has been saved to your photos library.");
  answer("OK");
  EXPECT_NEAR(std::stod(probeFinal().at("duration")), 5.0, 0.06);
  EXPECT_EQ(streams(), "video\n");
  ASSERT_EQ(UIPhotoLibrary::sharedPhotoLibrary()->savedFiles().size(), 1u);
  EXPECT_EQ(screen_->navigationItem().rightBarButtonItem()->style(), UIBarButtonItemStyleDone);

  // Again, with music and a custom length, over a spoiled file: written afresh.
  std::ofstream(RecorderExport::outputPath(), std::ios::trunc) << "not a movie";
  pickSong("tune");
  // The custom length replaces the 5 s that came from the speed. The song lasts 30 s, longer than
  // this, so the file should run 8 s and not be cut short by the music.
  screen_->applyCustomDuration("8");
  exportAndSave();
  answer("OK");
  EXPECT_NEAR(std::stod(probeFinal().at("duration")), 8.0, 0.06);
  EXPECT_EQ(streams(), "video\naudio\n");
  EXPECT_EQ(UIPhotoLibrary::sharedPhotoLibrary()->savedFiles().size(), 2u);
  EXPECT_TRUE(IMVideoRecorder::canResume());

  // Done: the parts go and the drawing screen is told.
  screen_->navigationItem().rightBarButtonItem()->performAction();
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"finished"});
  EXPECT_FALSE(IMVideoRecorder::canResume());
}

TEST_F(RecorderExportTest, RefusedPhotoLibraryKeepsThePartsAndResumeKeepsThemToo) {
  writePart(0, 3);
  open();
  // Only the library's answer is made to fail. The movie is still written to outputPath() with its
  // full 3 s, and the right-hand button must not turn to Done, since nothing was saved.
  UIPhotoLibrary::sharedPhotoLibrary()->setFailure(
      NSError::errorWithDomain(ALAssetsLibraryErrorDomain, -3310, "Data unavailable"));
  exportAndSave();
  EXPECT_EQ(topAlert()->title(), "Error");
  EXPECT_EQ(topAlert()->message(),
            "There was error exporting to your photos library. Please make sure you have allowed Inkmoor access to "
            "your Photos from the iOS Settings app and try again.");
  answer("OK");
  EXPECT_NEAR(std::stod(probeFinal().at("duration")), 3.0, 0.06);
  EXPECT_NE(screen_->navigationItem().rightBarButtonItem()->style(), UIBarButtonItemStyleDone);

  // Cancel asks first; "No" keeps everything.
  screen_->cancelTapped();
  settle();
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->message(), "Do you really want to discard this recording?");
  answer("No");
  EXPECT_TRUE(delegate_->calls.empty());
  // Going back asks nothing: the delegate hears "resume" at once, and the parts stay so that
  // recording can go on from them.
  screen_->backTapped();
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"resume"});
  EXPECT_TRUE(IMVideoRecorder::canResume());
}

TEST_F(RecorderExportTest, TheScreenAsAPersonSeesIt) {
  writePart(0, 2, 0.05);
  open();
  EXPECT_EQ(screen_->title(), "Video Export");
  EXPECT_EQ(screen_->navigationItem().leftBarButtonItem()->title(), "Resume");
  // The window and the navigation view get the same fixed size, so the picture's layout does not
  // hang on the size the fixture chose.
  window_->setFrame(CGRectMake(0, 0, 375, 560));
  nav_->view()->setFrame(CGRectMake(0, 0, 375, 560));
  settle();
  // The first picture of the preview.
  screen_->player()->seekToTime(kCMTimeZero);
  settle();
  // The picture below is for a person to look at and is not compared with anything; this is the
  // check that the preview really shows a frame.
  ASSERT_TRUE(screen_->playerView()->playerLayer()->contents());
  EXPECT_TRUE(UIViewWritePNG(nav_->view(), inkmoor_test::outputPath("recorder-export.png"), 2));
}

// On a tablet the controls keep to a centred column under the whole-width
// preview; on a phone they span the screen.
TEST_F(RecorderExportTest, TheTabletLayoutCentresTheControls) {
  writePart(0, 2, 0.05);
  // Both rows use the same width, so the difference comes from the layout alone. The tablet's
  // column is 540 wide: (1024 − 540) / 2 = 242 on the left and 242 + 540 = 782 on the right, each
  // moved in by a margin of 12. The phone has only the margins, 12 and 1024 − 12 = 1012.
  struct Case {
    const char* layout;
    CGFloat width, left, right;
  } cases[] = {{RecorderExport::kPadLayout, 1024, 242 + 12, 782 - 12}, {RecorderExport::kPhoneLayout, 1024, 12, 1012}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    open(c.layout);
    EXPECT_EQ(screen_->nibName(), c.layout);
    window_->setFrame(CGRectMake(0, 0, c.width, 700));
    nav_->view()->setFrame(CGRectMake(0, 0, c.width, 700));
    settle();
    EXPECT_EQ(screen_->playerView()->frame().size.width, c.width);
    EXPECT_EQ(CGRectGetMinX(screen_->speedSegments()->frame()), c.left);
    EXPECT_NEAR(CGRectGetMaxX(screen_->buttonExport()->frame()), c.right, 0.01);
    EXPECT_EQ(CGRectGetMinX(screen_->buttonMusic()->frame()), c.left);
    if (c.layout == std::string(RecorderExport::kPadLayout)) {
      screen_->player()->seekToTime(kCMTimeZero);
      settle();
      EXPECT_TRUE(UIViewWritePNG(nav_->view(), inkmoor_test::outputPath("recorder-export-pad.png"), 1));
    }
    // The next row presents a new screen from the same root, so this one has to be dismissed
    // first.
    root_->dismissViewControllerAnimated(false);
    settle();
  }
}

}  // namespace

// The time-lapse recorder: the regions the canvas reports, part numbering,
// parts left behind by an earlier launch, the pause, and frames that
// cannot be had.
#include <gtest/gtest.h>

#include "canvas/SketchViewHost.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"
#include "platform/foundation/ns_paths.h"
#include "platform/media/AVAssetWriter.h"
#include "tests/live/recorder_fixture.h"

namespace {

using VideoRecorderTest = RecorderTest;

// Exercises the time-lapse recorder through its static current recorder and through pointers the
// tests keep. The canvas reports changed regions through a hook in SketchViewHost, and the current
// recorder unites them until a frame is recorded. Part files on disk decide which number a start
// takes, while the user defaults hold the settings and the paused flag. The tests therefore
// prepare files or flags first, then check the files, the canvas's watches and the recorder's
// state.
TEST_F(VideoRecorderTest, CurrentRecorderGathersTheCanvasReports) {
  IMVideoRecorder::connectCanvas();
  SketchViewHost::markRecorderDirty(CGRectMake(0, 0, 5, 5));  // nobody records: dropped
  EXPECT_FALSE(IMVideoRecorder::currentRecorder());
  auto first = IMVideoRecorder::createWithView(canvas_);
  EXPECT_EQ(IMVideoRecorder::currentRecorder(), first);
  EXPECT_EQ(first->view(), canvas_);
  EXPECT_TRUE(CGRectIsNull(first->dirty()));
  SketchViewHost::markRecorderDirty(CGRectMake(10, 10, 5, 5));
  SketchViewHost::markRecorderDirty(CGRectMake(40, 0, 10, 10));
  // The union of x 10 to 15, y 10 to 15 and x 40 to 50, y 0 to 10 runs from 10, 0 to 50, 15, hence
  // 40 × 15.
  EXPECT_TRUE(CGRectEqualToRect(first->dirty(), CGRectMake(10, 0, 40, 15)));

  // The local pointer keeps the first recorder alive, so its region can be shown to stay as it was
  // while reports go to the second.
  auto second = IMVideoRecorder::createWithView(canvas_);  // the first is let go
  SketchViewHost::markRecorderDirty(CGRectMake(1, 1, 1, 1));
  EXPECT_TRUE(CGRectEqualToRect(first->dirty(), CGRectMake(10, 0, 40, 15)));
  EXPECT_TRUE(CGRectEqualToRect(second->dirty(), CGRectMake(1, 1, 1, 1)));

  IMVideoRecorder::free();
  EXPECT_FALSE(IMVideoRecorder::currentRecorder());
  EXPECT_FALSE(IMVideoRecorder::isRecording());
  SketchViewHost::markRecorderDirty(CGRectMake(2, 2, 1, 1));
  EXPECT_TRUE(CGRectEqualToRect(second->dirty(), CGRectMake(1, 1, 1, 1)));
  // The hook is global state, so it is cleared here to keep later tests from reporting through it.
  SketchViewHost::recorderMarkDirty() = nullptr;
}

// Parts 0 and 1 exist already, so the start must pick 2 and leave 3 alone. It also stores the size
// factor and orientation in the user defaults, and its watch on the canvas lasts until the
// recording is finished.
TEST_F(VideoRecorderTest, AStartWritesTheFirstMissingPart) {
  touch(IMVideoRecorder::getFilenameForPart(0));
  touch(IMVideoRecorder::getFilenameForPart(1));
  auto recorder = IMVideoRecorder::createWithView(canvas_);
  recorder->startWithSize(0.5f, false, false);
  EXPECT_TRUE(IMVideoRecorder::isRecording());
  EXPECT_TRUE(exists(IMVideoRecorder::getFilenameForPart(2)));
  EXPECT_FALSE(exists(IMVideoRecorder::getFilenameForPart(3)));
  const auto d = NSUserDefaults::standardUserDefaults();
  EXPECT_FLOAT_EQ(d->floatForKey("recResSize"), 0.5f);
  EXPECT_EQ(d->integerForKey("recOrientation"), IMVideoRecorder::kUpright);
  ASSERT_EQ(canvas_->watches().size(), 2u);  // the autosave's and the recorder's
  EXPECT_EQ(canvas_->watches()[1]->buffer()->size().width, recorder->getSize().width);
  finish(recorder);
  EXPECT_EQ(canvas_->watches().size(), 1u);
}

TEST_F(VideoRecorderTest, AStartOverAnOpenPartFinishesItFirst) {
  auto recorder = IMVideoRecorder::createWithView(canvas_);
  recorder->startWithSize(0.5f, false, false);
  changeAndRecord(recorder, 1);
  // The open part 0 already holds a frame. The second start has to close it, open part 1 and count
  // frames from 0 again; a watch left over from the first start would make the count below 3.
  recorder->startWithSize(0.5f, false, false);
  EXPECT_TRUE(recorder->recording());
  EXPECT_EQ(recorder->getFrame(), 0);
  EXPECT_EQ(canvas_->watches().size(), 2u);  // the autosave's and one of the recorder's
  EXPECT_TRUE(exists(IMVideoRecorder::getFilenameForPart(1)));
  finish(recorder);
}

// Every part name is taken by a file holding the three bytes "old". A start that finds no free
// number must leave no writer behind, and sizes still at 3 with an unchanged file count show that
// nothing was overwritten or added.
TEST_F(VideoRecorderTest, WithEveryPartPresentAStartShowsTheErrorAndTouchesNoFile) {
  for (uint32_t i = 0; i < IMVideoRecorder::kMaxParts; ++i) touch(IMVideoRecorder::getFilenameForPart(i), "old");
  auto recorder = IMVideoRecorder::createWithView(canvas_);
  recorder->startWithSize(1, false, false);
  turn();
  EXPECT_FALSE(recorder->recording());
  EXPECT_FALSE(recorder->writer());
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "Error");
  EXPECT_EQ(alert()->message(),
            "There was an error starting the video recording. Please try different settings or resolution.");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(IMVideoRecorder::recordingFolder())) {
    ++files;
    EXPECT_EQ(std::filesystem::file_size(e.path()), 3u) << e.path();
  }
  EXPECT_EQ(files, IMVideoRecorder::kMaxParts);
}

// Parts are taken from the temporary folder in number order up to the first gap: 0 and 1 move, 2
// is missing, so 3 stays where it is.
TEST_F(VideoRecorderTest, UnfinishedPartsMoveInAndThePauseHoldsTheResume) {
  const auto d = NSUserDefaults::standardUserDefaults();
  EXPECT_FALSE(IMVideoRecorder::checkForUnfinished());  // nothing recorded
  const std::string tmp = NSTemporaryDirectory();
  touch(tmp + "/Recording0.mov");
  touch(tmp + "/Recording1.mov");
  touch(tmp + "/Recording3.mov");  // after a gap: not part of the recording
  EXPECT_TRUE(IMVideoRecorder::checkForUnfinished());
  EXPECT_TRUE(exists(IMVideoRecorder::getFilenameForPart(0)));
  EXPECT_TRUE(exists(IMVideoRecorder::getFilenameForPart(1)));
  EXPECT_FALSE(exists(tmp + "/Recording1.mov"));
  EXPECT_TRUE(exists(tmp + "/Recording3.mov"));

  d->setBool(true, "recPaused");
  // The moved parts are still on disk, but the paused flag makes this check answer no and
  // canResume answer yes, so a paused recording is not reported as unfinished.
  EXPECT_FALSE(IMVideoRecorder::checkForUnfinished());
  EXPECT_TRUE(IMVideoRecorder::canResume());
  // Clearing drops both the flag and the part files, so neither can offer a resume afterwards.
  IMVideoRecorder::clearUnfinished();
  EXPECT_FALSE(d->boolForKey("recPaused"));
  EXPECT_FALSE(IMVideoRecorder::canResume());
  EXPECT_FALSE(exists(IMVideoRecorder::getFilenameForPart(1)));
}

TEST_F(VideoRecorderTest, PauseFinishesThePartAndResumeStartsTheNextWithTheSameSettings) {
  auto recorder = IMVideoRecorder::createWithView(canvas_);
  recorder->startWithSizeAndOrientation(0.5f, false, false, IMVideoRecorder::kUpsideDown);
  changeAndRecord(recorder, 1);
  IMVideoRecorder::pause();
  EXPECT_FALSE(IMVideoRecorder::isRecording());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("recPaused"));
  // Pausing closes the part completely, so resuming cannot append to it and has to open part 1.
  EXPECT_FALSE(recorder->writer());

  IMVideoRecorder::resumeWithView(canvas_);
  EXPECT_TRUE(IMVideoRecorder::isRecording());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("recPaused"));
  // Resuming reuses the existing recorder and does not create another; its orientation and
  // half-size width must survive the pause.
  EXPECT_EQ(IMVideoRecorder::currentRecorder(), recorder);
  EXPECT_EQ(recorder->orientation(), IMVideoRecorder::kUpsideDown);
  EXPECT_EQ(recorder->getSize().width, 160);
  EXPECT_TRUE(exists(IMVideoRecorder::getFilenameForPart(1)));
  finish(recorder);
}

TEST_F(VideoRecorderTest, WithoutAPixelBufferAFrameIsSkippedWithoutAdvancing) {
  auto recorder = IMVideoRecorder::createWithView(canvas_);
  recorder->startWithSize(0.5f, false, false);
  changeAndRecord(recorder, 1);
  changeAndRecord(recorder, 2);
  ASSERT_EQ(recorder->getFrame(), 2);
  // Recording a frame uses up the gathered region, so it is null again until the next change.
  EXPECT_TRUE(CGRectIsNull(recorder->dirty()));
  // A writer that stopped has no pool left to give buffers from.
  recorder->writer()->cancelWriting();
  // The image is 160 × 120 to match the half-size recording. Zero bytes per row lets the context
  // work out its own row length.
  CGContextRef c = CGBitmapContextCreate(nullptr, 160, 120, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaNoneSkipFirst);
  recorder->recordFrame(CGBitmapContextCreateImage(c));
  EXPECT_EQ(recorder->getFrame(), 2);
}

TEST_F(VideoRecorderTest, ViewOrientationCodesMapToVideoOrientations) {
  // Codes 1 to 4 map to themselves and 5 to 8 repeat them, so 6 gives 2. Code 0 falls back to 1.
  const int64_t expected[] = {1, 2, 3, 4, 1, 2, 3, 4, 1};
  for (int code = 0; code <= 8; ++code) EXPECT_EQ(IMVideoRecorder::orientationForViewCode(code), expected[code]) << code;
}

}  // namespace

// Time-lapse parts as ffprobe reads them: their size from the canvas, the
// scale and the canvas's turn; one frame per change at 20 frames a second;
// a part stopped in the background is still finished whole.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/uikit/UIApplication.h"
#include "tests/live/recorder_fixture.h"

namespace {

using RecorderMovieTest = RecorderTest;

// The presentation times of the part's video packets, in seconds.
std::vector<double> packetTimes(const std::string& path) {
  std::string out;
  inkmoor_test::runCommand(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + path + "'", &out);
  std::vector<double> times;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::stod(line));
  // Packets are listed in the order they are stored, which for H.264 may differ from the order
  // they are shown in; sorting gives the times as a viewer meets them.
  std::sort(times.begin(), times.end());
  return times;
}

TEST_F(RecorderMovieTest, PartSizeFollowsTheCanvasTheScaleAndTheTurn) {
  // The expected widths are multiples of 16, and the final scale follows from them. A width of
  // 1000 becomes 1008, so the scale is 1.008 and the height 700 × 1.008 = 705.6, cut to 705.
  // Turned by 90 degrees the canvas is 700 wide on screen: 704 / 700 is about 1.0057, and 1000 ×
  // 1.0057 gives 1005. The 1024 of the second row already fits, so its scale stays 0.5.
  const struct {
    CGFloat cw, ch;
    float scale;
    double turn;  // degrees on screen
    int w, h;
    float finalScale;
  } cases[] = {
      {1000, 700, 1, 0, 1008, 705, 1.008f},
      {2048, 1536, 0.5f, 0, 1024, 768, 0.5f},
      {1000, 700, 1, 90, 704, 1005, 704.f / 700.f},
  };
  // Each recording in the loop goes to the next part number, so the file to probe is counted along
  // with the rows.
  uint32_t part = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.cw)) + " x " + std::to_string(int(c.ch)) + " turned " +
                 std::to_string(int(c.turn)));
    resize(c.cw, c.ch);
    canvas_->setTransform(CGAffineTransformMakeRotation(c.turn * M_PI / 180));
    auto recorder = IMVideoRecorder::createWithView(canvas_);
    recorder->startWithSize(c.scale, false, false);
    ASSERT_TRUE(recorder->recording());
    EXPECT_EQ(recorder->getSize().width, c.w);
    EXPECT_EQ(recorder->getSize().height, c.h);
    EXPECT_FLOAT_EQ(recorder->scale(), c.finalScale);
    changeAndRecord(recorder, 1);
    changeAndRecord(recorder, 2);
    finish(recorder);
    const auto probe = media_test::ffprobe(IMVideoRecorder::getFilenameForPart(part++),
                                           "format=format_name:stream=codec_name,width,height,r_frame_rate");
    EXPECT_EQ(probe.at("codec_name"), "h264");
    // ffprobe names this format with a list of related names, so the test looks for "mov" within
    // it.
    EXPECT_NE(probe.at("format_name").find("mov"), std::string::npos);
    EXPECT_EQ(probe.at("width"), std::to_string(c.w));
    EXPECT_EQ(probe.at("height"), std::to_string(c.h));
    EXPECT_EQ(probe.at("r_frame_rate"), "20/1");
  }
}

TEST_F(RecorderMovieTest, OneFramePerChangeAtMostEveryTwentiethOfASecond) {
  auto recorder = IMVideoRecorder::createWithView(canvas_);
  recorder->startWithSize(0.5f, false, false);
  for (int k = 0; k < 10; ++k) {
    changeAndRecord(recorder, k);
    ASSERT_EQ(recorder->getFrame(), k + 1);
    // The pause of 0.3 s would hold six frames at 20 a second, so a recorder driven by the clock
    // alone would be caught here.
    if (k == 3) {  // idle time makes no frames
      wait(0.3);
      settle(recorder);
      EXPECT_EQ(recorder->getFrame(), k + 1);
    }
    if (k == 6) {  // a change right after a frame waits out the interval
      // This change waits only 0.01 s, less than the 0.05 s interval, so it has no frame yet. It
      // must share a frame with the next change: the following round still expects the count to
      // rise by just one.
      canvas_->setNeedsDisplayInRect(CGRectMake(0, 0, 8, 8));
      wait(0.01);
      settle(recorder);
      EXPECT_EQ(recorder->getFrame(), k + 1);
    }
  }
  ASSERT_EQ(recorder->getFrame(), 10);
  finish(recorder);
  const auto times = packetTimes(IMVideoRecorder::getFilenameForPart(0));
  ASSERT_EQ(times.size(), 10u);
  // Times follow the frame's number and not the clock: frame 4 stands at 0.2 s although the test
  // idled for 0.3 s just before it.
  for (size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], 0.05 * double(k), 1e-9) << k;
}

TEST_F(RecorderMovieTest, APartStoppedInTheBackgroundIsFinishedWhole) {
  auto app = UIApplication::sharedApplication();
  auto recorder = IMVideoRecorder::createWithView(canvas_);
  recorder->startWithSize(0.5f, false, false);
  for (int k = 0; k < 3; ++k) changeAndRecord(recorder, k);
  app->raiseEnterBackground();
  IMVideoRecorder::stopCurrent();
  recorder.reset();
  // With the test's reference and the recorder's own gone, only the finishing work is left to keep
  // the part alive until its file is complete.
  IMVideoRecorder::free();  // nobody holds the part any more
  ASSERT_TRUE(media_test::waitFor([] { return IMVideoRecorder::finishingParts() == 0; }));
  // One more turn of the main queue lets the background task be ended before it is counted.
  turn();
  EXPECT_EQ(app->backgroundTaskCount(), 0u);
  const auto probe = media_test::ffprobe(IMVideoRecorder::getFilenameForPart(0), "stream=nb_read_frames",
                                         "-count_frames");
  EXPECT_EQ(probe.at("nb_read_frames"), "3");
}

}  // namespace

namespace {

// Where the canvas's top-left corner lands in the video, for each way the
// picture may lie.
TEST_F(RecorderMovieTest, ThePictureLiesAsTheOrientationSays) {
  // At scale 0.5 the patch covers about 32 × 24 pixels of the video, or 24 × 32 after a quarter
  // turn, enough to hold the points tested near a corner.
  paint(*canvas_->getLayer(1), CGRectMake(0, 0, 64, 48), 0xffff0000u);  // red, top left
  canvas_->setNeedsDisplay();
  turn();
  // The order must match the corners array below, which is compared with these values by index.
  enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
  const struct {
    int64_t orientation;
    Corner red;
  } cases[] = {{IMVideoRecorder::kUpright, kTopLeft},
               {IMVideoRecorder::kUpsideDown, kBottomRight},
               {IMVideoRecorder::kQuarterLeft, kBottomLeft},
               {IMVideoRecorder::kQuarterRight, kTopRight}};
  uint32_t part = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto recorder = IMVideoRecorder::createWithView(canvas_);
    recorder->startWithSizeAndOrientation(0.5f, false, false, c.orientation);
    // Just over one frame interval of 0.05 s.
    wait(0.051);  // the first delivery: the whole canvas
    settle(recorder);
    ASSERT_EQ(recorder->getFrame(), 1);
    const int w = int(recorder->getSize().width), h = int(recorder->getSize().height);
    finish(recorder);
    const auto frames = media_test::ffmpegFrames(IMVideoRecorder::getFilenameForPart(part++), {0}, w, h,
                                                 (home_ / "frame.rgb").string());
    ASSERT_EQ(frames.size(), 1u);
    // Red at the middle of each corner's 8 × 8 patch.
    const auto redAt = [&](int x, int y) {
      // The frame is packed RGB, three bytes a pixel with no padding between rows. The limits are
      // loose because compression shifts the colours a little.
      const uint8_t* p = &frames[0][(size_t(y) * size_t(w) + size_t(x)) * 3];
      return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    const bool corners[] = {redAt(4, 4), redAt(w - 5, 4), redAt(4, h - 5), redAt(w - 5, h - 5)};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(corners[k], k == c.red) << "corner " << k;
  }
}

}  // namespace

// Starting without a canvas, then attaching one: canvas mode sends nothing
// (the watch belongs to the canvas given at the start), full-screen mode
// begins capturing the window. Full-screen frames arrive top row first,
// the first compared with zeros and the next holding only what changed;
// stopping while the capture thread runs returns.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <optional>

#include "live/LiveStream.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIColor.h"
#include "tests/live/recorder_fixture.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/fake_stream_server.h"
#include "platform/foundation/ns_json.h"
#include "util/community_address.h"

namespace inkmoor_test {
namespace {

struct FullScreenFrame {
  std::string map;  // the "jpgr" chunk's bytes
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
};

class StreamFullScreenTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    community_set_base_address(fake_.baseAddress());
    ASSERT_TRUE(server_.ready());
    fake_.reply("/stream/create", 200, NSJSONSerialization::stringWithJSONObject(server_.reply(9)));
    auto view = root_->view();
    view->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
    top_ = UIView::make(CGRectMake(0, 0, 400, 150));
    top_->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
    view->addSubview(top_);
  }
  void TearDown() override {
    LiveStream::endStreaming();
    RecorderTest::TearDown();
  }
  void start(const char* fullscreen) {
    LiveStream::beginStreamingSketch(nullptr, NSAny::dictionary({{"fullscreen", fullscreen}, {"rate", "0.05"}}));
    ASSERT_TRUE(im_run_loop_run_until([] { return LiveStream::streamId() == 9; }, 30));
  }
  // The next message at the PULL side, the main loop running meanwhile
  // (the capture thread draws the window there); none within `seconds`.
  std::optional<FullScreenFrame> next(double seconds) {
    std::optional<std::string> msg;
    im_run_loop_run_until([&] { return (msg = server_.pollMessage()).has_value(); }, seconds);
    if (!msg || msg->size() < 16) return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(msg->data());
    const size_t n = msg->size();
    const uint32_t mapLen = p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24;
    FullScreenFrame f;
    f.map.assign(reinterpret_cast<const char*>(p), 8 + mapLen);
    const uint8_t* jpeg = p + 16 + mapLen;
    const unsigned long jpegLen = n - 16 - mapLen;
    tjhandle dec = tjInitDecompress();
    int sub = 0, cs = 0;
    tjDecompressHeader3(dec, jpeg, jpegLen, &f.w, &f.h, &sub, &cs);
    f.rgb.resize(size_t(f.w) * size_t(f.h) * 3);
    EXPECT_EQ(tjDecompress2(dec, jpeg, jpegLen, f.rgb.data(), f.w, f.w * 3, f.h, TJPF_RGB, 0), 0);
    tjDestroy(dec);
    return f;
  }
  static bool has(const FullScreenFrame& f, const std::string& key, const std::string& value) {
    return f.map.find(char(0xa0 | key.size()) + key + char(0xa0 | value.size()) + value) != std::string::npos;
  }
  static std::array<int, 3> at(const FullScreenFrame& f, int x, int y) {
    const uint8_t* p = &f.rgb[(size_t(y) * size_t(f.w) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
  }
  static bool near(std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 24) return false;
    return true;
  }
  FakeCommunityService fake_;
  FakeStreamServer server_;
  std::shared_ptr<UIView> top_;
};

TEST_F(StreamFullScreenTest, WithoutACanvasOnlyFullScreenModeStartsOnceOneIsAttached) {
  struct Case {
    const char* fullscreen;
    bool sends;
  };
  for (const Case& c : {Case{"false", false}, Case{"true", true}}) {
    SCOPED_TRACE(c.fullscreen);
    start(c.fullscreen);
    EXPECT_EQ(LiveStream::current()->capturingFullScreen(), c.sends);
    EXPECT_FALSE(next(0.3));  // no canvas yet
    LiveStream::sketchAttach(canvas_);
    paint(*canvas_->getLayer(1), CGRectMake(10, 10, 20, 20), 0xff00ff00u);
    canvas_->setNeedsDisplayInRect(CGRectMake(10, 10, 20, 20));
    wait(0.25);
    const auto frame = next(c.sends ? 30 : 0.5);
    EXPECT_EQ(frame.has_value(), c.sends);
    EXPECT_EQ(canvas_->watches().size(), 1u);  // canvas mode watches only the canvas it started with
    LiveStream::endStreaming();
    LiveStream::sketchDetach(canvas_);
    while (next(0)) {
    }
  }
}

TEST_F(StreamFullScreenTest, FramesComeTopRowFirstAndThenOnlyWhatChanged) {
  start("true");
  LiveStream::sketchAttach(canvas_);
  // 400 × 300 points: the longer side becomes 512 pixels, the other
  // 300 × (512 / 400 in single precision) = 383.99..., cut to 383.
  const auto first = next(30);
  ASSERT_TRUE(first);
  EXPECT_TRUE(has(*first, "sw", "512") && has(*first, "sh", "383"));
  EXPECT_TRUE(has(*first, "x", "0") && has(*first, "y", "0"));  // compared with zeros: all of it
  ASSERT_EQ(first->w, 512);
  ASSERT_EQ(first->h, 383);
  EXPECT_TRUE(near(at(*first, 256, 20), {255, 0, 0}));   // the red strip is at the top
  EXPECT_TRUE(near(at(*first, 256, 360), {0, 0, 255}));  // the blue below it

  top_->setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
  const auto second = next(30);
  ASSERT_TRUE(second);
  EXPECT_TRUE(has(*second, "y", "0"));
  EXPECT_EQ(second->w, 512);
  EXPECT_EQ(second->h, 192);  // 150 points × 1.28, on the 8-pixel grid
  EXPECT_TRUE(near(at(*second, 256, 100), {0, 255, 0}));
  LiveStream::endStreaming();  // the capture thread is running: stopping still returns
  EXPECT_FALSE(LiveStream::isStreaming());
}

}  // namespace
}  // namespace inkmoor_test

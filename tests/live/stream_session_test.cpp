// The live-stream session against the fake community service: start values
// reach the create request percent-encoded and intact, a failed create
// shows the alert, still sends the stop request with stream 0 and posts the
// stopped notification twice; form values outside their ranges take their
// defaults; buffering signals double the interval up to its ceiling.
#include <gtest/gtest.h>

#include "live/LiveStream.h"
#include "live/LiveStreamOutput.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/fake_community_service.h"
#include "util/community_address.h"

namespace inkmoor_test {
namespace {

// Runs live-stream sessions against a fake community service and counts the stopped notifications
// they post. Some tests go through the static LiveStream calls and turn the run loop until the
// reply has been handled; the settings tests build LiveStream objects directly and read their
// values after startStream. The service address has to be set before a session starts, since
// starting sends a request. Teardown ends the current stream while the observer is still
// registered, then removes it because its callback holds the fixture's pointer.
class StreamSession : public testing::Test {
 protected:
  void SetUp() override {
    community_set_base_address(fake_.baseAddress());
    NSNotificationCenter::defaultCenter()->addObserver(observer_, IMStreamStoppedNotification, NSAny(),
                                                       [this](const NSNotification&) { ++stopped_; });
  }
  void TearDown() override {
    LiveStream::endStreaming();
    NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
  }
  FakeCommunityService fake_;
  std::shared_ptr<int> observer_ = std::make_shared<int>();
  int stopped_ = 0;
};

TEST_F(StreamSession, FailedCreateStillStopsWithStreamZeroAndNotifiesTwice) {
  // Both bodies arrive with status 200, so the failure has to be recognised from the body: once
  // valid JSON without a stream, once text that does not parse.
  for (const char* body : {R"({"error":"busy"})", "not json"}) {
    SCOPED_TRACE(body);
    fake_.reply("/stream/create", 200, body);
    stopped_ = 0;
    // The fake keeps its requests across both rounds, so the wait below asks for one more stop
    // than before this round.
    const size_t stopsBefore = fake_.requestsTo("/stream/stop").size();
    // The ampersand and equals sign in the title would split the query into extra items if they
    // were sent unescaped.
    LiveStream::beginStreamingSketch(nullptr, NSAny::dictionary({{"title", "a&b=c"}, {"rate", "0.5"}}));
    EXPECT_TRUE(LiveStream::isStreaming());
    EXPECT_EQ(LiveStream::streamId(), 0);  // pending
    ASSERT_TRUE(im_run_loop_run_until([&] { return stopped_ == 2; }, 30));
    // The notifications do not prove that the stop request has reached the service, so it is
    // awaited separately before its query is read.
    ASSERT_TRUE(fake_.waitForRequests("/stream/stop", static_cast<int>(stopsBefore) + 1, 30));
    EXPECT_FALSE(LiveStream::isStreaming());
    EXPECT_EQ(fake_.requestsTo("/stream/stop").back().queryItems["stream"], "0");
    const auto create = fake_.requestsTo("/stream/create").back();
    EXPECT_EQ(create.queryItems.at("title"), "a&b=c");
    EXPECT_EQ(create.queryItems.at("rate"), "0.5");
  }
}

TEST_F(StreamSession, GoodReplyStartsWithItsStreamId) {
  // The id comes as a string, yet the session and the notification must both give it as the number
  // 42.
  fake_.reply("/stream/create", 200, R"({"streamId":"42","server":"127.0.0.1","nanoPort":-1,"socketPort":1})");
  int started = 0;
  // Registered under the fixture's token, so the removal in TearDown covers this callback too.
  NSNotificationCenter::defaultCenter()->addObserver(observer_, IMStreamStartedNotification, NSAny(),
                                                     [&](const NSNotification& n) {
                                                       EXPECT_EQ(n.userInfo()["streamId"].integerValue(), 42);
                                                       ++started;
                                                     });
  LiveStream::beginStreamingSketch(nullptr, NSAny::dictionary());
  ASSERT_TRUE(im_run_loop_run_until([&] { return started == 1; }, 30));
  EXPECT_EQ(LiveStream::streamId(), 42);
  LiveStream::endStreaming();
  EXPECT_TRUE(fake_.waitForRequests("/stream/stop", 1, 30));
  EXPECT_EQ(fake_.requestsTo("/stream/stop").back().queryItems["stream"], "42");
  // An ordinary stop notifies once, unlike the failed create with its two.
  EXPECT_EQ(stopped_, 1);
}

// Starting sends a create request: to the fake service, never out.
using StreamSettings = StreamSession;

TEST_F(StreamSettings, FormValuesOutsideTheirRangesTakeTheDefaults) {
  struct Case {
    const char* key;
    const char* value;
    float expected;
    // A plain function pointer is enough because the lambdas below capture nothing. The integer
    // settings are cast to float so that one table can hold them all.
    float (*read)(const LiveStream&);
  };
  auto rate = [](const LiveStream& s) { return s.rate(); };
  auto limit = [](const LiveStream& s) { return s.rateLimit(); };
  auto size = [](const LiveStream& s) { return float(s.imageSize()); };
  auto dur = [](const LiveStream& s) { return s.realtimeAudioDuration(); };
  auto kbps = [](const LiveStream& s) { return float(s.realtimeAudioKbps()); };
  // A value out of range falls back to the default and is not moved to the nearest bound: an
  // imageSize of 99999999 gives 512, and a rateLimit of 1e9 gives 2.5.
  const Case cases[] = {
      {"rate", "0.5", 0.5f, rate},         {"rate", "0", 0.2f, rate},          {"rate", "-3", 0.2f, rate},
      {"rate", "nan", 0.2f, rate},         {"rateLimit", "1e9", 2.5f, limit},  {"rateLimit", "5", 5, limit},
      {"imageSize", "1024", 1024, size},   {"imageSize", "99999999", 512, size}, {"imageSize", "0", 512, size},
      {"realtimeAudioDuration", "0", 2, dur}, {"realtimeAudioDuration", "4", 4, dur},
      {"realtimeAudioKbps", "-16", 16, kbps}, {"realtimeAudioKbps", "32", 32, kbps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Each case gets a new session with a single key, so no earlier value can carry over.
    auto s = std::make_shared<LiveStream>(nullptr, NSAny::dictionary({{c.key, c.value}}));
    s->startStream();
    EXPECT_FLOAT_EQ(c.read(*s), c.expected);
  }
}

TEST_F(StreamSettings, ModesNeedExactlyTrueAndBufferingDoublesUpToTheCeiling) {
  // Only the exact string counts: other letter case, the number 1 and a trailing space all leave
  // both modes off.
  for (const NSAny& v : {NSAny("TRUE"), NSAny(1), NSAny("true ")}) {
    auto s = std::make_shared<LiveStream>(nullptr, NSAny::dictionary({{"fullscreen", v}, {"realtimeAudio", v}}));
    s->startStream();
    EXPECT_FALSE(s->fullscreen());
    EXPECT_FALSE(s->sessionRealtimeAudio());
  }
  auto s = std::make_shared<LiveStream>(nullptr, NSAny::dictionary());
  s->startStream();
  std::vector<float> rates;
  // The rate starts at its default of 0.2 and doubles with each post: 0.4, 0.8, 1.6. The next
  // doubling would be 3.2 and is held at 2.5, where it stays. Reading the rate right after the
  // post relies on the observer running before the post returns.
  for (int i = 0; i < 5; ++i) {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMStreamBufferingNotification, NSAny::dictionary());
    rates.push_back(s->rate());
  }
  EXPECT_EQ(rates, (std::vector<float>{0.4f, 0.8f, 1.6f, 2.5f, 2.5f}));
}

}  // namespace
}  // namespace inkmoor_test

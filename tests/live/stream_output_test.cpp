// The stream output against the loopback fake stream server (a nanomsg PULL
// socket and a TCP listener). Push messages carry the
// "jpgr" map and the JPEG in order; the side connection gets one "init"
// chunk with the reply; load is shed in blocks of 25 past 50 queued sends
// with one buffering message per 30 s; audio without the PUSH side goes to
// TCP as "audi"; teardown with the server gone returns.
#include <gtest/gtest.h>
#include <msgpack.h>

#include <cstring>

#include "canvas/SketchView.h"
#include "live/LiveStreamChunks.h"
#include "live/LiveStreamOutput.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/fake_stream_server.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::FakeStreamServer;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// True once `bytes` hold `chunks` whole chunks (and perhaps more).
bool holdsChunks(const std::string& bytes, int chunks) {
  size_t at = 0;
  for (int i = 0; i < chunks; ++i) {
    if (bytes.size() < at + 8) return false;
    at += 8 + le32(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 4);
  }
  return bytes.size() >= at;
}

// The map of a "jpgr" chunk as JSON-like text of its keys' kinds and values.
std::map<std::string, std::string> readMap(const uint8_t* p, size_t n) {
  msgpack_unpacked u;
  msgpack_unpacked_init(&u);
  std::map<std::string, std::string> out;
  if (msgpack_unpack_next(&u, reinterpret_cast<const char*>(p), n, nullptr) == MSGPACK_UNPACK_SUCCESS &&
      u.data.type == MSGPACK_OBJECT_MAP) {
    for (uint32_t i = 0; i < u.data.via.map.size; ++i) {
      const msgpack_object_kv& kv = u.data.via.map.ptr[i];
      const std::string key(kv.key.via.str.ptr, kv.key.via.str.size);
      const msgpack_object& v = kv.val;
      if (v.type == MSGPACK_OBJECT_STR) out[key] = "s:" + std::string(v.via.str.ptr, v.via.str.size);
      if (v.type == MSGPACK_OBJECT_POSITIVE_INTEGER) out[key] = "i:" + std::to_string(v.via.u64);
      if (v.type == MSGPACK_OBJECT_FLOAT64) out[key] = "d:" + std::to_string(v.via.f64);
    }
  }
  msgpack_unpacked_destroy(&u);
  return out;
}

TEST(LiveStreamOutput, PushMessagesCarryTheMapThenTheJpegAndTheSideGetsInit) {
  FakeStreamServer server;
  ASSERT_TRUE(server.ready());
  const NSAny reply = NSAny::dictionary({{"streamId", "42"}, {"token", "t0k"}, {"server", "127.0.0.1:8080"},
                                         {"nanoPort", server.nanoPort()}, {"socketPort", server.socketPort()}});
  auto output = LiveStreamOutput::create();
  output->connect(reply);
  ASSERT_GE(output->nanoSocket(), 0);
  const NSBytes jpeg(1000, 0xAB);
  for (int i = 0; i < 3; ++i)
    output->outputVideo(jpeg, NSAny::dictionary({{"streamId", "42"}, {"x", std::to_string(i)}, {"time", 1.5}}));
  for (int i = 0; i < 3; ++i) {
    const auto msg = server.nextMessage(20);
    ASSERT_TRUE(msg);
    ASSERT_GT(msg->size(), 16u);
    const auto* p = reinterpret_cast<const uint8_t*>(msg->data());
    EXPECT_EQ(msg->substr(0, 4), "rgpj");
    const uint32_t mapLen = le32(p + 4);
    EXPECT_EQ(msg->size(), 8 + mapLen + 8 + 1000);
    auto map = readMap(p + 8, mapLen);
    EXPECT_EQ(map["streamId"], "i:42");
    EXPECT_EQ(map["token"], "s:t0k");
    EXPECT_EQ(map["x"], "s:" + std::to_string(i));  // in order
    EXPECT_EQ(map["time"], "d:1.500000");
    EXPECT_EQ(msg->substr(8 + mapLen, 4), "atad");
    EXPECT_EQ(le32(p + 12 + mapLen), 1000u);
  }
  // Read while the output lives (letting it go may drop what it had not written yet).
  ASSERT_TRUE(server.waitForSide([](const std::string& b, bool) { return holdsChunks(b, 1); }, 20));
  output.reset();
  ASSERT_TRUE(server.waitForSide([](const std::string&, bool closed) { return closed; }, 20));
  const std::string init = server.sideBytes();
  EXPECT_EQ(init.substr(0, 4), "tini");
  EXPECT_EQ(le32(reinterpret_cast<const uint8_t*>(init.data()) + 4), init.size() - 8);  // one chunk, nothing else
  const NSAny back = NSJSONSerialization::JSONObjectWithData(NSAny::data(NSBytes(init.begin() + 8, init.end())), 0, nullptr);
  EXPECT_EQ(back, reply);
}

TEST(LiveStreamOutput, RepliesWithoutPortsAndTokenTakeTheDefaults) {
  auto output = LiveStreamOutput::create();
  output->connect(NSAny::dictionary({{"server", "127.0.0.1:8080"}}));
  EXPECT_EQ(output->authToken(), "");
  EXPECT_EQ(output->server(), "127.0.0.1:8080");
  EXPECT_EQ(output->streamId(), 0);
  EXPECT_EQ(output->supplementHeader(NSAny::dictionary({{"token", 5}}))["token"], NSAny(""));
}

TEST(LiveStreamOutput, OverflowShedsTheOldestTwentyFiveWithOneMessagePerThirtySeconds) {
  auto output = LiveStreamOutput::create();
  output->connect(NSAny::dictionary({{"server", "127.0.0.1"}, {"nanoPort", inkmoor_test::freeLoopbackPort()}, {"socketPort", inkmoor_test::freeLoopbackPort()}}));
  ASSERT_TRUE(output->queue());
  output->queue()->setSuspended(true);  // the PULL side paused: nothing leaves
  int toasts = 0, buffering = 0;
  auto observer = std::make_shared<int>();
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(observer, IMAppDesktopNotification, NSAny(), [&](const NSNotification& note) {
    EXPECT_EQ(note.object()["message"], NSAny(kStreamBufferingMessage));
    EXPECT_EQ(note.object()["duration"].doubleValue(), 3.0);
    ++toasts;
  });
  center->addObserver(observer, IMStreamBufferingNotification, NSAny(), [&](const NSNotification&) { ++buffering; });
  const NSBytes jpeg(10, 1);
  for (int i = 0; i < 51; ++i) output->outputVideo(jpeg, NSAny::dictionary());
  im_run_loop_drain();
  EXPECT_EQ(output->queuedSends(), 51u);  // the frame that found exactly 50 was only queued
  EXPECT_EQ(toasts, 0);
  output->outputVideo(jpeg, NSAny::dictionary());
  im_run_loop_drain();
  EXPECT_EQ(output->queuedSends(), 27u);
  EXPECT_EQ(toasts, 1);
  EXPECT_EQ(buffering, 1);
  for (int i = 0; i < 25; ++i) output->outputVideo(jpeg, NSAny::dictionary());
  im_run_loop_drain();
  EXPECT_EQ(output->queuedSends(), 27u);  // the 25th found 51 again: shed again, silently
  EXPECT_EQ(toasts, 1);
  center->removeObserver(observer.get());
  output->queue()->setSuspended(false);
}

TEST(LiveStreamOutput, WithoutPushSideAudioGoesToTcpAsAudiChunks) {
  FakeStreamServer server;
  ASSERT_TRUE(server.ready());
  auto output = LiveStreamOutput::create();
  // A host nanomsg cannot parse leaves no PUSH socket.
  output->connect(NSAny::dictionary({{"server", "127.0.0.1"}, {"nanoPort", -5}, {"socketPort", server.socketPort()}}));
  ASSERT_EQ(output->nanoSocket(), -1);
  output->outputAudio(NSBytes{'m', '4', 'a'}, NSAny::dictionary({{"m4a", true}}));
  ASSERT_TRUE(im_run_loop_run_until([&] { return holdsChunks(server.sideBytes(), 2); }, 20));
  output.reset();
  EXPECT_FALSE(server.pollMessage());  // nothing went over PUSH
  const std::string got = server.sideBytes();
  const size_t initLen = le32(reinterpret_cast<const uint8_t*>(got.data()) + 4);
  EXPECT_EQ(got.substr(0, 4), "tini");
  ASSERT_EQ(got.size(), 8 + initLen + 8 + 3);
  EXPECT_EQ(got.substr(8 + initLen), std::string("idua\x03\0\0\0m4a", 11));
}

TEST(LiveStreamOutput, TeardownWithTheServerGoneReturns) {
  LiveStreamOutput::setSendTimeout(1000);
  auto output = LiveStreamOutput::create();
  output->connect(NSAny::dictionary({{"server", "127.0.0.1"}, {"nanoPort", inkmoor_test::freeLoopbackPort()}, {"socketPort", inkmoor_test::freeLoopbackPort()}}));
  for (int i = 0; i < 5; ++i) output->outputVideo(NSBytes(100, 1), NSAny::dictionary());
  output.reset();  // a send that can never complete gives up; the rest are cancelled
  LiveStreamOutput::setSendTimeout(5000);
  SUCCEED();
}

}  // namespace

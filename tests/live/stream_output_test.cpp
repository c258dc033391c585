// The stream output against loopback peers: a nanomsg PULL socket and a TCP
// listener, each on a port the system chose. Push messages carry the
// "jpgr" map and the JPEG in order; the side connection gets one "init"
// chunk with the reply; load is shed in blocks of 25 past 50 queued sends
// with one buffering message per 30 s; audio without the PUSH side goes to
// TCP as "audi"; teardown with the server gone returns.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <msgpack.h>
#include <nanomsg/nn.h>
#include <nanomsg/pipeline.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "canvas/SketchView.h"
#include "live/LiveStreamChunks.h"
#include "live/LiveStreamOutput.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/test_support.h"

namespace {

std::string readChunks(int listener) {
  const int c = accept(listener, nullptr, nullptr);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(c);
  return got;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The first whole chunk the side connection sends, read while the output
// lives (letting it go may drop what it had not written yet); empty when
// none comes within 20 s.
std::string firstChunk(int listener) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 20000) != 1) return "";
  const int c = accept(listener, nullptr, nullptr);
  std::string got;
  char buf[4096];
  p.fd = c;
  while (got.size() < 8 || got.size() < 8 + le32(reinterpret_cast<const uint8_t*>(got.data()) + 4)) {
    if (poll(&p, 1, 20000) != 1) break;
    const ssize_t n = read(c, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(c);
  return got;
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
  uint16_t sidePort;
  const int side = inkmoor_test::loopbackSocket(&sidePort, true);
  const uint16_t pullPort = inkmoor_test::freeLoopbackPort();
  const int pull = nn_socket(AF_SP, NN_PULL);
  ASSERT_GE(nn_bind(pull, ("tcp://127.0.0.1:" + std::to_string(pullPort)).c_str()), 0);
  const int recvTimeout = 20000;
  nn_setsockopt(pull, NN_SOL_SOCKET, NN_RCVTIMEO, &recvTimeout, sizeof recvTimeout);

  const NSAny reply = NSAny::dictionary({{"streamId", "42"}, {"token", "t0k"}, {"server", "127.0.0.1:8080"},
                                         {"nanoPort", pullPort}, {"socketPort", sidePort}});
  auto output = LiveStreamOutput::create();
  output->connect(reply);
  ASSERT_GE(output->nanoSocket(), 0);
  const NSBytes jpeg(1000, 0xAB);
  for (int i = 0; i < 3; ++i)
    output->outputVideo(jpeg, NSAny::dictionary({{"streamId", "42"}, {"x", std::to_string(i)}, {"time", 1.5}}));
  for (int i = 0; i < 3; ++i) {
    void* msg = nullptr;
    const int n = nn_recv(pull, &msg, NN_MSG, 0);
    ASSERT_GT(n, 16);
    const auto* p = static_cast<const uint8_t*>(msg);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "rgpj");
    const uint32_t mapLen = le32(p + 4);
    EXPECT_EQ(static_cast<size_t>(n), 8 + mapLen + 8 + 1000);
    auto map = readMap(p + 8, mapLen);
    EXPECT_EQ(map["streamId"], "i:42");
    EXPECT_EQ(map["token"], "s:t0k");
    EXPECT_EQ(map["x"], "s:" + std::to_string(i));  // in order
    EXPECT_EQ(map["time"], "d:1.500000");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 8 + mapLen), 4), "atad");
    EXPECT_EQ(le32(p + 12 + mapLen), 1000u);
    nn_freemsg(msg);
  }
  const std::string init = firstChunk(side);
  output.reset();
  ASSERT_GE(init.size(), 8u);
  EXPECT_EQ(init.substr(0, 4), "tini");
  EXPECT_EQ(le32(reinterpret_cast<const uint8_t*>(init.data()) + 4), init.size() - 8);  // one chunk
  const NSAny back = NSJSONSerialization::JSONObjectWithData(NSAny::data(NSBytes(init.begin() + 8, init.end())), 0, nullptr);
  EXPECT_EQ(back, reply);
  nn_close(pull);
  close(side);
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
  uint16_t sidePort;
  const int side = inkmoor_test::loopbackSocket(&sidePort, true);
  auto output = LiveStreamOutput::create();
  // A host nanomsg cannot parse leaves no PUSH socket.
  output->connect(NSAny::dictionary({{"server", "127.0.0.1"}, {"nanoPort", -5}, {"socketPort", sidePort}}));
  ASSERT_EQ(output->nanoSocket(), -1);
  output->outputAudio(NSBytes{'m', '4', 'a'}, NSAny::dictionary({{"m4a", true}}));
  im_run_loop_run_until([] { return false; }, 0.3);
  output.reset();
  const std::string got = readChunks(side);
  const size_t initLen = le32(reinterpret_cast<const uint8_t*>(got.data()) + 4);
  ASSERT_EQ(got.size(), 8 + initLen + 8 + 3);
  EXPECT_EQ(got.substr(8 + initLen), std::string("idua\x03\0\0\0m4a", 11));
  close(side);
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

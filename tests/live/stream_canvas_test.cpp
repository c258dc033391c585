// Canvas mode end to end: a good create reply registers a watch whose
// buffer has 512 on the canvas's longer side, a painted change reaches the
// PULL side as a "jpgr" message carrying the frame size, and stopping
// removes the watch.
#include <gtest/gtest.h>
#include <msgpack.h>
#include <nanomsg/nn.h>
#include <nanomsg/pipeline.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "live/LiveStream.h"
#include "tests/live/recorder_fixture.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/test_support.h"
#include "util/community_address.h"

namespace inkmoor_test {
namespace {

using StreamCanvasTest = RecorderTest;

TEST_F(StreamCanvasTest, ChangedCanvasReachesThePullSideAndStopRemovesTheWatch) {
  resize(1024, 768);
  FakeCommunityService fake;
  community_set_base_address(fake.baseAddress());
  const uint16_t port = inkmoor_test::freeLoopbackPort();
  const int pull = nn_socket(AF_SP, NN_PULL);
  ASSERT_GE(nn_bind(pull, ("tcp://127.0.0.1:" + std::to_string(port)).c_str()), 0);
  fake.reply("/stream/create", 200,
             R"({"streamId":7,"server":"127.0.0.1","nanoPort":)" + std::to_string(port) + R"(,"socketPort":1})");
  LiveStream::beginStreamingSketch(canvas_, NSAny::dictionary());
  ASSERT_TRUE(im_run_loop_run_until([] { return LiveStream::streamId() == 7; }, 30));
  ASSERT_EQ(canvas_->watches().size(), 2u);
  EXPECT_EQ(canvas_->watches()[1]->buffer()->size().width, 512);
  EXPECT_EQ(canvas_->watches()[1]->buffer()->size().height, 384);
  paint(*canvas_->getLayer(1), CGRectMake(100, 100, 40, 40), 0xffff0000u);
  canvas_->setNeedsDisplayInRect(CGRectMake(100, 100, 40, 40));
  wait(0.25);
  const int recvTimeout = 20000;  // the send runs on the output's own queue
  nn_setsockopt(pull, NN_SOL_SOCKET, NN_RCVTIMEO, &recvTimeout, sizeof recvTimeout);
  void* msg = nullptr;
  const int n = nn_recv(pull, &msg, NN_MSG, 0);
  ASSERT_GT(n, 16);
  EXPECT_EQ(std::string(static_cast<const char*>(msg), 4), "rgpj");
  const std::string body(static_cast<const char*>(msg), static_cast<size_t>(n));
  EXPECT_NE(body.find("\xa2sw\xa3" "512"), std::string::npos);
  EXPECT_NE(body.find("\xa2sh\xa3" "384"), std::string::npos);
  nn_freemsg(msg);
  LiveStream::endStreaming();
  EXPECT_EQ(canvas_->watches().size(), 1u);
  nn_close(pull);
}

}  // namespace
}  // namespace inkmoor_test

// Canvas mode end to end: a good create reply registers a watch whose
// buffer has 512 on the canvas's longer side, a painted change reaches the
// PULL side as a "jpgr" message carrying the frame size, and stopping
// removes the watch. A failed create shows the error alert.
#include <gtest/gtest.h>

#include "live/LiveStream.h"
#include "tests/live/recorder_fixture.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/fake_stream_server.h"
#include "platform/foundation/ns_json.h"
#include "util/community_address.h"

namespace inkmoor_test {
namespace {

using StreamCanvasTest = RecorderTest;

TEST_F(StreamCanvasTest, ChangedCanvasReachesThePullSideAndStopRemovesTheWatch) {
  resize(1024, 768);
  FakeCommunityService fake;
  community_set_base_address(fake.baseAddress());
  FakeStreamServer server;
  ASSERT_TRUE(server.ready());
  fake.reply("/stream/create", 200, NSJSONSerialization::stringWithJSONObject(server.reply(7)));
  LiveStream::beginStreamingSketch(canvas_, NSAny::dictionary());
  ASSERT_TRUE(im_run_loop_run_until([] { return LiveStream::streamId() == 7; }, 30));
  ASSERT_EQ(canvas_->watches().size(), 2u);
  EXPECT_EQ(canvas_->watches()[1]->buffer()->size().width, 512);
  EXPECT_EQ(canvas_->watches()[1]->buffer()->size().height, 384);
  paint(*canvas_->getLayer(1), CGRectMake(100, 100, 40, 40), 0xffff0000u);
  canvas_->setNeedsDisplayInRect(CGRectMake(100, 100, 40, 40));
  wait(0.25);
  const auto msg = server.nextMessage(20);  // the send runs on the output's own queue
  ASSERT_TRUE(msg);
  const std::string& body = *msg;
  ASSERT_GT(body.size(), 16u);
  EXPECT_EQ(body.substr(0, 4), "rgpj");
  EXPECT_NE(body.find("\xa2sw\xa3" "512"), std::string::npos);
  EXPECT_NE(body.find("\xa2sh\xa3" "384"), std::string::npos);
  LiveStream::endStreaming();
  EXPECT_EQ(canvas_->watches().size(), 1u);
}

TEST_F(StreamCanvasTest, FailedCreateShowsTheErrorAlert) {
  FakeCommunityService fake;
  community_set_base_address(fake.baseAddress());
  for (const char* body : {R"({"error":"busy"})", "not json"}) {
    SCOPED_TRACE(body);
    fake.reply("/stream/create", 200, body);
    LiveStream::beginStreamingSketch(canvas_, NSAny::dictionary());
    ASSERT_TRUE(im_run_loop_run_until([&] { return alert() != nullptr && !LiveStream::isStreaming(); }, 30));
    EXPECT_EQ(alert()->title(), "Error");
    EXPECT_EQ(alert()->message(), "There was an error connecting to the Inkmoor servers, please try again in a bit.");
    EXPECT_EQ(canvas_->watches().size(), 1u);  // nothing was captured
    root_->dismissViewControllerAnimated(false);
    turn();
  }
}

}  // namespace
}  // namespace inkmoor_test

// A stroke drawn with recorded stylus touches on a device that joined a
// host over loopback, estimated values corrected after the samples: both
// devices end with the same history and the same tile pixels.
#include <gtest/gtest.h>

#include <string>

#include "live/SkStrokeGesture.h"
#include "platform/base/im_thread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITouchRecording.h"
#include "platform/uikit/UIWindow.h"
#include "tests/sk/net/sk_loop_fixture.h"
#include "tests/sk/net/sk_net_fixture.h"

namespace {

// Each update names a touch and a sample index, and still= lists what stays estimated: expect=5
// covers force and altitude, and still=4 leaves the altitude open. Sample 3 is a coalesced one
// that lies before sample 2 in time, so it can be settled while sample 2 waits. Sample 2 gets its
// altitude only on the last line, after the lift, so it is still waiting when the stroke ends.
const char* kPencilStroke =
    "event 0.00\ntouch 1 began 40 40 type=pencil force=0.2 maxforce=1 altitude=0.6 expect=5 index=1\n"
    "event 0.02\ntouch 1 moved 80 60 force=0.3 maxforce=1 altitude=0.7 expect=5 index=2\n"
    "coalesced 1 0.01 60 50 force=0.25 maxforce=1 altitude=0.65 expect=1 index=3\n"
    "predicted 1 0.03 100 70\n"
    "update 1 1 force=0.8 altitude=1.2 still=0\n"
    "event 0.04\ntouch 1 moved 120 80 force=0.6 maxforce=1\n"
    "update 1 3 x=61 y=52 still=0\n"
    "update 1 2 force=0.9 still=4\n"
    "event 0.06\ntouch 1 moved 160 90 force=0.7 maxforce=1\n"
    "event 0.08\ntouch 1 ended 170 95 force=0.5 maxforce=1\n"
    "update 1 2 altitude=1.0 still=0\n";

class GestureOverLoopback : public sk_net_test::NetTest {};

TEST_F(GestureOverLoopback, HostAndClientEndWithTheSameStrokeAndTiles) {
  im_set_main_thread();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  auto& h = host();
  auto& c = client("drawer");
  // The drawer has to be joined before any touch is played, because the host's copy of it is
  // looked up by its local_id further down.
  ASSERT_TRUE(pump([&] { return joined(c); }));

  auto window = UIWindow::make(CGRectMake(0, 0, 480, 360));
  window->makeKeyAndVisible();
  auto view = UIView::make(CGRectMake(0, 0, 480, 360));
  window->addSubview(view);
  auto gesture = std::make_shared<SkStrokeGesture>(nullptr, nullptr);
  gesture->setIsForPencil(true);
  // The recognizer draws into the client's state only, so whatever the host holds has come over
  // the loopback.
  gesture->setSkState(c.s);
  view->addGestureRecognizer(gesture);
  UITouchInjector injector(window);
  std::string error;
  auto rec = UITouchRecording::parse(kPencilStroke, &error);
  ASSERT_TRUE(rec) << error;
  // Every step up to the lift: the stroke in progress on the host must hold
  // exactly the points the drawing device holds (corrections included).
  const auto& steps = rec->steps();
  // Guards the unsigned steps.size() - 2 below, which would wrap around for a shorter recording.
  ASSERT_GE(steps.size(), 2u);
  auto send = [&](const UITouchRecording::Step& st) {
    if (!st.updates.empty())
      injector.updateEstimatedProperties(st.updates);
    else
      injector.send(st.inputs, st.time);
  };
  // Leaves out the last two steps, the lift and the late altitude update, so that the stroke is
  // still open on both sides when it is compared.
  for (size_t i = 0; i + 2 < steps.size(); ++i) send(steps[i]);
  sk_stroke_s* mine = sk_client_get_stroke(sk_state_get_client(c.s));
  ASSERT_NE(mine, nullptr);
  ASSERT_GT(sk_stroke_get_point_count(mine), 0u);
  // Looked up afresh on each call, since the host's copy of the client or its stroke may not exist
  // yet while pumping.
  auto theirs = [&]() -> sk_stroke_s* {
    sk_client_s* copy = sk_state_get_client_by_id(h.s, c.s->local_id);
    return copy ? sk_client_get_stroke(copy) : nullptr;
  };
  ASSERT_TRUE(pump([&] { return theirs() && sk_stroke_get_point_count(theirs()) == sk_stroke_get_point_count(mine); }));
  for (uint32_t i = 0; i < sk_stroke_get_point_count(mine); ++i) {
    const sk_point_t a = sk_stroke_get_point(mine, i), b = sk_stroke_get_point(theirs(), i);
    // Both ends must hold identical floats, so the comparison is exact; only the check against the
    // scripted 0.8 below needs a tolerance.
    EXPECT_EQ(a.pos_x, b.pos_x) << i;
    EXPECT_EQ(a.pos_y, b.pos_y) << i;
    EXPECT_EQ(a.pressure, b.pressure) << i;
    EXPECT_EQ(a.tilt_x, b.tilt_x) << i;
    EXPECT_EQ(a.tilt_y, b.tilt_y) << i;
  }
  // The first sample's corrected force is what the host received.
  EXPECT_NEAR(sk_stroke_get_point(theirs(), 0).pressure, 0.8f, 5e-4);
  send(steps[steps.size() - 2]);
  send(steps.back());

  // Equal history sizes alone would already hold at 0 and 0, so the wait also asks for a committed
  // entry and for the client's open stroke to be gone.
  ASSERT_TRUE(pump([&] {
    return settled() && h.s->history->committed.size() == c.s->history->committed.size() &&
           sk_history_get_count_committed(c.s->history) > 0 && !sk_client_get_stroke(sk_state_get_client(c.s));
  }));
  EXPECT_EQ(sk_loop_test::differences(h.s, c.s), "");
  EXPECT_EQ(sk_loop_test::committed(h.s), sk_loop_test::committed(c.s));
  EXPECT_EQ(sk_loop_test::tiles(h.s), sk_loop_test::tiles(c.s));
  view->removeGestureRecognizer(gesture);
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace

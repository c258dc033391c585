// Orders of work the network makes only now and then, made every time over
// the test's loopback: a rollback in the batch that also acknowledges,
// undo chains ended while commands wait to be placed, and random sessions
// whose devices must end with one history and one picture.
#include <gtest/gtest.h>

#include <random>

#include "platform/base/im_log.h"
#include "sk/sk_frame.h"
#include "sk/sk_canvas.h"
#include "tests/sk/net/sk_loop_fixture.h"

namespace {

using namespace sk_loop_test;

void fill(sk_state_s* s, float r, float g, float b) {
  sk::Color4 color(r, g, b, 1);
  s->builder.Clear();
  sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &color).Union());
}

void alpha(sk_state_s* s, float a) {
  s->builder.Clear();
  sk__state_run(s, sk::MessageData_canvasLayerSetAlpha, sk::CreatecanvasLayerSetAlpha(s->builder, 0, a).Union());
}

void expect_one_picture(Loop& loop) {
  loop.settle();
  sk_state_s* host = loop.devices().front()->s;
  Bytes history = committed(host);
  auto pixels = tiles(host);
  for (auto& d : loop.devices()) {
    if (d->killed) continue;
    EXPECT_FALSE(d->left) << d->s->user_name;
    EXPECT_TRUE(d->s->history->pending.empty()) << d->s->user_name << " sequence " << d->s->history->sequence
                                                << " first pending " << d->s->history->pending.front().sequence;
    EXPECT_TRUE(committed(d->s) == history) << d->s->user_name << "\n" << differences(host, d->s);
    EXPECT_TRUE(tiles(d->s) == pixels) << d->s->user_name;
  }
}

// The host undoes its fill while a client's command waits: the host's
// answer to the client's frame carries the undo and then the
// acknowledgement. The client's replay must start at the undone fill, not
// at the snapshot it took after the fill.
TEST(SessionOrder, AnUndoInTheAcknowledgingBatchRollsBackToTheUndoneCommand) {
  Loop loop;
  Device& h = loop.host();
  Device& a = loop.join("a");
  fill(h.s, 1, 0, 0);
  loop.settle();
  sk_history_s* ha = a.s->history;
  ha->snapshots.push_back(sk_snapshot_create(a.s, sk_snapshot_flag_for_rollback));  // the fill drawn
  alpha(a.s, 0.5f);
  loop.flush(a);
  ASSERT_TRUE(sk_state_undo(h.s));
  loop.deliver(h);  // answers with the undo, then the acknowledgement
  ASSERT_EQ(a.inbox.size(), 1u);
  loop.deliver(a);
  EXPECT_FALSE(a.left);
  EXPECT_TRUE(ha->pending.empty());
  expect_one_picture(loop);
}

// Local commands wait for the net thread's flush, about every 50 ms; a batch
// of sk_net_flush_commands goes out at the device's next update, in one
// frame, from the host and from a client alike.
TEST(SessionOrder, ALargeBatchOfLocalCommandsGoesOutAtTheNextUpdate) {
  Loop loop(false);
  Device& h = loop.host();
  Device& a = loop.join("a");
  for (auto [from, to] : {std::pair{&h, &a}, std::pair{&a, &h}}) {
    // Alpha and blend in turn: two of one kind in a row would coalesce.
    auto command = [s = from->s](size_t i) {
      s->builder.Clear();
      if (i % 2)
        sk__state_run(s, sk::MessageData_canvasLayerSetBlend,
                      sk::CreatecanvasLayerSetBlend(s->builder, 0, static_cast<uint8_t>(i % 16)).Union());
      else
        alpha(s, static_cast<float>(i % 100) / 100.0f);
    };
    for (size_t i = 0; i + 1 < sk_net_flush_commands; ++i) command(i);
    loop.update();
    EXPECT_TRUE(to->inbox.empty()) << from->s->user_name;
    command(sk_net_flush_commands - 1);
    loop.update();
    ASSERT_EQ(to->inbox.size(), 1u) << from->s->user_name;
    size_t records = 0;
    sk__msg_stream_read(to->inbox[0].bytes.data(), to->inbox[0].bytes.size(),
                        [&](uint32_t, const uint8_t*, uint8_t) { return ++records, true; });
    EXPECT_EQ(records, sk_net_flush_commands) << from->s->user_name;
    loop.settle();
    EXPECT_TRUE(committed(a.s) == committed(h.s)) << differences(h.s, a.s);
    EXPECT_TRUE(a.s->history->pending.empty());
  }
}

// A host that announces participant -1 (the id a device has while it
// joins) before the welcome: the joining device took it for its own and
// stopped at an assertion announcing itself without an id. It is refused
// and logged, then and after the welcome.
TEST(SessionOrder, AnEarlyAnnouncementOfTheJoiningIdIsRefused) {
  Loop loop(false);
  Device& h = loop.host();
  Device& j = loop.joining("j");
  flatbuffers::FlatBufferBuilder b;
  sk__msg_finish(b, static_cast<sk_client_id_t>(-1), sk::MessageData_clientAdd, sk::CreateclientAdd(b).Union(), 0, 0);
  Bytes frame;
  add_msg(frame, b.GetSize(), b.GetBufferPointer(), 0);
  sk__frame_add_number(frame, 0);
  ImLogCapture log;
  std::vector<sk_net_frame> batch{{0, frame}};
  sk__state_net_client_frame(j.s, batch);
  EXPECT_TRUE(log.contains("before the welcome"));
  EXPECT_EQ(sk_state_get_client_count(j.s), 1u);
  j.killed = true;  // never welcomed: left out from here on
  Device& a = loop.join("a");
  sk__state_net_client_frame(a.s, batch);
  EXPECT_TRUE(log.contains("the id of a joining device"));
  EXPECT_FALSE(sk__state_find_client(a.s, static_cast<sk_client_id_t>(-1)));
  fill(a.s, 0, 1, 0);
  expect_one_picture(loop);
  (void)h;
}

// The host undoes, within one frame, a new command and then an older one.
// Where that older one stands once the frame is placed must be decided as
// the peers decide when the frame reaches them: undone, not lost. Deciding
// it later, with the undo already run, lost it on the host alone; a walk
// that later stopped there let the host redo a fill every peer held as lost,
// and each peer left the session at the next acknowledgement.
TEST(SessionOrder, UndosMadeWhileACommandWaitsDoNotChangeWhatItEnded) {
  Loop loop;
  Device& h = loop.host();
  Device& a = loop.join("a");
  fill(h.s, 1, 0, 0);   // S
  alpha(h.s, 0.6f);     // F
  loop.settle();
  alpha(h.s, 0.3f);     // X, made while F counts
  ASSERT_TRUE(sk_state_undo(h.s));  // X
  ASSERT_TRUE(sk_state_undo(h.s));  // F
  loop.settle();
  ASSERT_TRUE(sk_state_undo(h.s));  // S
  alpha(h.s, 0.8f);     // Y ends the chain: X, F and S are lost
  ASSERT_TRUE(sk_state_undo(h.s));  // Y
  sk_state_redo(h.s);               // may only bring Y back
  fill(a.s, 0, 0, 1);
  expect_one_picture(loop);
}

}  // namespace

namespace {

// One device's scripted drawing: fills, alpha changes, strokes over a few
// steps, undos and redos.
struct Actor {
  Device* d;
  int stroke_left = 0;
  float x = 0;
};

void order_act(Actor& a, std::mt19937& rng) {
  sk_state_s* s = a.d->s;
  sk_client_s* me = sk_state_get_client(s);
  if (a.stroke_left > 0) {
    sk_point_t p[2];
    for (auto& q : p) {
      sk_point_init(&q);
      q.pos_x = a.x += 7;
      q.pos_y = 200 + static_cast<float>(rng() % 50);
      q.pressure = 0.5f;
      q.time = sk__state_get_time(s);
    }
    sk_client_stroke_move(me, 2, p);
    if (--a.stroke_left == 0) sk_client_stroke_end(me);
    return;
  }
  switch (rng() % 6) {
    case 0:
      fill(s, static_cast<float>(rng() % 256) / 255, 0.5f, 0.25f);
      break;
    case 1:
      alpha(s, static_cast<float>(rng() % 100) / 100);
      break;
    case 2:
      sk_client_stroke_begin(me);
      a.stroke_left = 1 + static_cast<int>(rng() % 4);
      a.x = static_cast<float>(rng() % 400);
      break;
    case 3:
    case 4:
      sk_state_undo(s);
      break;
    default:
      sk_state_redo(s);
      break;
  }
}

// Three devices act, flush and take in frames in a seeded order (each batch
// some of what reached the device), a fourth joins late, one is killed and
// another joins in its place; every device left must end identical.
void random_session(uint32_t seed, int steps, bool draws) {
  Loop loop(draws, 512, 512);
  std::mt19937 rng(seed);
  Device& h = loop.host();
  std::vector<Actor> actors{{&h}, {&loop.join("a")}, {&loop.join("b")}};
  for (int i = 0; i < steps; ++i) {
    if (i == steps / 2) actors.push_back({&loop.join("late")});
    if (i == steps * 3 / 4) {
      loop.kill(*actors[2].d);
      actors[2] = {&loop.join("again")};
    }
    Actor& who = actors[rng() % actors.size()];
    switch (rng() % 4) {
      case 0:
      case 1:
        order_act(who, rng);
        break;
      case 2:
        loop.flush(*who.d);
        break;
      default:
        loop.deliver(*who.d, rng() % 3 == 0 ? SIZE_MAX : rng() % 3);
        break;
    }
    if (rng() % 16 == 0) sk_state_update(who.d->s);
    if (rng() % 32 == 0) {
      sk_history_s* hist = who.d->s->history;
      uint32_t c = sk_history_get_count_committed(hist);
      if (hist->pending.empty() && (hist->snapshots.empty() || hist->snapshots.back()->history_index < c))
        hist->snapshots.push_back(sk_snapshot_create(who.d->s, sk_snapshot_flag_for_rollback));
    }
  }
  for (Actor& a : actors)
    while (a.stroke_left > 0) order_act(a, rng);
  expect_one_picture(loop);
}

// SK_ORDER_SEEDS sets how many seeds each test runs (more than CI's few).
int seeds(int ci) {
  const char* env = getenv("SK_ORDER_SEEDS");
  return env ? atoi(env) : ci;
}

TEST(SessionOrder, RandomSessionsEndWithOneHistory) {
  for (int seed = 1; seed <= seeds(24) && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    random_session(static_cast<uint32_t>(seed), 400, false);
  }
}

// The same with the software GPU drawing, so the pictures are compared too.
TEST(SessionOrder, RandomSessionsEndWithOnePicture) {
  for (int seed = 1; seed <= seeds(1) && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    random_session(static_cast<uint32_t>(seed) + 1000, 400, true);
  }
}

}  // namespace

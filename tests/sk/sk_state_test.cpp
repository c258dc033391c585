// Engine state: watchers, the per-tick update, offline commits, and the
// dispatcher's handling of hostile remote commands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/im_log.h"
#include "sk/sk_thread.h"
#include "tests/sk/sk_state_fixture.h"

namespace {

using namespace sk_test;

struct Seen {
  std::vector<std::pair<int, sk_event_t>> events;  // (watcher tag, event)
  std::vector<sk_rect_t> dirty;
};

void record(void* user, sk_state_s*, sk_event_t event, uint32_t size, const void* payload) {
  auto* tag = static_cast<std::pair<Seen*, int>*>(user);
  tag->first->events.push_back({tag->second, event});
  if (event == sk_event_canvas_dirty && size == sizeof(sk_rect_t))
    tag->first->dirty.push_back(*static_cast<const sk_rect_t*>(payload));
}

class StateEvents : public StateTest {};

TEST_F(StateEvents, WatchersAreCalledInRegistrationOrder) {
  Seen seen;
  std::pair<Seen*, int> a{&seen, 1}, b{&seen, 2};
  sk_state_watch(s, record, &a);
  sk_state_watch(s, record, &b);
  sk_state_unwatch(s, record, &seen);  // never registered: nothing changes
  remote(client_add(3));
  ASSERT_EQ(seen.events.size(), 4u);  // history changed, client added; twice
  EXPECT_EQ(seen.events[0], std::make_pair(1, sk_event_history_changed));
  EXPECT_EQ(seen.events[1], std::make_pair(2, sk_event_history_changed));
  EXPECT_EQ(seen.events[2], std::make_pair(1, sk_event_client_added));
  EXPECT_EQ(seen.events[3], std::make_pair(2, sk_event_client_added));
  sk_state_unwatch(s, record, &a);
  seen.events.clear();
  remote(message(sk::MessageData_chat, 3, [](auto& f) { return sk::CreatechatDirect(f, "hello").Union(); }));
  EXPECT_EQ(seen.events, (std::vector<std::pair<int, sk_event_t>>{{2, sk_event_history_changed}}));
  EXPECT_EQ(sk_history_get_count(history()), 2u);  // chat is kept and does nothing else
  EXPECT_TRUE(canvas()->runs.empty());
  // A reset (a rollback's start) keeps the watchers: the screens go on
  // hearing about the state they watch.
  sk_state_reset(s);
  seen.events.clear();
  remote(client_add(4));
  EXPECT_EQ(seen.events, (std::vector<std::pair<int, sk_event_t>>{{2, sk_event_history_changed},
                                                                   {2, sk_event_client_added}}));
}

TEST_F(StateEvents, UpdateReportsTheDirtyRectangleOnceThenItIsEmpty) {
  Seen seen;
  std::pair<Seen*, int> tag{&seen, 1};
  sk_state_watch(s, record, &tag);
  sk_state_update(s);  // first composite: nothing dirty to report
  EXPECT_EQ(canvas()->composites, 1);
  remote(client_add(2));
  remote(stroke_begin(2));
  remote(stroke_move(2, {pt(10, 20, 1), pt(30, 5, 2)}));
  bool ran = false;
  sk_thread_run([&] { ran = true; });
  sk_state_update(s);
  EXPECT_TRUE(ran);  // network jobs run in the update
  ASSERT_EQ(seen.dirty.size(), 1u);
  EXPECT_EQ(seen.dirty[0].x, 10);
  EXPECT_EQ(seen.dirty[0].y, 5);
  EXPECT_EQ(seen.dirty[0].w, 20);
  EXPECT_EQ(seen.dirty[0].h, 15);
  EXPECT_TRUE(sk_rect_is_empty(s->canvas->dirty));
  sk_state_update(s);
  EXPECT_EQ(seen.dirty.size(), 1u);
  EXPECT_EQ(canvas()->composites, 2);
}

TEST_F(StateEvents, UndoOnAFreshStateDoesNothing) {
  ImLogCapture log;
  EXPECT_FALSE(sk_state_undo(s));
  EXPECT_TRUE(log.contains("Nothing to undo"));
  EXPECT_EQ(sk_history_get_count(history()), 0u);
  EXPECT_FALSE(sk_state_redo(s));
  EXPECT_TRUE(log.contains("Nothing to redo"));
}

TEST_F(StateEvents, OfflinePendingCommandsAreCommittedPastTheLimit) {
  auto chat = [&] { local(sk::MessageData_chat, [](auto& b) { return sk::CreatechatDirect(b, "x").Union(); }); };
  for (int i = 0; i < 100; ++i) chat();
  sk_state_update(s);
  EXPECT_EQ(history()->pending.size(), 100u);
  EXPECT_EQ(sk_history_get_count_committed(history()), 0u);
  chat();
  EXPECT_EQ(history()->pending.size(), 101u);
  sk_state_update(s);
  EXPECT_EQ(history()->pending.size(), 0u);
  EXPECT_EQ(sk_history_get_count_committed(history()), 101u);
  EXPECT_EQ(s->frame, 1u);
  EXPECT_EQ(s->frame_counter, 0u);
}

TEST_F(StateEvents, LocalUndoIdsCountUpAndSkipTakenOnes) {
  // Zero means "no undo id": the host's first command of frame 0 gets 1.
  local(sk::MessageData_canvasLayerSetAlpha, [](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, 0, 0.5f).Union(); });
  EXPECT_EQ(entry(0)->undoId(), 1u);
  s->frame = 7;
  s->frame_counter = 0;
  auto alpha = [&](int layer) {
    local(sk::MessageData_canvasLayerSetAlpha, [=](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, layer, 0.5f).Union(); });
  };
  // The server frame number takes an old value again: ids already held are passed over.
  alpha(1);
  alpha(2);
  EXPECT_EQ(entry(1)->undoId(), sk__msg_make_undo_id(7, 0, 0));
  EXPECT_EQ(entry(2)->undoId(), sk__msg_make_undo_id(7, 0, 1));
  s->frame_counter = 0;
  alpha(3);
  EXPECT_EQ(entry(3)->undoId(), sk__msg_make_undo_id(7, 0, 2));
  EXPECT_GT(entry(3)->time(), -1.0);
  // Every id of frame 7 taken (a host drawing alone): the next frame's ids
  // are used, and passed over when that frame comes.
  for (uint32_t c = 0; c <= 0xffff; ++c) history()->undo_ids.insert(sk__msg_make_undo_id(7, 0, static_cast<uint16_t>(c)));
  s->frame_counter = 0;
  alpha(4);
  EXPECT_EQ(entry(4)->undoId(), sk__msg_make_undo_id(8, 0, 0));
  s->frame = 8;
  s->frame_counter = 0;
  alpha(5);
  EXPECT_EQ(entry(5)->undoId(), sk__msg_make_undo_id(8, 0, 1));
}

// ---- hostile remote commands ------------------------------------------------

Bytes with_undo_id(uint64_t id) { return set_alpha(1, 0, 0.5f, id); }

std::vector<Bytes> hostile_table() {
  auto nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Bytes> t;
  t.push_back(client_add(1));
  t.push_back(client_add(1));                            // twice
  t.push_back(client_add(0));                            // the host's own id
  t.push_back(stroke_move(1, {pt(1, 1, 1)}));            // move without a stroke
  t.push_back(stroke_begin(1, true));                    // cancel without a stroke
  t.push_back(stroke_end(1, 0x10001));                   // end without a stroke
  t.push_back(stroke_begin(1));
  t.push_back(stroke_begin(1));                          // begin during a stroke
  t.push_back(stroke_move(1, {pt(1, 1, 5)}));
  t.push_back(stroke_move(1, {pt(2, 2, 4)}));            // older than the stroke's start
  t.push_back(message(sk::MessageData_clientStrokeMove, 1, [](auto& b) {
    std::vector<uint8_t> junk = {2, 9, 0, 1};            // too short for its columns
    return sk::CreateclientStrokeMoveDirect(b, &junk).Union();
  }));
  t.push_back(message(sk::MessageData_clientStrokeMove, 1, [](auto& b) { return sk::CreateclientStrokeMove(b).Union(); }));
  t.push_back(stroke_end(1, 0x10002));
  t.push_back(stroke_begin(7));                          // unknown participant
  t.push_back(with_undo_id(0x10003));
  t.push_back(with_undo_id(0x10003));                    // duplicate undo id
  t.push_back(undo(1, 0xdead));                          // unknown undo id
  t.push_back(undo(1, 0x10003));
  t.push_back(undo(1, 0x10003, true));                   // redo
  t.push_back(undo(1, 0x10003));
  t.push_back(with_undo_id(0x10004));                    // makes 0x10003 lost
  t.push_back(undo(1, 0x10003, true));                   // redo of a lost command
  t.push_back(undo(1, 0));                               // undo id 0
  t.push_back(undo(7, 0x10004));                         // unknown requester
  t.push_back(message(sk::MessageData_canvasUndo, 1, nullptr));  // no table
  t.push_back(message(sk::MessageData_clientSetSize, 1, [](auto& b) { return sk::CreateclientSetSize(b, -3).Union(); }));
  t.push_back(message(sk::MessageData_clientSetSize, 1, [=](auto& b) { return sk::CreateclientSetSize(b, nan).Union(); }));
  t.push_back(message(sk::MessageData_clientSetOpacity, 1, [=](auto& b) { return sk::CreateclientSetOpacity(b, nan).Union(); }));
  t.push_back(message(sk::MessageData_clientSetOpacity, 1, [](auto& b) { return sk::CreateclientSetOpacity(b, 7).Union(); }));
  t.push_back(message(sk::MessageData_clientSetTool, 1, [](auto& b) { return sk::CreateclientSetTool(b, 9).Union(); }));
  t.push_back(message(sk::MessageData_clientSetColor, 1, [](auto& b) {
    sk::Color3 c(2, 0, 0);
    return sk::CreateclientSetColor(b, &c).Union();
  }));
  t.push_back(message(sk::MessageData_clientSetColor, 1, [](auto& b) { return sk::CreateclientSetColor(b).Union(); }));
  t.push_back(message(sk::MessageData_clientInfo, 1, [](auto& b) { return sk::CreateclientInfo(b).Union(); }));
  t.push_back(message(sk::MessageData_canvasLayerSetBlend, 1, [](auto& b) { return sk::CreatecanvasLayerSetBlend(b, 0, 200).Union(); }, 1, 0x10005));
  t.push_back(message(sk::MessageData_canvasLayerFill, 1, [=](auto& b) {
    sk::Color4 c(0.5f, nan, 0, 1);
    return sk::CreatecanvasLayerFill(b, 0, &c).Union();
  }, 1, 0x10006));
  t.push_back(message(sk::MessageData_serverAck, 1, [](auto& b) { return sk::CreateserverAck(b, 1, 2, 3).Union(); }));
  t.push_back(message(sk::MessageData_clientRemove, 0, [](auto& b) { return sk::CreateclientRemove(b).Union(); }));
  t.push_back({1, 2, 3});                                // not a message
  Bytes cut = stroke_end(1, 0x10007);
  cut.resize(cut.size() - 6);
  t.push_back(cut);                                      // truncated
  return t;
}

TEST(StateDeterminism, TwoStatesFedTheSameCommandsStayIdentical) {
  sk_state_s* a = sk_state_create(64, 64);
  sk_state_s* b = sk_state_create(64, 64);
  std::vector<Bytes> table = hostile_table();
  // A well-formed stroke between the hostile ones.
  table.insert(table.begin() + 9, stroke_move(1, {pt(3, 3, 6), pt(4, 4, 7, sk_point_flag_predicted)}));
  ImLogCapture log;
  for (const Bytes& m : table) {
    int64_t ra = sk_state_command_run(a, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
    int64_t rb = sk_state_command_run(b, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
    EXPECT_EQ(ra, rb);
    if (ra >= 0) {
      sk_history_replay_from_index(a->history, static_cast<uint32_t>(ra));
      sk_history_replay_from_index(b->history, static_cast<uint32_t>(rb));
    }
    ASSERT_EQ(fingerprint(a), fingerprint(b));
  }
  EXPECT_TRUE(log.contains("Dropping"));
  // Kept: the add, begin, two moves, end, two alphas, undo, redo, undo.
  EXPECT_EQ(sk_history_get_count(a->history), 11u);
  EXPECT_EQ(sk_state_get_client_count(a), 2u);
  // Both still run: the participant draws on.
  for (sk_state_s* s : {a, b}) {
    Bytes begin = stroke_begin(1);
    EXPECT_EQ(sk_state_command_run(s, static_cast<uint32_t>(begin.size()), begin.data(), sk_origin_remote), -1);
    EXPECT_NE(sk_client_get_stroke(sk_state_get_client_by_id(s, 1)), nullptr);
    sk_state_update(s);
  }
  EXPECT_EQ(fingerprint(a), fingerprint(b));
  sk_state_destroy(a);
  sk_state_destroy(b);
}

TEST(StateDeath, ProgrammingErrors) {
  EXPECT_DEATH(sk_state_create(0, 10), "w && h");
  EXPECT_DEATH(
      {
        sk_state_s* s = sk_state_create(8, 8);
        sk_state_watch(s, record, nullptr);
        sk_state_watch(s, record, nullptr);
      },
      "0");
  EXPECT_DEATH(
      {
        sk_state_s* s = sk_state_create(8, 8);
        s->local_id = static_cast<sk_client_id_t>(-1);
        sk__state_add_client(s, sk_client_create(s, s->local_id));
        sk_client_set_size(sk_state_get_client(s), 3);
      },
      "h->state->local_id != \\(sk_client_id_t\\)-1");
  // A local command reusing an undo id the history holds.
  EXPECT_DEATH(
      {
        sk_state_s* s = sk_state_create(8, 8);
        Bytes m = set_alpha(0, 0, 0.5f, 0x77);
        sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_local);
        sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_local);
      },
      "!old_msg->undoId\\(\\) \\|\\| old_msg->undoId\\(\\) != new_msg->undoId\\(\\)");
  EXPECT_DEATH(
      {
        sk_state_s* s = sk_state_create(8, 8);
        sk__history_move_pendings(s->history, 0);
      },
      "!h->pending.empty\\(\\)");
}

}  // namespace

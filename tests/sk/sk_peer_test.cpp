// What other devices send: messages that must be dropped alike everywhere
// without stopping the device, limits on what a few bytes may cost, and
// devices that see the same session in different ways ending identical.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>

#include "platform/base/im_log.h"
#include "sk/sk_snapshot.h"
#include "sk/sk_thread.h"
#include "tests/sk/sk_participant_cases.h"

namespace {

using namespace sk_test;

class PeerTest : public StateTest {
 protected:
  // Runs a remote command and the replay it asks for, as the network does.
  void deliver(const Bytes& m) {
    int64_t r = remote(m);
    if (r >= 0) sk_history_replay_from_index(history(), static_cast<uint32_t>(r));
  }
  bool dropped(const Bytes& m, const char* why) {
    ImLogCapture log;
    uint32_t count = sk_history_get_count(history());
    deliver(m);
    return sk_history_get_count(history()) == count && log.contains(why);
  }
};

Bytes redo_with_root_id(sk_client_id_t id, uint64_t target, uint64_t root_id) {
  return message(sk::MessageData_canvasRedo, id, [=](auto& b) { return sk::CreatecanvasRedo(b, id, target).Union(); },
                 0, root_id);
}

TEST_F(PeerTest, UndoAndRedoMustBeWhatTheyClaim) {
  deliver(client_add(1));
  deliver(set_alpha(1, 0, 0.5f, 0x10001));
  deliver(undo(1, 0x10001));
  ASSERT_EQ(entry_state(1), sk_undo_state_undone);
  // A redo with an undo id of its own, aimed at the sender's own undone
  // command: marking the sender's undone commands lost first used to make
  // the target lost under the dispatcher's feet.
  EXPECT_TRUE(dropped(redo_with_root_id(1, 0x10001, 0x10002), "not undoable"));
  EXPECT_TRUE(dropped(message(sk::MessageData_canvasUndo, 1,
                              [](auto& b) { return sk::CreatecanvasUndo(b, 1, 0x10001).Union(); }, 0, 0x10003),
                      "not undoable"));
  // Join messages from a peer are dropped and end no redo chain either.
  EXPECT_TRUE(dropped(message(sk::MessageData_welcome, 1, [](auto& b) { return sk::Createwelcome(b).Union(); }, 0,
                              0x10004),
                      "not undoable"));
  EXPECT_TRUE(dropped(message(sk::MessageData_history, 1, [](auto& b) { return sk::CreatehistoryDirect(b).Union(); }, 0,
                              0x10005),
                      "not undoable"));
  // A message without a member ("NONE") is no command to undo either.
  EXPECT_TRUE(dropped(message(sk::MessageData_NONE, 1, nullptr, 0, 0x10010), "not undoable"));
  deliver(message(sk::MessageData_NONE, 1, nullptr));
  // The table must name the sender.
  EXPECT_TRUE(dropped(message(sk::MessageData_canvasRedo, 1,
                              [](auto& b) { return sk::CreatecanvasRedo(b, 0, 0x10001).Union(); }),
                      "names another participant"));
  // An undoable command without an undo id could never be undone.
  EXPECT_TRUE(dropped(set_alpha(1, 0, 0.5f, 0), "without an undo id"));
  EXPECT_EQ(entry_state(1), sk_undo_state_undone);
  deliver(undo(1, 0x10001, true));
  EXPECT_EQ(entry_state(1), sk_undo_state_redone);
}

// Nobody undoes or redoes another participant's work: a peer naming
// someone else's undo id in its own name, or this device doing so, is
// refused and logged, and the command keeps its state.
TEST_F(PeerTest, AnUndoOrRedoOfAnotherParticipantsCommandIsRefused) {
  deliver(client_add(1));
  deliver(client_add(2));
  deliver(set_alpha(1, 0, 0.5f, 0x10001));
  local(sk::MessageData_canvasLayerSetAlpha, [](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, 0, 0.25f).Union(); });
  uint64_t mine = entry(3)->undoId();
  EXPECT_TRUE(dropped(undo(2, 0x10001), "another participant's"));
  EXPECT_TRUE(dropped(undo(2, mine), "another participant's"));
  deliver(undo(1, 0x10001));
  EXPECT_TRUE(dropped(undo(2, 0x10001, true), "another participant's"));
  EXPECT_EQ(entry_state(2), sk_undo_state_undone);
  EXPECT_EQ(entry_state(3), sk_undo_state_none);
  ImLogCapture log;
  uint32_t count = sk_history_get_count(history());
  local(sk::MessageData_canvasRedo, [](auto& b) { return sk::CreatecanvasRedo(b, 0, 0x10001).Union(); });
  EXPECT_EQ(sk_history_get_count(history()), count);
  EXPECT_TRUE(log.contains("another participant's"));
  EXPECT_EQ(entry_state(2), sk_undo_state_undone);
}

TEST_F(PeerTest, APeersCommandInThisDevicesNameIsRefused) {
  deliver(client_add(1));
  // A stroke "by the host" sent by a peer, with a time on its begin: the
  // redo walk used to take that begin (undo id 0) for a redo point.
  Bytes begin = message(sk::MessageData_clientStroke, 0, [](auto& b) { return sk::CreateclientStroke(b, false).Union(); },
                        7.0);
  EXPECT_TRUE(dropped(begin, "in this device's name"));
  EXPECT_TRUE(dropped(stroke_move(0, {pt(1, 1, 8)}), "in this device's name"));
  EXPECT_TRUE(dropped(set_alpha(0, 0, 0.5f, 0x1), "in this device's name"));
  ImLogCapture log;
  EXPECT_FALSE(sk_state_redo(s));
  EXPECT_TRUE(log.contains("Nothing to redo"));
}

TEST_F(PeerTest, RedoPointsAreUndoableCommandsWhateverTheirTime) {
  deliver(client_add(1));
  // Non-undoable commands with a time, and an undoable one made at time 0.
  deliver(message(sk::MessageData_clientStroke, 1, [](auto& b) { return sk::CreateclientStroke(b, false).Union(); }, 5.0));
  deliver(message(sk::MessageData_clientSetSize, 1, [](auto& b) { return sk::CreateclientSetSize(b, 3).Union(); }, 6.0));
  deliver(stroke_move(1, {pt(1, 1, 8)}));
  deliver(stroke_end(1, 0x10001, 0.0));
  deliver(undo(1, 0x10001));
  uint64_t id = 0;
  ASSERT_TRUE(sk_history_get_redo_point(history(), 1, &id));
  EXPECT_EQ(id, 0x10001u);
  ASSERT_TRUE(sk_history_get_undo_point(history(), 1, &id) == false);
  // The newest undoable command being lost ends the walk: nothing to redo.
  deliver(set_alpha(1, 0, 0.5f, 0x10002));
  deliver(undo(1, 0x10002));
  sk_history_set_undo_state(history(), sk_history_get_count(history()) - 2, sk_undo_state_lost);
  EXPECT_FALSE(sk_history_get_redo_point(history(), 1, &id));
}

TEST_F(PeerTest, ClientRemoveIsJudgedByTheSharedParticipantList) {
  s->local_id = 5;  // a client after its welcome
  deliver(client_add(5));
  deliver(client_add(3));
  Bytes remove_host = message(sk::MessageData_clientRemove, 0, [](auto& b) { return sk::CreateclientRemove(b).Union(); });
  Bytes remove_me = message(sk::MessageData_clientRemove, 5, [](auto& b) { return sk::CreateclientRemove(b).Union(); });
  Bytes remove_3 = message(sk::MessageData_clientRemove, 3, [](auto& b) { return sk::CreateclientRemove(b).Union(); });
  EXPECT_TRUE(dropped(remove_host, "cannot remove the host"));
  EXPECT_TRUE(dropped(remove_me, "in this device's name"));
  deliver(remove_3);
  EXPECT_EQ(sk__state_find_client(s, 3), nullptr);
  EXPECT_NE(sk__state_find_client(s, 5), nullptr);
}

// A pressure the packed points cannot hold makes no move (a log line, not
// the end of the program); the stroke goes on with the others.
TEST_F(PeerTest, ALocalPressureOutOfRangeIsRefusedNotFatal) {
  sk_client_s* me = sk_state_get_client(s);
  sk_client_stroke_begin(me);
  float pressures[] = {-1.0f, 1.5f, 15.0f, 40.0f, NAN, 0.5f};
  ImLogCapture log;
  for (float pressure : pressures) {
    sk_point_t p = pt(3, 4, 10.0);
    p.pressure = pressure;
    sk_client_stroke_move(sk_state_get_client(s), 1, &p);
  }
  EXPECT_EQ(log.lines().size(), 4u);
  sk_client_stroke_end(sk_state_get_client(s));  // merges the moves
  auto blob = entry(1)->data_as_clientStrokeMove()->points();
  std::vector<sk_point_t> pts;
  ASSERT_TRUE(sk__points_decompress(nullptr, blob->size(), blob->data(), &pts));
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0].pressure, 1.5f, 1.0f / 4095);
  EXPECT_NEAR(pts[1].pressure, 0.5f, 1.0f / 4095);
}

Bytes zstd_move(sk_client_id_t id, uint32_t count) {
  std::vector<uint8_t> body(2 + size_t{count} * 16);
  body[0] = static_cast<uint8_t>(count);
  body[1] = static_cast<uint8_t>(count >> 8);
  std::vector<uint8_t> blob(4 + ZSTD_compressBound(body.size()));
  blob[0] = sk_points_compressed;
  blob[1] = static_cast<uint8_t>(body.size());
  blob[2] = static_cast<uint8_t>(body.size() >> 8);
  blob[3] = static_cast<uint8_t>(body.size() >> 16);
  blob.resize(4 + ZSTD_compress(blob.data() + 4, blob.size() - 4, body.data(), body.size(), 19));
  return message(sk::MessageData_clientStrokeMove, id,
                 [&](auto& b) { return sk::CreateclientStrokeMoveDirect(b, &blob).Union(); });
}

TEST_F(PeerTest, AFewBytesCannotMakeAStrokeHoldMorePointsThanAHandDraws) {
  deliver(client_add(1));
  deliver(stroke_begin(1));
  Bytes huge = zstd_move(1, 65535);  // a whole move, more than a stroke holds
  EXPECT_LT(huge.size(), 200u);
  EXPECT_TRUE(dropped(huge, "more than 32768 points"));
  // Up to the cap a stroke grows; one point more is dropped.
  uint32_t half = sk_points_max_per_stroke / 2;
  deliver(zstd_move(1, half));
  deliver(zstd_move(1, sk_points_max_per_stroke - half));
  EXPECT_EQ(sk_client_get_stroke(sk_state_get_client_by_id(s, 1))->points.size(), size_t{sk_points_max_per_stroke});
  EXPECT_TRUE(dropped(stroke_move(1, {pt(1, 1, 1)}), "more than 32768 points"));
  // Begin during a stroke: one short line, not the whole history.
  ImLogCapture log;
  deliver(stroke_begin(1));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(PeerTest, ParticipantsAreFoundByIdThroughRemovalsAndRollbacks) {
  for (sk_client_id_t id = 1; id <= 300; ++id) deliver(client_add(id));
  for (sk_client_id_t id = 2; id <= 300; id += 7)
    deliver(message(sk::MessageData_clientRemove, id, [](auto& b) { return sk::CreateclientRemove(b).Union(); }));
  auto check = [&] {
    for (sk_client_id_t id = 1; id <= 300; ++id)
      EXPECT_EQ(sk__state_find_client(s, id) != nullptr, (id - 2) % 7 != 0) << id;
    for (sk_client_s* c : s->clients) EXPECT_EQ(sk__state_find_client(s, c->id), c);
  };
  check();
  deliver(set_alpha(1, 0, 0.5f, 0x10001));
  deliver(undo(1, 0x10001));  // a rollback rebuilds every participant
  check();
  history()->snapshots.push_back(sk_snapshot_create(s, sk_snapshot_flag_for_rollback));
  deliver(undo(1, 0x10001, true));  // restores that snapshot
  check();
}

TEST_F(PeerTest, ASinglePointMarksTheCanvasDirty) {
  std::vector<sk_rect_t> dirty;
  auto watch = [](void* user, sk_state_s*, sk_event_t event, uint32_t, const void* payload) {
    if (event == sk_event_canvas_dirty) static_cast<std::vector<sk_rect_t>*>(user)->push_back(*static_cast<const sk_rect_t*>(payload));
  };
  sk_state_update(s);
  sk_state_watch(s, watch, &dirty);
  deliver(client_add(1));
  deliver(stroke_begin(1));
  deliver(stroke_move(1, {pt(40, 50, 1)}));
  sk_state_update(s);
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0].x, 40.0f);
  EXPECT_GE(dirty[0].w, 1.0f);
  EXPECT_GE(dirty[0].h, 1.0f);
  sk_state_unwatch(s, watch, &dirty);
}

TEST_F(PeerTest, ALayerNameMustBeThere) {
  deliver(client_add(1));
  EXPECT_TRUE(dropped(message(sk::MessageData_canvasLayerSetName, 1,
                              [](auto& b) { return sk::CreatecanvasLayerSetName(b, 0).Union(); }, 1.0, 0x10001),
                      "without a name"));
  deliver(message(sk::MessageData_canvasLayerSetName, 1,
                  [](auto& b) { return sk::CreatecanvasLayerSetNameDirect(b, 0, "Sky").Union(); }, 1.0, 0x10002));
  EXPECT_EQ(canvas()->runs.back(), sk::MessageData_canvasLayerSetName);
}

// A rollback rebuilds the canvas from scratch or from a snapshot: all of it
// must be drawn again, or an undone stroke would stay on screen.
TEST_F(PeerTest, ARollbackMarksTheWholeCanvasDirty) {
  deliver(client_add(1));
  deliver(set_alpha(1, 0, 0.5f, 0x10001));
  for (bool from_snapshot : {false, true}) {
    if (from_snapshot) history()->snapshots.push_back(sk_snapshot_create(s, sk_snapshot_flag_for_rollback));
    sk_state_update(s);
    ASSERT_TRUE(sk_rect_is_empty(s->canvas->dirty));
    uint64_t id = from_snapshot ? 0x10002 : 0x10001;
    if (from_snapshot) deliver(set_alpha(1, 0, 0.25f, id));
    deliver(undo(1, id));
    sk_rect_t d = s->canvas->dirty;
    EXPECT_EQ(d.w, 1536.0f) << from_snapshot;
    EXPECT_EQ(d.h, 2048.0f) << from_snapshot;
  }
}

// ---- devices that see one session differently end identical -----------------

// A device that joined as participant `me`: its own commands wait pending
// until a flush sends them and the host acknowledges them; other
// participants' commands arrive as the host relays them. `order` collects
// the session order the host commits.
struct Client {
  Client(sk_client_id_t me) {
    sk_canvas_set_factory(make_recording_canvas);
    s = sk_state_create(1536, 2048);
    sk_canvas_set_factory(nullptr);
    s->local_id = me;
  }
  ~Client() { sk_state_destroy(s); }

  sk_client_s* self() { return sk_state_get_client(s); }

  // Commands of other participants the host relays: they go before this
  // device's pending ones, so the history is replayed.
  void relay(const Bytes& m) {
    order.push_back(m);
    sk_history_s* h = s->history;
    uint32_t from = sk_history_get_count_committed(h);
    int64_t r = sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
    if (r >= 0 && r < from) from = static_cast<uint32_t>(r);
    if (r >= 0 || !h->pending.empty()) sk_history_replay_from_index(h, from);
  }

  // Sends the pending commands of the current frame; the host commits them
  // and acknowledges the frame.
  void flush_and_ack() {
    sk_history_s* h = s->history;
    sk__history_merge_stroke_moves(h, 0);
    uint16_t seq = h->sequence++;
    if (h->pending.empty()) return;
    for (const auto& e : h->pending)
      if (e.sequence == seq) order.emplace_back(e.bytes.begin(), e.bytes.end());
    sk__history_move_pendings(h, seq);
  }

  sk_state_s* s = nullptr;
  std::vector<Bytes> order;
};

sk_state_s* observer() {
  sk_canvas_set_factory(make_recording_canvas);
  sk_state_s* s = sk_state_create(1536, 2048);
  sk_canvas_set_factory(nullptr);
  return s;
}

void feed(sk_state_s* s, const Bytes& m) {
  int64_t r = sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
  if (r >= 0) sk_history_replay_from_index(s->history, static_cast<uint32_t>(r));
}

uint64_t undo_id_at(sk_state_s* s, uint32_t index) {
  const uint8_t* bytes = nullptr;
  sk_history_get_item(s->history, index, nullptr, &bytes, nullptr);
  return sk::GetMessage(bytes)->undoId();
}

// The local participant's last command with an undo id.
uint64_t last_own(sk_state_s* s) {
  for (uint32_t i = sk_history_get_count(s->history); i-- > 0;) {
    uint64_t id = undo_id_at(s, i);
    const uint8_t* bytes = nullptr;
    sk_history_get_item(s->history, i, nullptr, &bytes, nullptr);
    if (id && sk::GetMessage(bytes)->clientId() == s->local_id) return id;
  }
  return 0;
}

sk_point_t stylus(float x, double t, uint32_t flags = 0) {
  sk_point_t p = pt(x, 2 * x, t, flags | 16);
  p.pressure = 1.0f + x * 0.0371f;  // above 1, where packing again loses steps
  p.tilt_x = 0.3f;
  return p;
}

TEST(PeerConvergence, HostOrderSnapshotsAndALocalClientEndIdentical) {
  const sk_client_id_t C = 2, P = 3;
  Client c(C);
  c.relay(client_add(C));  // announces itself: a pending clientInfo
  c.relay(client_add(P));
  c.flush_and_ack();

  // c draws a stroke with predictions, past 64 s of session time.
  sk_client_stroke_begin(c.self());
  for (int i = 0; i < 12; ++i) {
    sk_point_t pts[2] = {stylus(10.0f + i, 70.0 + i * 0.013), stylus(11.0f + i, 70.0 + i * 0.013 + 0.02, sk_point_flag_predicted)};
    sk_client_stroke_move(c.self(), 2, pts);
  }
  sk_client_stroke_end(c.self());
  uint64_t c_stroke = last_own(c.s);
  // p changes its tool and settings between strokes.
  c.relay(set_tool(P, 1));
  c.relay(set_param(P, sk_code("inst"), 0.4f));
  c.relay(set_tool(P, 0));
  c.relay(set_param(P, sk_code("jsiz"), 3));
  c.relay(set_texture(P, sk_code("nib "), polygon(0.8f, 0.1f, 0.2f, 500)));
  c.relay(client_info(P, "Pat"));
  c.relay(stroke_begin(P));
  c.relay(stroke_move(P, {pt(5, 5, 3), pt(6, 6, 3.5)}));
  c.relay(stroke_end(P, 0x30001, 2.0));
  c.flush_and_ack();

  c.s->builder.Clear();
  sk__state_run(c.s, sk::MessageData_canvasLayerSetAlpha, sk::CreatecanvasLayerSetAlpha(c.s->builder, 1, 0.25f).Union());
  uint64_t x = last_own(c.s);
  c.flush_and_ack();
  c.relay(undo(P, 0x30001));      // p undoes its stroke
  EXPECT_TRUE(sk_state_undo(c.s));  // c undoes its alpha change
  EXPECT_TRUE(sk_state_undo(c.s));  // and its stroke
  c.flush_and_ack();

  // c makes a new command while the two undos wait: they end c's redo
  // chain at once, here and on every device that receives the command.
  c.s->builder.Clear();
  sk__state_run(c.s, sk::MessageData_canvasLayerSetAlpha, sk::CreatecanvasLayerSetAlpha(c.s->builder, 2, 0.75f).Union());
  int64_t at_c = sk_history_find_undo_id(c.s->history, x);
  ASSERT_GE(at_c, 0);
  EXPECT_EQ(c.s->history->at(static_cast<uint32_t>(at_c)).state, sk_undo_state_lost);
  c.relay(undo(P, 0x30001, true));  // p redoes its stroke
  c.flush_and_ack();
  EXPECT_EQ(c.s->history->at(static_cast<uint32_t>(at_c)).state, sk_undo_state_lost);
  // c undoes and redoes its last command.
  EXPECT_TRUE(sk_state_undo(c.s));
  EXPECT_TRUE(sk_state_redo(c.s));
  c.flush_and_ack();

  // Strokes still in progress at the end, with predictions on both sides.
  sk_client_stroke_begin(c.self());
  for (int i = 0; i < 6; ++i) {
    sk_point_t pts[2] = {stylus(30.0f + i, 90.0 + i * 0.011), stylus(31.0f + i, 90.0 + i * 0.011 + 0.03, sk_point_flag_predicted)};
    sk_client_stroke_move(c.self(), i % 3 ? 2 : 1, pts);
  }
  c.relay(stroke_begin(P));
  c.relay(stroke_move(P, {pt(7, 7, 4), pt(8, 8, 4.2, sk_point_flag_predicted)}));
  c.flush_and_ack();
  ASSERT_TRUE(c.s->history->pending.empty());

  sk_state_s* a = observer();
  sk_state_s* b = observer();
  ImLogCapture log;
  for (size_t i = 0; i < c.order.size(); ++i) {
    feed(a, c.order[i]);
    feed(b, c.order[i]);
    // b rolls back and replays along the way, from snapshots and from scratch.
    if (i % 3 == 0) sk_state_update(b);
    auto& snaps = b->history->snapshots;
    uint32_t count = sk_history_get_count_committed(b->history);
    if (i % 4 == 1 && (snaps.empty() || snaps.back()->history_index < count))
      snaps.push_back(sk_snapshot_create(b, sk_snapshot_flag_for_rollback));
    if (i % 5 == 2) sk_history_replay_from_index(b->history, i % 2 ? count : count / 2);
  }
  EXPECT_TRUE(log.contains("Restoring snapshot from"));
  sk_history_replay_from_index(b->history, 0);

  std::string want = fingerprint(a);
  EXPECT_EQ(fingerprint(b), want);
  EXPECT_EQ(fingerprint(c.s), want);
  // The interesting states: c's undone commands are lost; p's stroke came back.
  for (uint64_t id : {x, c_stroke}) {
    int64_t at = sk_history_find_undo_id(a->history, id);
    ASSERT_GE(at, 0);
    EXPECT_EQ(a->history->at(static_cast<uint32_t>(at)).state, sk_undo_state_lost);
  }
  int64_t at = sk_history_find_undo_id(a->history, 0x30001);
  EXPECT_EQ(a->history->at(static_cast<uint32_t>(at)).state, sk_undo_state_redone);
  EXPECT_NE(sk_client_get_stroke(sk_state_get_client_by_id(a, C)), nullptr);
  const sk_tool_s* tool = sk_state_get_client_by_id(a, P)->tool;
  EXPECT_EQ(tool->get_float(sk_code("jsiz")), 1.0f);
  EXPECT_EQ(tool->find(sk_code("nib "))->gen.p[3], 64.0f);
  sk_state_destroy(a);
  sk_state_destroy(b);
}

}  // namespace

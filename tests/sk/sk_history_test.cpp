// Command history: coalescing of superseded settings, merging of stroke
// moves, undo and redo by undo id, lost redo chains, replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "platform/base/im_log.h"
#include "sk/sk_history_bytes.h"
#include "tests/sk/sk_participant_cases.h"
#include "tests/sk/sk_state_fixture.h"

namespace {

using namespace sk_test;

class HistoryTest : public StateTest {};

TEST_F(HistoryTest, CoalescingKeepsOnlyTheLastOfASupersedingRun) {
  sk_client_s* me = sk_state_get_client(s);
  sk_client_set_color(me, 1, 0, 0);
  sk_client_set_color(me, 0, 1, 0);
  sk_client_set_color(me, 0, 0, 1);
  ASSERT_EQ(history()->pending.size(), 1u);
  EXPECT_EQ(entry(0)->data_as_clientSetColor()->color()->b(), 1.0f);
  EXPECT_EQ(sk_client_get_color(me).b, 1.0f);

  // Settings of different layers or parameters both stay; the same layer
  // or parameter replaces; unrelated types never coalesce.
  struct Case {
    const char* name;
    std::function<void()> first, second;
    size_t added;
  };
  auto alpha = [&](int layer) {
    return [&, layer] { local(sk::MessageData_canvasLayerSetAlpha, [&](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, layer, 0.5f).Union(); }); };
  };
  auto param = [&](uint32_t code) {
    return [&, code] { local(sk::MessageData_clientSetParam, [&](auto& b) { return sk::CreateclientSetParam(b, code, 0.5f).Union(); }); };
  };
  // Pushed as the dispatcher pushes a local command (the brush has one
  // texture, so two of its own codes cannot be run).
  auto texture = [&](uint32_t code) {
    return [&, code] {
      const Bytes m = set_texture(0, code, round_shape(1, 1));
      sk__history_push(history(), static_cast<uint32_t>(m.size()), m.data(), sk_origin_local);
    };
  };
  auto size = [&] { sk_client_set_size(me, 5); };
  auto chat = [&] { local(sk::MessageData_chat, [](auto& b) { return sk::CreatechatDirect(b, "hi").Union(); }); };
  Case cases[] = {
      {"alpha, two layers", alpha(1), alpha(2), 2}, {"alpha, one layer", alpha(3), alpha(3), 1},
      {"param, two codes", param(1), param(2), 2},  {"param, one code", param(7), param(7), 1},
      {"size twice", size, size, 1},                {"chat twice", chat, chat, 2},
      {"texture, two codes", texture(1), texture(2), 2}, {"texture, one code", texture(9), texture(9), 1},
  };
  for (const auto& c : cases) {
    chat();  // a barrier the next command cannot coalesce with
    size_t before = history()->pending.size();
    c.first();
    c.second();
    EXPECT_EQ(history()->pending.size() - before, c.added) << c.name;
  }
}

TEST_F(HistoryTest, AStrokeOfFortyMovesBecomesOneMove) {
  sk_client_s* me = sk_state_get_client(s);
  ImLogCapture log;
  sk_client_stroke_begin(me);
  size_t move_bytes = 0;
  for (int i = 0; i < 40; ++i) {
    sk_point_t p = pt(10.0f + i, 20.0f, 100.0 + i / 120.0);
    sk_client_stroke_move(me, 1, &p);
    move_bytes += history()->pending.back().bytes.size();
  }
  EXPECT_EQ(history()->pending.size(), 41u);
  sk_client_stroke_end(me);
  EXPECT_EQ(types(), (std::vector<int>{31, 32, 18}));
  uint32_t merged_len = 0;
  const uint8_t* merged = nullptr;
  sk_history_get_item(history(), 1, &merged_len, &merged, nullptr);
  EXPECT_TRUE(log.contains("Merged 40 move commands from " + std::to_string(move_bytes) + " to " +
                           std::to_string(merged_len) + " bytes"));
  const sk::Message* m = sk::GetMessage(merged);
  EXPECT_EQ(m->time(), 0.0);
  EXPECT_EQ(m->undoId(), 0u);
  std::vector<sk_point_t> pts;
  auto blob = m->data_as_clientStrokeMove()->points();
  ASSERT_TRUE(sk__points_decompress(nullptr, blob->size(), blob->data(), &pts));
  ASSERT_EQ(pts.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(pts[i].pos_x, 10.0f + i);
  EXPECT_EQ(sk_client_get_stroke(me), nullptr);  // the stroke ended
  EXPECT_EQ(canvas()->runs, (std::vector<int>{18}));
}

// The merged move holds every point of the moves, every value as it was
// packed: positions, pressure, tilt, flags and times.
TEST_F(HistoryTest, AMergedRunKeepsEveryPointOfItsMoves) {
  sk_client_s* me = sk_state_get_client(s);
  sk_client_stroke_begin(me);
  std::vector<sk_point_t> sent;
  for (int m = 0; m < 12; ++m) {
    std::vector<sk_point_t> run;
    for (int k = 0; k < 3; ++k) {
      const int i = m * 3 + k;
      sk_point_t p = pt(10.5f + i * 3.25f, 20.0f - i * 0.5f, 2.0 + i / 255.0, i % 5 == 0 ? 0x02 : 0);
      p.pressure = m % 4 == 0 ? 1.0f : 0.25f + 0.02f * i;
      p.tilt_x = m % 3 == 0 ? 0.0f : 0.01f * i;
      p.tilt_y = 0.3f;
      run.push_back(p);
    }
    sk_client_stroke_move(me, 3, run.data());
    auto blob = entry(sk_history_get_count(history()) - 1)->data_as_clientStrokeMove()->points();
    ASSERT_TRUE(sk__points_decompress(nullptr, blob->size(), blob->data(), &sent));
  }
  sk_client_stroke_end(me);
  ASSERT_EQ(types(), (std::vector<int>{31, 32, 18}));
  auto blob = entry(1)->data_as_clientStrokeMove()->points();
  std::vector<sk_point_t> merged;
  ASSERT_TRUE(sk__points_decompress(nullptr, blob->size(), blob->data(), &merged));
  ASSERT_EQ(merged.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(merged[i].pos_x, sent[i].pos_x) << i;
    EXPECT_EQ(merged[i].pos_y, sent[i].pos_y) << i;
    EXPECT_EQ(merged[i].pressure, sent[i].pressure) << i;
    EXPECT_EQ(merged[i].tilt_x, sent[i].tilt_x) << i;
    EXPECT_EQ(merged[i].tilt_y, sent[i].tilt_y) << i;
    EXPECT_EQ(merged[i].flags, sent[i].flags) << i;
    EXPECT_EQ(merged[i].time, sent[i].time) << i;
  }
}

TEST_F(HistoryTest, PredictedPointsOlderThanTheLastRealPointAreFilteredOut) {
  sk_client_s* me = sk_state_get_client(s);
  sk_client_stroke_begin(me);
  std::vector<std::vector<sk_point_t>> batches = {
      {pt(0, 0, 1.0), pt(1, 0, 1.1, sk_point_flag_predicted), pt(2, 0, 1.2, sk_point_flag_predicted)},
      {pt(1, 1, 1.15), pt(2, 2, 1.25), pt(3, 3, 1.3, sk_point_flag_predicted)},
      {pt(4, 4, 1.28, sk_point_flag_predicted), pt(5, 5, 1.35, sk_point_flag_predicted)},
  };
  for (auto& b : batches) sk_client_stroke_move(me, static_cast<uint32_t>(b.size()), b.data());
  ImLogCapture log;
  sk_state_undo(s);  // merges the trailing moves, then finds nothing to undo
  EXPECT_TRUE(log.contains("Filtered out 2 predicted points"));
  auto blob = entry(1)->data_as_clientStrokeMove()->points();
  std::vector<sk_point_t> pts;
  ASSERT_TRUE(sk__points_decompress(nullptr, blob->size(), blob->data(), &pts));
  std::vector<float> xs;
  for (const auto& p : pts) xs.push_back(p.pos_x);
  // Real points stay; of the predictions only those after 1.25 s remain.
  EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(pts[2].flags, 0u);
}

// Draws one local stroke of n single-point moves.
void draw(sk_state_s* s, float x, int moves = 3) {
  sk_client_s* me = sk_state_get_client(s);
  sk_client_stroke_begin(me);
  for (int i = 0; i < moves; ++i) {
    sk_point_t p = pt(x + i, x, 10.0 + i);
    sk_client_stroke_move(me, 1, &p);
  }
  sk_client_stroke_end(me);
}

TEST_F(HistoryTest, UndoingAStrokeUndoesItsEndMovesAndBegin) {
  draw(s, 5);
  ASSERT_EQ(types(), (std::vector<int>{31, 32, 18}));
  int resets = canvas()->resets;
  EXPECT_TRUE(sk_state_undo(s));
  EXPECT_EQ(types(), (std::vector<int>{31, 32, 18, 19}));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(entry_state(i), sk_undo_state_undone) << i;
  EXPECT_EQ(entry_state(3), sk_undo_state_none);
  EXPECT_EQ(canvas()->resets, resets + 1);  // rebuilt by a replay
  EXPECT_EQ(sk_client_get_stroke(sk_state_get_client(s)), nullptr);
  // The index to replay from is the begin's.
  EXPECT_EQ(sk_history_set_undo_state(history(), 2, sk_undo_state_undone), 0);
}

TEST_F(HistoryTest, RedoAfterTwoUndosRestoresTheOlderFirst) {
  draw(s, 1);
  draw(s, 2);
  uint64_t older = entry(2)->undoId(), newer = entry(5)->undoId();
  ASSERT_NE(older, newer);
  EXPECT_TRUE(sk_state_undo(s));
  EXPECT_TRUE(sk_state_undo(s));
  EXPECT_EQ(entry_state(2), sk_undo_state_undone);
  EXPECT_EQ(entry_state(5), sk_undo_state_undone);
  uint64_t id = 0;
  ASSERT_TRUE(sk_history_get_redo_point(history(), 0, &id));
  EXPECT_EQ(id, older);
  EXPECT_TRUE(sk_state_redo(s));
  EXPECT_EQ(entry_state(2), sk_undo_state_redone);
  EXPECT_EQ(entry_state(0), sk_undo_state_redone);
  EXPECT_EQ(entry_state(5), sk_undo_state_undone);
  EXPECT_TRUE(sk_state_redo(s));
  EXPECT_EQ(entry_state(5), sk_undo_state_redone);
  ImLogCapture log;
  EXPECT_FALSE(sk_state_redo(s));
  EXPECT_TRUE(log.contains("Nothing to redo"));
}

TEST_F(HistoryTest, ANewStrokeMakesTheUndoneOneLost) {
  draw(s, 1);
  EXPECT_TRUE(sk_state_undo(s));
  draw(s, 2);
  EXPECT_EQ(entry_state(2), sk_undo_state_lost);
  uint64_t id = 0;
  EXPECT_FALSE(sk_history_get_redo_point(history(), 0, &id));
  ImLogCapture log;
  EXPECT_FALSE(sk_state_redo(s));
  EXPECT_TRUE(log.contains("Nothing to redo"));
  // Lost commands stay out of every replay.
  EXPECT_TRUE(sk_state_undo(s));
  EXPECT_EQ(entry_state(2), sk_undo_state_lost);
}

TEST_F(HistoryTest, ReplaySkipsUndoneCommandsAndRebuildsParticipants) {
  remote(client_add(4));
  remote(stroke_begin(4));
  remote(stroke_move(4, {pt(1, 1, 5), pt(2, 2, 6)}));
  remote(stroke_end(4, 0x40001));
  remote(set_alpha(4, 0, 0.5f, 0x40002));
  canvas()->runs.clear();
  ImLogCapture log;
  int64_t r = remote(undo(4, 0x40001));
  EXPECT_EQ(r, 1);  // the stroke's begin
  sk_history_replay_from_index(history(), static_cast<uint32_t>(r));
  EXPECT_TRUE(log.contains("Replaying 6 commands from history"));
  EXPECT_TRUE(log.contains("Rollback and replay took "));
  EXPECT_EQ(canvas()->runs, (std::vector<int>{11}));  // the undone stroke is skipped
  EXPECT_EQ(sk_state_get_client_count(s), 2u);
  EXPECT_EQ(canvas()->layers, 1);
  EXPECT_EQ(sk_history_get_count(history()), 6u);
}

TEST_F(HistoryTest, DescriptionsAndDump) {
  sk_state_set_user_info(s, 7, "Mira", "a.png");
  sk_client_stroke_begin(sk_state_get_client(s));
  char line[128];
  uint32_t len = 0;
  sk_history_get_item(history(), 0, &len, nullptr, nullptr);
  sk_history_get_description(history(), 0, sizeof line, line);
  EXPECT_EQ(std::string(line), "0 [c0 0s 0] Info (" + std::to_string(len) + " bytes) Mira");
  sk_history_get_description(history(), 1, sizeof line, line);
  EXPECT_EQ(std::string(line).substr(0, 13), "1 [c0 0s 0] S");
  EXPECT_NE(std::string(line).find("begin"), std::string::npos);
  char tiny[6];
  sk_history_get_description(history(), 1, sizeof tiny, tiny);
  EXPECT_STREQ(tiny, "1 [c0");
  ImLogCapture log;
  sk_history_dump(history());
  EXPECT_TRUE(log.contains("*** Committed commands ***"));
  EXPECT_TRUE(log.contains("*** Pending commands ***"));
  EXPECT_TRUE(log.contains("  1: 1 [c0 0s 0] Stroke"));
}

// The undo-id index against a standard set: runs of ids that share their
// slots (one counter, one frame and peer, and ids far apart), added, looked
// up and removed in a mixed order, so removals move ids back across runs
// and the table grows while ids are removed.
TEST(HistoryIds, FindsWhatAStandardSetFindsThroughGrowthAndRemovals) {
  struct Case {
    const char* name;
    std::function<uint64_t(uint32_t)> id;
  };
  const Case cases[] = {
      {"counters of one peer", [](uint32_t i) { return sk__msg_make_undo_id(3, 1, static_cast<uint16_t>(i + 1)); }},
      {"frames", [](uint32_t i) { return sk__msg_make_undo_id(i + 1, 2, 5); }},
      {"multiples of the table", [](uint32_t i) { return (uint64_t{i} + 1) << 20; }},
      {"all bits", [](uint32_t i) { return ~uint64_t{0} - i; }},
  };
  for (const Case& c : cases) {
    sk_history_ids ids;
    std::unordered_set<uint64_t> expected;
    uint32_t state = 12345;
    for (uint32_t step = 0; step < 20000; ++step) {
      state = state * 1103515245u + 12345u;
      uint64_t id = c.id((state >> 8) % 3000);
      if ((state >> 4) % 3 == 0) {
        ASSERT_EQ(ids.erase(id), expected.erase(id) == 1) << c.name << " step " << step;
      } else {
        ASSERT_EQ(ids.insert(id), expected.insert(id).second) << c.name << " step " << step;
      }
      ASSERT_EQ(ids.size(), expected.size()) << c.name;
    }
    for (uint32_t i = 0; i < 3000; ++i) {
      ASSERT_EQ(ids.count(c.id(i)), expected.count(c.id(i))) << c.name << " id " << i;
    }
    EXPECT_EQ(ids.count(0), 0u);
    sk_history_ids copy = ids;
    copy.reserve(100000);
    for (uint64_t id : expected) {
      EXPECT_EQ(copy.count(id), 1u) << c.name;
    }
  }
}

// An entry's bytes live in the entry up to sk_history_bytes::inline_bytes
// and on the heap beyond: copies, moves and replacements across that line
// keep the bytes, aligned for reading in place.
TEST(HistoryBytes, CopiesMovesAndReplacementsKeepTheBytesOnEitherSide) {
  auto pattern = [](size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
  };
  auto holds = [](const sk_history_bytes& b, const std::vector<uint8_t>& v) {
    return b.size() == v.size() && std::vector<uint8_t>(b.begin(), b.end()) == v &&
           reinterpret_cast<uintptr_t>(b.data()) % 8 == 0;
  };
  const size_t inline_bytes = sk_history_bytes::inline_bytes;
  const size_t sizes[] = {0, 1, inline_bytes, inline_bytes + 1, 3000};
  for (size_t n : sizes) {
    for (size_t m : sizes) {
      SCOPED_TRACE(testing::Message() << n << " over " << m);
      const std::vector<uint8_t> a = pattern(n, 1), b = pattern(m, 2);
      sk_history_bytes x;
      x.assign(a.data(), a.data() + a.size());
      ASSERT_TRUE(holds(x, a));
      sk_history_bytes copy(x);
      EXPECT_TRUE(holds(copy, a) && holds(x, a) && copy == x);
      sk_history_bytes y;
      y.assign(b.data(), b.data() + b.size());
      EXPECT_EQ(y == x, n == m && a == b);
      y = x;  // copy over
      EXPECT_TRUE(holds(y, a));
      y.assign(b.data(), b.data() + b.size());
      y = std::move(copy);  // move over
      EXPECT_TRUE(holds(y, a) && copy.empty());
      sk_history_bytes moved(std::move(y));
      EXPECT_TRUE(holds(moved, a) && y.empty());
      sk_history_bytes& same = moved;
      moved = same;
      moved = std::move(same);
      EXPECT_TRUE(holds(moved, a));
    }
  }
}

}  // namespace

// A joining device adopts its history a chunk at a time: the chunk's undo
// ids go into the index in one pass. Entries adopted so, in chunks of every
// size from one to the whole, index exactly as the same entries adopted one
// by one: the same ids (repeated ones and commands without one too), through
// the index's growth, the same undone counts per participant, and the same
// answers after undo states change (ids removed and put back).
TEST(HistoryAdoption, ChunksAdoptedAtOnceIndexAsEntriesAdoptedOneByOne) {
  std::vector<Bytes> commands;
  std::vector<uint32_t> states;
  std::vector<uint64_t> ids;
  for (uint32_t i = 0; i < 3000; ++i) {
    const auto client = static_cast<sk_client_id_t>(1 + i % 3);
    // Every seventh command repeats an earlier id; every eleventh carries none.
    uint64_t id = sk__msg_make_undo_id(1 + i / 500, client, static_cast<uint16_t>(i % 7 == 6 ? i / 2 : i));
    if (i % 11 == 10) id = 0;
    ids.push_back(id);
    commands.push_back(message(sk::MessageData_canvasLayerSetAlpha, client,
                               [](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, 0, 0.5f).Union(); }, 0, id));
    states.push_back(i % 5 == 0 ? sk_undo_state_undone : i % 13 == 0 ? sk_undo_state_lost : sk_undo_state_none);
  }
  auto entry = [&](size_t i) {
    sk_history_entry e;
    e.bytes.assign(commands[i].data(), commands[i].data() + commands[i].size());
    e.state = states[i];
    return e;
  };
  auto same = [&](const sk_history_s* a, const sk_history_s* b) {
    ASSERT_EQ(a->committed.size(), b->committed.size());
    for (size_t i = 0; i < a->committed.size(); ++i) {
      ASSERT_TRUE(a->committed[i].bytes == b->committed[i].bytes) << i;
      ASSERT_EQ(a->committed[i].state, b->committed[i].state) << i;
    }
    EXPECT_EQ(a->undo_ids.size(), b->undo_ids.size());
    for (uint64_t id : ids) ASSERT_EQ(a->undo_ids.count(id), b->undo_ids.count(id)) << id;
    for (uint32_t k = 0; k < 100; ++k) {
      const uint64_t absent = sk__msg_make_undo_id(9, 1, static_cast<uint16_t>(k));
      ASSERT_EQ(b->undo_ids.count(absent), 0u);
    }
    EXPECT_EQ(a->undone_counts, b->undone_counts);
  };
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{255}, size_t{3000}}) {
    SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
    sk_history_s* one_by_one = sk_history_create(nullptr);
    for (size_t i = 0; i < commands.size(); ++i) sk__history_adopt_committed(one_by_one, entry(i));
    sk_history_s* chunked = sk_history_create(nullptr);
    for (size_t from = 0; from < commands.size(); from += chunk) {
      std::vector<sk_history_entry> list;
      for (size_t i = from; i < std::min(commands.size(), from + chunk); ++i) list.push_back(entry(i));
      sk__history_adopt_committed(chunked, list);
    }
    same(one_by_one, chunked);
    sk_history_s* both[] = {one_by_one, chunked};
    for (sk_history_s* h : both)
      for (uint32_t i = 1; i < 3000; i += 97) sk_history_set_undo_state(h, i, sk_undo_state_undone);
    same(one_by_one, chunked);
    for (sk_history_s* h : both)
      for (uint32_t i = 1; i < 3000; i += 97) sk_history_set_undo_state(h, i, sk_undo_state_redone);
    same(one_by_one, chunked);
    release(chunked);
    release(one_by_one);
  }
}

// A history made in the storage of one that went (its chunk lists, its
// index and its undo-id table, the last two taken through the room made for
// it, as a joining device's net thread makes it) reads and indexes exactly
// as one made in fresh storage: nothing of the history that went shows
// through, neither its entries (short ones and ones whose bytes were on the
// heap) nor its undo ids.
TEST(HistoryAdoption, AHistoryInTheStorageOfOneThatWentIndexesAsAFreshOne) {
  // 2000 commands of frame `frame`: alpha changes with undo ids, every
  // fifth undone, and every ninth a long chat line (bytes on the heap).
  auto command = [](uint32_t frame, uint32_t i) {
    const auto client = static_cast<sk_client_id_t>(1 + i % 2);
    if (i % 9 == 8) {
      const std::string line(200 + i % 50, static_cast<char>('a' + i % 26));
      return message(sk::MessageData_chat, client,
                     [&](auto& b) { return sk::CreatechatDirect(b, line.c_str()).Union(); });
    }
    return message(sk::MessageData_canvasLayerSetAlpha, client,
                   [](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, 0, 0.25f).Union(); }, 0,
                   sk__msg_make_undo_id(frame, client, static_cast<uint16_t>(i + 1)));
  };
  const uint32_t n = 2000;
  // Chunks of 255 in lists from spare_list (the storage of lists kept,
  // when there are), into a history made with room for them.
  auto make = [&](uint32_t frame, bool room) {
    sk_history_s* h = sk_history_create(nullptr);
    sk_history_room made = sk__history_room(room ? n : 0);
    sk__history_reserve(h, n, room ? &made : nullptr);
    for (uint32_t from = 0; from < n; from += 255) {
      std::vector<sk_history_entry> list = sk_history_committed::spare_list(255);
      EXPECT_TRUE(list.empty());
      for (uint32_t i = from; i < std::min(n, from + 255); ++i) {
        const Bytes bytes = command(frame, i);
        sk_history_entry& e = list.emplace_back();
        e.bytes.assign(bytes.data(), bytes.data() + bytes.size());
        e.state = i % 5 == 0 ? sk_undo_state_undone : sk_undo_state_none;
      }
      sk__history_adopt_committed(h, list);
    }
    return h;
  };
  while (sk_history_committed::spare_lists()) sk_history_committed::spare_list(1);  // none kept but its own
  sk_history_s* fresh = make(2, false);
  sk_history_s* went = make(1, true);
  release(went);
  ASSERT_EQ(sk_history_committed::spare_lists(), 8u);  // its lists are kept
  sk_history_s* reused = make(2, true);
  ASSERT_EQ(reused->committed.size(), fresh->committed.size());
  for (size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(reused->committed[i].bytes == fresh->committed[i].bytes) << i;
    ASSERT_EQ(reused->committed[i].state, fresh->committed[i].state) << i;
  }
  EXPECT_EQ(reused->undo_ids.size(), fresh->undo_ids.size());
  EXPECT_EQ(reused->undone_counts, fresh->undone_counts);
  for (uint32_t i = 0; i < n; ++i) {
    for (auto c : {sk_client_id_t{1}, sk_client_id_t{2}}) {
      ASSERT_FALSE(sk_history_has_undo_id(reused, sk__msg_make_undo_id(1, c, static_cast<uint16_t>(i + 1)))) << i;
      const uint64_t id = sk__msg_make_undo_id(2, c, static_cast<uint16_t>(i + 1));
      ASSERT_EQ(sk_history_has_undo_id(reused, id), sk_history_has_undo_id(fresh, id)) << i;
    }
  }
  release(reused);
  release(fresh);
}

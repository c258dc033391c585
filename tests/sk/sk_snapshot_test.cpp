// Rollback snapshots: when the history takes them, and replays that start
// from them end where a replay from the beginning ends.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/im_clock.h"
#include "platform/base/im_log.h"
#include "sk/sk_snapshot.h"
#include "tests/sk/sk_state_fixture.h"

namespace {

using namespace sk_test;

class SnapshotTest : public StateTest {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ImVirtualClock>(1000.0);
    im_clock_set(clock_);
    StateTest::SetUp();
    clock_->advance(0.25);  // commands made at the session's first instant carry time 0
  }
  void TearDown() override {
    StateTest::TearDown();
    im_clock_set(nullptr);
  }

  // n undoable local commands on distinct layers (none coalesce).
  void alphas(int n) {
    for (int i = 0; i < n; ++i, ++layer_)
      local(sk::MessageData_canvasLayerSetAlpha,
            [this](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, layer_, 0.5f).Union(); });
  }

  std::shared_ptr<ImVirtualClock> clock_;
  int layer_ = 1;
};

TEST_F(SnapshotTest, TakenWhenDueAndNeverWhilePending) {
  ImLogCapture log;
  alphas(99);
  sk_state_update(s);  // 99 pending: no commit, no snapshot
  EXPECT_TRUE(history()->snapshots.empty());
  alphas(2);
  sk_state_update(s);  // 101 pending: committed, then captured
  ASSERT_EQ(history()->snapshots.size(), 1u);
  EXPECT_EQ(history()->snapshots[0]->history_index, 101u);
  EXPECT_TRUE(log.contains("Capturing new snapshot at time 1000.250000, hist commit count 101"));
  alphas(101);
  sk_state_update(s);  // due by count, but within a second of the last one
  EXPECT_EQ(history()->snapshots.size(), 1u);
  clock_->advance(1.5);
  sk_state_update(s);
  EXPECT_EQ(history()->snapshots.size(), 2u);
  EXPECT_EQ(history()->snapshots[1]->history_index, 202u);
}

TEST_F(SnapshotTest, ReplayStartsFromTheNewestSnapshotAtOrBelowTheIndex) {
  alphas(101);
  sk_state_update(s);
  ASSERT_EQ(history()->snapshots.size(), 1u);
  remote(client_add(5));  // committed at 101
  alphas(5);              // pending at 102 to 106
  ImLogCapture log;
  EXPECT_TRUE(sk_state_undo(s));  // the newest alpha
  EXPECT_TRUE(log.contains("Restoring snapshot from 101 history length"));
  EXPECT_TRUE(log.contains("Replaying 7 commands from history"));
  EXPECT_EQ(entry_state(106), sk_undo_state_undone);
  EXPECT_EQ(sk_state_get_client_count(s), 2u);
  EXPECT_EQ(static_cast<RecordingCanvas*>(s->canvas)->layers, 1);

  // A fresh state fed the same history from the start ends the same way.
  sk_state_s* other = sk_state_create(1536, 2048);
  for (uint32_t i = 0; i < sk_history_get_count(history()); ++i) {
    uint32_t len = 0;
    const uint8_t* bytes = nullptr;
    sk_history_get_item(history(), i, &len, &bytes, nullptr);
    int64_t r = sk_state_command_run(other, len, bytes, sk_origin_remote);
    if (r >= 0) sk_history_replay_from_index(other->history, static_cast<uint32_t>(r));
  }
  EXPECT_EQ(fingerprint(s).substr(fingerprint(s).find('c', fingerprint(s).rfind('|'))),
            fingerprint(other).substr(fingerprint(other).find('c', fingerprint(other).rfind('|'))));
  sk_state_destroy(other);

  // An undo below the snapshot drops it and replays from the start.
  log.clear();
  local(sk::MessageData_canvasUndo, [&](auto& b) { return sk::CreatecanvasUndo(b, 0, entry(1)->undoId()).Union(); });
  EXPECT_TRUE(history()->snapshots.empty());
  EXPECT_FALSE(log.contains("Restoring snapshot"));
}

TEST_F(SnapshotTest, OldSnapshotsAreFreed) {
  for (int round = 0; round < 12; ++round) {
    alphas(101);
    sk_state_update(s);
    clock_->advance(2);
  }
  ImLogCapture log;
  alphas(101);
  sk_state_update(s);
  EXPECT_TRUE(log.contains("Freeing oldest snapshot 1111 commands behind"));
  EXPECT_EQ(history()->snapshots.front()->history_index, 303u);  // one freed per update
}

}  // namespace

// The undo manager: runs, merges, undo and redo, the byte budget and the
// resident trim, the current manager, and misuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/tra_manager.h"

namespace {

// A model the commands edit: one integer "value" per test. The inverse of
// "set" is a "set" of the value it replaced.
int g_value = 0;
int g_runs = 0;

tra_action* makeSet(int value, size_t padding = 0, const char* name = "set") {
  tra_action* a = tra_action_create(name);
  tra_action_set_int(a, "v", value);
  if (padding) {
    std::vector<uint8_t> pad(padding, 0x5a);
    tra_action_set_blob(a, "pad", pad.size(), pad.data());
  }
  return a;
}

tra_action* runSet(tra_manager*, tra_action* a) {
  g_runs++;
  int old = g_value;
  g_value = tra_action_get_int(a, "v");
  size_t pad = 0;
  tra_action_get_blob(a, "pad", &pad);
  return makeSet(old, pad, tra_action_get_name(a));
}

tra_action* runNothing(tra_manager*, tra_action*) { return nullptr; }
bool mergeAlways(tra_action*, tra_action*) { return true; }

class TraManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_value = 0;
    g_runs = 0;
    m = tra_manager_create();
    tra_manager_register_command(m, "set", runSet, nullptr);
    tra_manager_register_command(m, "merge-set", runSet, mergeAlways);
    tra_manager_register_command(m, "noop", runNothing, mergeAlways);
  }
  void TearDown() override { tra_manager_destroy(m); }

  void run(tra_action* a) {
    tra_manager_run(m, a);
    tra_action_destroy(a);
  }
  tra_action* named(const char* name, int value) {
    tra_action* a = tra_action_create(name);
    tra_action_set_int(a, "v", value);
    return a;
  }
  uint64_t stackBytes() {
    uint64_t sum = 0;
    for (auto* stack : {&m->undos, &m->redos}) {
      for (tra_action* a : *stack) sum += a->bits ? a->bits_length : a->swapped_bytes;
    }
    return sum;
  }

  tra_manager* m = nullptr;
};

TEST_F(TraManagerTest, RunPushesTheInverseAndUndoRedoReplayIt) {
  run(makeSet(5));
  run(makeSet(7));
  EXPECT_EQ(g_value, 7);
  ASSERT_EQ(tra_manager_get_undo_count(m), 2u);
  EXPECT_TRUE(tra_manager_undo(m));
  EXPECT_EQ(g_value, 5);
  EXPECT_TRUE(tra_manager_undo(m));
  EXPECT_EQ(g_value, 0);
  EXPECT_FALSE(tra_manager_undo(m));
  EXPECT_TRUE(tra_manager_redo(m));
  EXPECT_TRUE(tra_manager_redo(m));
  EXPECT_EQ(g_value, 7);
  EXPECT_FALSE(tra_manager_redo(m));
  EXPECT_EQ(tra_manager_get_bytes(m), stackBytes());
}

TEST_F(TraManagerTest, CommandReturningNothingChangesNoStack) {
  run(makeSet(1));
  ASSERT_TRUE(tra_manager_undo(m));
  run(named("noop", 3));
  EXPECT_EQ(tra_manager_get_undo_count(m), 0u);
  EXPECT_EQ(tra_manager_get_redo_count(m), 1u);
}

TEST_F(TraManagerTest, MergedRunsLeaveOneStepRestoringTheFirstValue) {
  run(named("merge-set", 1));
  run(named("merge-set", 2));
  run(named("merge-set", 3));
  ASSERT_EQ(tra_manager_get_undo_count(m), 1u);
  ASSERT_TRUE(tra_manager_undo(m));
  EXPECT_EQ(g_value, 0);
}

// "fill red, stroke, undo, fill blue, redo" must not bring the stroke back
// over the blue fill: a merged run empties the redo stack like a push.
TEST_F(TraManagerTest, MergedRunEmptiesTheRedoStack) {
  run(named("merge-set", 1));
  run(makeSet(2));
  ASSERT_TRUE(tra_manager_undo(m));
  ASSERT_EQ(tra_manager_get_redo_count(m), 1u);
  run(named("merge-set", 9));  // merges into the first step
  EXPECT_EQ(tra_manager_get_undo_count(m), 1u);
  EXPECT_EQ(tra_manager_get_redo_count(m), 0u);
  EXPECT_FALSE(tra_manager_redo(m));
  EXPECT_EQ(g_value, 9);
  ASSERT_TRUE(tra_manager_undo(m));
  EXPECT_EQ(g_value, 0);
  EXPECT_EQ(tra_manager_get_bytes(m), stackBytes());
}

TEST_F(TraManagerTest, UndoRedoKeepDescriptionAndTime) {
  tra_action* a = makeSet(4);
  tra_manager_run(m, a);
  tra_action_destroy(a);
  tra_action* top = tra_manager_top_undo(m);
  tra_action_set_desc(top, "Opacity of layer %d", 2);
  top->time = 1234;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(tra_manager_undo(m));
    ASSERT_TRUE(tra_manager_redo(m));
  }
  char text[64];
  uint64_t bytes = 0;
  int64_t time = 0;
  tra_manager_get_undo_info(m, 0, sizeof text, text, &bytes, &time);
  EXPECT_STREQ(text, "Opacity of layer 2");
  EXPECT_EQ(time, 1234);
  EXPECT_EQ(bytes, tra_manager_get_bytes(m));
}

TEST_F(TraManagerTest, InfoWithoutDescriptionIsTheNameCutToTheBuffer) {
  run(makeSet(1));
  char text[3];
  tra_manager_get_undo_info(m, 0, sizeof text, text, nullptr, nullptr);
  EXPECT_STREQ(text, "se");
}

TEST_F(TraManagerTest, BudgetDropsTheOldestButKeepsTwoAndEveryRedo) {
  tra_manager_set_max_bytes(m, 1 << 20);
  for (int i = 1; i <= 100; i++) run(makeSet(i, 64 << 10));
  size_t kept = tra_manager_get_undo_count(m);
  EXPECT_LT(kept, 100u);
  EXPECT_LE(tra_manager_get_bytes(m), uint64_t{1} << 20);
  EXPECT_EQ(tra_manager_get_bytes(m), stackBytes());
  // The oldest went first: the bottom step restores the value set just before it.
  EXPECT_EQ(tra_action_get_int(m->undos.front(), "v"), static_cast<int>(100 - kept));
  for (int i = 0; i < 3; i++) ASSERT_TRUE(tra_manager_undo(m));
  // Redo actions are never dropped, and two undo actions always remain,
  // even when those two alone exceed the budget.
  tra_manager_set_max_bytes(m, 1);
  tra_manager_trim_memory(m, 0);
  EXPECT_EQ(tra_manager_get_undo_count(m), 2u);
  EXPECT_EQ(tra_manager_get_redo_count(m), 3u);
  EXPECT_EQ(tra_manager_get_bytes(m), stackBytes());
}

TEST_F(TraManagerTest, CurrentManagerAnswersForNull) {
  run(makeSet(3));
  EXPECT_EQ(tra_manager_current(), m);
  EXPECT_EQ(tra_manager_get_undo_count(nullptr), 1u);
  EXPECT_TRUE(tra_manager_can_undo(nullptr));
  EXPECT_TRUE(tra_manager_undo(nullptr));
  EXPECT_EQ(g_value, 0);
  tra_manager* other = tra_manager_create();
  EXPECT_EQ(tra_manager_current(), other);
  tra_manager_destroy(other);
  EXPECT_EQ(tra_manager_current(), nullptr);
  EXPECT_EQ(tra_manager_get_undo_count(nullptr), 0u);
  EXPECT_EQ(tra_manager_get_redo_count(nullptr), 0u);
}

using TraManagerDeathTest = TraManagerTest;

TEST_F(TraManagerDeathTest, MisuseStopsNamingTheModule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tra_manager_destroy(m);
  m = nullptr;
  EXPECT_DEATH(tra_manager_can_undo(nullptr), "m != nullptr.*file tra_manager");
  EXPECT_DEATH(tra_manager_redo(nullptr), "m != nullptr.*file tra_manager");
  EXPECT_DEATH(
      {
        tra_manager bad{};
        bad.magic = 0xdeadbeef;
        tra_manager_undo(&bad);
      },
      "TRA_MANAGER_MAGIC.*file tra_manager");
  EXPECT_DEATH(
      {
        tra_manager* fresh = tra_manager_create();
        tra_action* a = tra_action_create("unknown");
        tra_manager_run(fresh, a);
      },
      "commands.end.*file tra_manager");
  EXPECT_DEATH(
      {
        tra_manager* fresh = tra_manager_create();
        char text[8];
        tra_manager_get_redo_info(fresh, 0, sizeof text, text, nullptr, nullptr);
      },
      "index < stack.size.*file tra_manager");
  EXPECT_DEATH(
      {
        tra_manager* fresh = tra_manager_create();
        tra_manager_load(fresh);
      },
      "store != nullptr.*file tra_manager");
}

}  // namespace

// Committed history entries in blocks: entries pushed one at a time and
// lists appended whole read back, by position and in order, as the same
// entries in one plain list would, through every later push and append and
// in a copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sk/sk_history_committed.h"

namespace {

// Entry `i`: bytes of its own, short (inline) or long (on the heap), a state
// and a sequence that name it too.
sk_history_entry numbered(uint32_t i) {
  std::vector<uint8_t> bytes(i % 3 == 2 ? 300 + i % 50 : 8 + i % 90);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(i * 31 + k);
  sk_history_entry e;
  e.bytes.assign(bytes.data(), bytes.data() + bytes.size());
  e.state = i % 4;
  e.sequence = static_cast<uint16_t>(i);
  return e;
}

void expect_same(const sk_history_committed& got, const std::vector<sk_history_entry>& want) {
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got.empty(), want.empty());
  size_t i = 0;
  for (const sk_history_entry& e : got) {
    ASSERT_LT(i, want.size());
    ASSERT_TRUE(e.bytes == want[i].bytes) << i;
    ASSERT_EQ(&e, &got[i]) << i;
    ASSERT_EQ(e.state, want[i].state) << i;
    ASSERT_EQ(e.sequence, want[i].sequence) << i;
    ++i;
  }
  ASSERT_EQ(i, want.size());
  if (!want.empty()) {
    EXPECT_TRUE(got.back().bytes == want.back().bytes);
  }
}

TEST(HistoryCommitted, PushedAndAppendedEntriesReadAsOnePlainList) {
  // A step pushes `pushed` entries one at a time, then appends a list of
  // `appended` entries made with room for `spare` more.
  struct Step {
    uint32_t pushed, appended, spare;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"pushes alone, through several blocks", {{1000, 0, 0}}},
      {"lists alone, one of a single entry", {{0, 255, 0}, {0, 1, 0}, {0, 255, 0}}},
      {"pushes after a list with spare room", {{0, 10, 300}, {600, 0, 0}}},
      {"pushes and lists in turn", {{3, 255, 0}, {17, 40, 5}, {300, 255, 0}, {1, 0, 0}, {0, 0, 8}, {290, 2, 0}}},
      {"empty lists between pushes", {{5, 0, 20}, {5, 0, 0}, {260, 0, 1}}},
      // Past a huge page's worth of entries, pushed entries fill blocks of
      // one huge page each.
      {"pushes past a huge page's worth, lists between", {{16380, 0, 0}, {10, 255, 0}, {17000, 3, 0}, {1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sk_history_committed committed;
    std::vector<sk_history_entry> plain;
    uint32_t next = 0;
    for (const Step& step : c.steps) {
      for (uint32_t k = 0; k < step.pushed; ++k, ++next) {
        committed.push_back(numbered(next));
        plain.push_back(numbered(next));
      }
      std::vector<sk_history_entry> list;
      list.reserve(step.appended + step.spare);
      for (uint32_t k = 0; k < step.appended; ++k, ++next) {
        list.push_back(numbered(next));
        plain.push_back(numbered(next));
      }
      committed.append(std::move(list));
      EXPECT_TRUE(list.empty());
      ASSERT_NO_FATAL_FAILURE(expect_same(committed, plain));
    }
    // An entry's state changes in place; a copy holds the same entries and
    // grows on its own.
    if (!plain.empty()) committed[plain.size() / 2].state = plain[plain.size() / 2].state = 7;
    sk_history_committed copy = committed;
    ASSERT_NO_FATAL_FAILURE(expect_same(copy, plain));
    copy.push_back(numbered(next));
    ASSERT_NO_FATAL_FAILURE(expect_same(committed, plain));
    plain.push_back(numbered(next));
    ASSERT_NO_FATAL_FAILURE(expect_same(copy, plain));
  }
}

}  // namespace

// The canvas texture's write history: what a copy lacks, as one rectangle
// and as the rectangles to draw, where some writes were made in parts.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "raster/IMDamageHistory.h"

namespace {

struct Write {
  std::vector<CGRect> parts;
  bool group;
};
Write plain(CGRect r) { return {{r}, false}; }
Write group(std::vector<CGRect> parts) { return {std::move(parts), true}; }

void apply(IMDamageHistory& history, const Write& w) {
  if (!w.group) return history.add(w.parts[0]);
  history.beginGroup();
  for (const CGRect& p : w.parts) history.add(p);
  history.endGroup();
}

bool same(const std::vector<CGRect>& a, const std::vector<CGRect>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!CGRectEqualToRect(a[i], b[i])) return false;
  return true;
}

// After the copy was made current, the writes in order; then what it lacks.
TEST(DamageHistory, ACopyLacksThePartsOfGroupsAndTheBoundsOfPlainWrites) {
  const CGRect a = CGRectMake(0, 0, 10, 10), b = CGRectMake(40, 40, 10, 10);
  const CGRect p = CGRectMake(100, 0, 5, 5), q = CGRectMake(0, 100, 5, 5);
  struct Case {
    const char* name;
    std::vector<Write> writes;
    std::vector<CGRect> parts;
  };
  const Case cases[] = {
      {"nothing written", {}, {}},
      {"plain writes: their bounds", {plain(a), plain(b)}, {CGRectUnion(a, b)}},
      {"a group: its parts", {group({p, q})}, {p, q}},
      {"plain writes first, then the groups' parts", {group({p, q}), plain(a), plain(b), group({q, b})},
       {CGRectUnion(a, b), p, q, q, b}},
      {"a group of one part is a plain write", {group({p}), plain(a)}, {CGRectUnion(p, a)}},
      {"an empty group adds nothing", {group({}), plain(a)}, {a}},
      {"parts clipped to the surface", {group({CGRectMake(190, 190, 20, 20), q})},
       {CGRectMake(190, 190, 10, 10), q}},
  };
  for (const Case& c : cases) {
    IMDamageHistory history;
    history.reset(CGSizeMake(200, 200));
    const auto copy = std::make_shared<int>(0);
    history.markCurrent(copy);
    CGRect bounds = CGRectNull;
    for (const Write& w : c.writes) apply(history, w);
    for (const CGRect& r : c.parts) bounds = CGRectUnion(bounds, r);
    std::vector<CGRect> lacks = {CGRectMake(1, 2, 3, 4)};  // replaced
    history.stalePartsFor(copy, lacks);
    EXPECT_TRUE(same(lacks, c.parts)) << c.name << ": " << lacks.size() << " parts";
    const CGRect stale = history.staleFor(copy);
    EXPECT_TRUE(CGRectIsNull(bounds) ? CGRectIsNull(stale) : CGRectEqualToRect(stale, bounds)) << c.name;
    // A copy never recorded lacks the whole surface; a current one nothing.
    const auto other = std::make_shared<int>(0);
    history.stalePartsFor(other, lacks);
    EXPECT_TRUE(same(lacks, {CGRectMake(0, 0, 200, 200)})) << c.name;
    history.markCurrent(copy);
    history.stalePartsFor(copy, lacks);
    EXPECT_TRUE(lacks.empty()) << c.name;
  }
}

// A copy older than the writes kept lacks the whole surface, groups too.
TEST(DamageHistory, ACopyOlderThanTheKeptWritesLacksEverything) {
  IMDamageHistory history;
  history.reset(CGSizeMake(64, 64));
  const auto copy = std::make_shared<int>(0);
  history.markCurrent(copy);
  for (size_t i = 0; i < IMDamageHistory::kKept; i++)
    apply(history, group({CGRectMake(0, 0, 1, 1), CGRectMake(9, 9, 1, 1)}));
  std::vector<CGRect> lacks;
  history.stalePartsFor(copy, lacks);
  EXPECT_TRUE(same(lacks, {CGRectMake(0, 0, 64, 64)}));
  EXPECT_TRUE(CGRectEqualToRect(history.staleFor(copy), CGRectMake(0, 0, 64, 64)));
}

}  // namespace

// The pens' store of recent lines.
#include <gtest/gtest.h>

#include "brushes/LineDatabase.h"

namespace {

TEST(LineDatabase, CrossingTouchingAndParallel) {
  LineDatabase db;
  EXPECT_FALSE(db.testLine({0, 0}, {10, 10}));  // nothing stored
  db.addLine({0, 0}, {10, 0});
  struct Case {
    br_float2 a, b;
    bool hit;
  } cases[] = {
      {{5, -5}, {5, 5}, true},     // crossing
      {{5, 5}, {5, -5}, true},     // the other way round
      {{10, 0}, {10, 8}, true},    // touching at an end point
      {{3, 0}, {3, 4}, true},      // starting on the line
      {{11, -5}, {11, 5}, false},  // past the end
      {{2, 0}, {8, 0}, false},     // parallel overlap
      {{0, 1}, {10, 1}, false},    // parallel apart
      {{5, 1}, {5, 9}, false},     // short of the line
  };
  for (const Case& c : cases)
    EXPECT_EQ(db.testLine(c.a, c.b), c.hit) << c.a.x << "," << c.a.y << " → " << c.b.x << "," << c.b.y;
}

TEST(LineDatabase, KeepsTheNewestLinesAndAveragesTheOlderOnes) {
  LineDatabase db;
  EXPECT_EQ(db.maxLines(), 8u);
  db.addLine({100, 100}, {100, 110});  // the oldest: crossing it is found only while it is kept
  for (int i = 0; i < 7; ++i) db.addLine({float(i), 0}, {float(i) + 1, 0});
  EXPECT_EQ(db.lineCount(), 8u);
  EXPECT_TRUE(db.testLine({95, 105}, {105, 105}));
  db.addLine({0, 50}, {3, 50});  // the ninth
  EXPECT_EQ(db.lineCount(), 8u);
  EXPECT_FALSE(db.testLine({95, 105}, {105, 105}));
  // Directions: seven unit steps along x and one of length 3 along x.
  br_float2 d = db.getSmoothDirection(0);
  EXPECT_FLOAT_EQ(d.x, 1);
  EXPECT_FLOAT_EQ(d.y, 0);
  EXPECT_EQ(db.getSmoothDirection(8).x, 0);
  EXPECT_EQ(db.getSmoothDirection(100).y, 0);
  // Opposite directions cancel to (0, 0).
  LineDatabase two;
  two.addLine({0, 0}, {0, 5});
  two.addLine({0, 0}, {0, -5});
  d = two.getSmoothDirection(0);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  d = two.getSmoothDirection(1);  // leaves out the newest
  EXPECT_FLOAT_EQ(d.y, 1);
  // A lower limit applies at the next add.
  db.setMaxLines(2);
  EXPECT_EQ(db.lineCount(), 8u);
  db.addLine({0, 0}, {1, 1});
  EXPECT_EQ(db.lineCount(), 2u);
  db.clear();
  EXPECT_EQ(db.lineCount(), 0u);
}

}  // namespace

// The text pen: its text (or a fixed answer when empty), the font it
// falls back to, and how far it writes.
#include <cstdlib>
#include <string>

#include "brushes/pens/PenText.h"
#include "platform/base/im_log.h"
#include "tests/brushes/pens/pen_fixture.h"

namespace {

class TextPenTest : public PenTest {
 protected:
  std::shared_ptr<PenText> text(Values values) { return choose<PenText>("text", 20, values); }
  // A straight stroke of 400 units, written to the end; the rectangle the
  // updates returned.
  CGRect write() {
    br_stroke_s* stroke = br_stroke_new();
    tool->strokeNewBegin(stroke);
    CGRect rect = CGRectNull;
    for (int i = 0; i <= 40; ++i) {
      br_cp_s* cp = br_cp_new();
      cp->pos_x = 50 + 10 * i, cp->pos_y = 150, cp->pressure = 1, cp->time = 0.01 * i;
      if (i == 0) br_stroke_begin(stroke, cp);
      else br_stroke_add_point(stroke, cp);
      rect = CGRectUnion(rect, tool->strokeNewUpdate(stroke));
    }
    tool->strokeNewEnd(stroke);
    br_stroke_free(stroke);
    return rect;
  }
};

TEST_F(TextPenTest, EmptyTextWritesTheFixedAnswerTheGeneratorPicks) {
  auto pen = text({{"text", ""}});
  ASSERT_NE(pen, nullptr);
  for (unsigned seed : {1u, 7u, 12345u}) {
    std::srand(seed);
    const int pick = std::rand() % PenText::kFixedTexts;
    std::srand(seed);
    br_stroke_s* stroke = br_stroke_new();
    tool->strokeNewBegin(stroke);
    br_stroke_free(stroke);
    EXPECT_EQ(pen->text(), PenText::kFixedText[pick]) << seed;
  }
  text({{"text", "Hello"}});
  br_stroke_s* stroke = br_stroke_new();
  tool->strokeNewBegin(stroke);
  br_stroke_free(stroke);
  EXPECT_EQ(pen->text(), "Hello");
}

TEST_F(TextPenTest, UnknownFontIsLoggedAndTheSystemFontWrites) {
  auto pen = text({{"text", "ab"}, {"font", "No Such Font 9"}, {"repeat", false}});
  ImLogCapture log;
  tool->dirtyRectReset();
  write();
  EXPECT_TRUE(log.contains("Error creating font with name No Such Font 9"));
  // Without repeat it writes each letter once and then only advances.
  EXPECT_EQ(pen->textPos(), 2);
  EXPECT_FALSE(CGRectIsNull(tool->dirtyRectGet()));
  EXPECT_GT(vec->textCount(), 0u);
}

TEST_F(TextPenTest, RepeatCyclesThroughTheText) {
  auto pen = text({{"text", "ab"}, {"repeat", true}, {"spacing", 1}});
  ImLogCapture log;
  write();
  EXPECT_GT(pen->textPos(), 10);  // letters all along 400 units
  EXPECT_FALSE(log.contains("Error creating font"));  // "Helvetica" resolves
}

}  // namespace

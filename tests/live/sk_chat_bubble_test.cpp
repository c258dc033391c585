// The overlay's bubble: sizes are its label's plus the 10-point inset on
// every side, and the label sits inside the inset after layout.
#include <gtest/gtest.h>

#include "live/SkChatBubble.h"
#include "tests/live/live_screen_fixture.h"

namespace {

class ChatBubbleTest : public LiveScreenTest {};

TEST_F(ChatBubbleTest, SizesAreTheLabelsPlusTheInset) {
  for (const char* text : {"Connected", "Client disconnected", "A very long line of text that will not fit"}) {
    SCOPED_TRACE(text);
    auto bubble = SkChatBubble::make(text);
    EXPECT_EQ(bubble->label()->text(), text);
    EXPECT_EQ(bubble->label()->superview(), bubble);
    const CGSize label = bubble->label()->sizeThatFits(CGSizeMake(180, 100));
    const CGSize fit = bubble->sizeThatFits(CGSizeMake(200, 100));
    EXPECT_DOUBLE_EQ(fit.width, label.width + 20);
    EXPECT_DOUBLE_EQ(fit.height, label.height + 20);

    bubble->sizeToFit();
    const CGSize own = bubble->label()->frame().size;
    EXPECT_DOUBLE_EQ(bubble->bounds().size.width, own.width + 20);
    EXPECT_DOUBLE_EQ(bubble->bounds().size.height, own.height + 20);
    bubble->setFrame(CGRectMake(0, 0, 120, 50));
    bubble->layoutIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(bubble->label()->frame(), CGRectMake(10, 10, 100, 30)));
  }
}

}  // namespace

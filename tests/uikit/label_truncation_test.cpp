// One-line labels whose text is too long: truncated at the head, middle or
// tail with "…", or clipped, as their line-break mode says; never wrapped.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

const std::string kText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kEllipsis = "\u2026";

std::shared_ptr<UILabel> label(const std::string& text, NSLineBreakMode mode) {
  auto l = UILabel::make(CGRectMake(0, 0, 120, 24));
  l->setFont(UIFont::systemFontOfSize(14));
  l->setLineBreakMode(mode);
  l->setText(text);
  return l;
}

std::vector<uint32_t> labelPixels(const std::shared_ptr<UILabel>& l) {
  return cg_image_native_pixels(UIViewRenderImage(l));
}

// The marks of a rendering from left to right: runs of columns with ink,
// each a dot (at most three pixels each way, as the three of "…") or not.
struct Mark {
  int left, right, top, bottom;
  bool dot() const { return right - left < 3 && bottom - top < 3; }
};

std::vector<Mark> marks(const std::vector<uint32_t>& px, int width, int height) {
  std::vector<Mark> out;
  for (int x = 0; x < width; ++x) {
    int top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
      if ((px[size_t(y * width + x)] >> 24) > 96) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (bottom < 0) continue;
    if (!out.empty() && out.back().right == x - 1) {
      Mark& m = out.back();
      m.right = x;
      m.top = std::min(m.top, top);
      m.bottom = std::max(m.bottom, bottom);
    } else {
      out.push_back({x, x, top, bottom});
    }
  }
  return out;
}

// The marks as a pattern: '.' for a dot, 'A' for a run of anything else.
std::string shape(const std::vector<Mark>& ms) {
  std::string out;
  for (const Mark& m : ms) {
    if (m.dot()) {
      out += '.';
    } else if (out.empty() || out.back() != 'A') {
      out += 'A';
    }
  }
  return out;
}

TEST(LabelTruncation, OneLineLabelsTruncateAsTheirModeSays) {
  const struct {
    NSLineBreakMode mode;
    const char* shape;
  } cases[] = {{NSLineBreakByTruncatingTail, "A..."},
               {NSLineBreakByTruncatingHead, "...A"},
               {NSLineBreakByTruncatingMiddle, "A...A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const std::vector<Mark> ms = marks(labelPixels(label(kText, c.mode)), 120, 24);
    EXPECT_EQ(shape(ms), c.shape);
    ASSERT_FALSE(ms.empty());
    EXPECT_LE(ms.front().left, 2) << "starts at the left edge";
    EXPECT_GE(ms.back().right, 105) << "fills the width";
    for (const Mark& m : ms) EXPECT_LE(m.bottom - m.top, 14) << "one line, nothing below it";
  }
}

TEST(LabelTruncation, ClippedAndWrappingModesShowOneUnbrokenLine) {
  // The whole text drawn on a label wide enough, then cut to 120 points.
  auto wide = label(kText, NSLineBreakByClipping);
  wide->setFrame(CGRectMake(0, 0, 400, 24));
  std::vector<uint32_t> full = labelPixels(wide), cut;
  for (size_t y = 0; y < 24; ++y) cut.insert(cut.end(), full.begin() + long(y * 400), full.begin() + long(y * 400 + 120));
  for (NSLineBreakMode mode : {NSLineBreakByClipping, NSLineBreakByWordWrapping, NSLineBreakByCharWrapping}) {
    SCOPED_TRACE(int(mode));
    EXPECT_TRUE(labelPixels(label(kText, mode)) == cut);
  }
}

TEST(LabelTruncation, ShortTextIsDrawnWhole) {
  EXPECT_TRUE(labelPixels(label("ABC", NSLineBreakByTruncatingTail)) ==
              labelPixels(label("ABC", NSLineBreakByClipping)));
}

}  // namespace

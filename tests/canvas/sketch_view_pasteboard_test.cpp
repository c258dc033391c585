// Copy, cut and paste through the pasteboard: the types a copy writes, what
// a paste hands the transform tool, how it is counted, and clips that are
// not what they claim.
#include <cstring>

#include "documents/stats/SketchStats.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPasteboard.h"
#include "raster/IMSelection.h"
#include "tests/canvas/sketch_view_undo_fixture.h"

namespace {

// Collects the object of every transform notification in order, so a test can inspect what a paste
// offers the transform tool and, if it wants, confirm it.
class PasteTest : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        IMAppTransformNotification, NSAny(), [this](const NSNotification& note) { posted_.push_back(note.object()); });
  }
  void TearDown() override {
    // The observer's block holds this fixture, so it is removed before the base class tears down.
    NSNotificationCenter::defaultCenter()->removeObserver(token_);
    UndoTest::TearDown();
  }
  // Pastes and runs the posted completion block as the transform tool does.
  void pasteAndConfirm() {
    // The paste must post exactly once before it returns, which makes the last entry its own. A
    // failed assertion here leaves only this helper, not the calling test.
    const size_t before = posted_.size();
    canvas_->pasteboardPaste();
    ASSERT_EQ(posted_.size(), before + 1);
    (*posted_.back()["done_cb"].objectAs<SketchViewBlock>())();
  }
  static UIPasteboard::Item item(const char* type, NSAny value) { return {{type, std::move(value)}}; }

  NSNotificationObserverToken token_;
  std::vector<NSAny> posted_;
};

// A zero offset is written to the clip, yet the paste posts no x or y for it; a non-zero corner
// such as 100, 40 is passed on.
TEST_F(PasteTest, EmptyLayerCopiesWholeAndPastesWithoutOffset) {
  canvas_->setActiveLayer(4);  // empty
  canvas_->pasteboardCopy();
  auto board = UIPasteboard::generalPasteboard();
  // The offset is looked up in the third item, so this depends on the order in which a copy writes
  // its items. It is two floats, 8 bytes.
  const NSAny xy = board->items()[2].at("com.inkmoor.xy");
  // Starts at 1 so that the zeros below must have come from the clip.
  float v[2] = {1, 1};
  ASSERT_EQ(xy.bytes().size(), 8u);
  std::memcpy(v, xy.bytes().data(), 8);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  ASSERT_TRUE(board->image());
  EXPECT_EQ(board->image()->size().width, kWidth);
  canvas_->pasteboardPaste();
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0]["description"].string(), "Paste");
  EXPECT_TRUE(posted_[0]["image"].objectAs<UIImage>());
  EXPECT_TRUE(posted_[0]["x"].isNil());
  EXPECT_TRUE(posted_[0]["y"].isNil());

  // A drawn layer copies its drawn area with that area's corner.
  paint(*canvas_->getLayer(0), CGRectMake(100, 40, 30, 20), 0xff203040);
  canvas_->setActiveLayer(0);
  canvas_->pasteboardCopy();
  canvas_->pasteboardPaste();
  EXPECT_EQ(posted_[1]["x"].floatValue(), 100);
  EXPECT_EQ(posted_[1]["y"].floatValue(), 40);
  EXPECT_EQ(posted_[1]["image"].objectAs<UIImage>()->size().width, 30);
}

TEST_F(PasteTest, PastesAreCountedByWhereTheClipCameFrom) {
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 40, 40), 0xff203040);
  canvas_->setUuid("FIRST");
  canvas_->setUuid("SECOND");
  // The sketch now answers to THIRD and FIRST; SECOND is forgotten, so a clip carrying it counts
  // as coming from elsewhere.
  canvas_->setUuid("THIRD");  // only the first earlier uuid is kept
  auto board = UIPasteboard::generalPasteboard();
  const NSAny png = UIImagePNGRepresentation(canvas_->getLayer(0)->copySelection(nullptr, nullptr));
  // The image count runs on across the cases, so their order matters. The marker keeps a clip from
  // being counted as an image, even SECOND's, which counts as foreign; OTHER and the clip without
  // a uuid, both unmarked, raise it to 1 and then 2.
  const struct {
    const char* uuid;
    bool marker;
    int action;        // 13 from elsewhere, 14 from this sketch
    uint32_t images;   // imported images counted after the paste
  } cases[] = {
      {"THIRD", true, 14, 0}, {"FIRST", true, 14, 0}, {"SECOND", true, 13, 0},
      {"OTHER", false, 13, 1}, {nullptr, false, 13, 2},
      {"THIRD", false, 14, 2},  // own pixels are not counted again once images exist
  };
  for (const auto& c : cases) {
    std::vector<UIPasteboard::Item> items = {item("public.png", png)};
    if (c.uuid) items.push_back(item("com.inkmoor.uuid", NSAny::data(c.uuid, std::strlen(c.uuid))));
    if (c.marker) items.push_back(item("com.inkmoor.nil", NSAny::boolean(true)));
    board->setItems(items);
    // Actions 13 and 14 are compared by their increase over this paste, while stat 8 is compared
    // by its running total.
    const uint32_t thirteen = canvas_->stats()->getValue(13), fourteen = canvas_->stats()->getValue(14);
    pasteAndConfirm();
    EXPECT_EQ(canvas_->stats()->getValue(13) - thirteen, c.action == 13 ? 1u : 0u) << (c.uuid ? c.uuid : "none");
    EXPECT_EQ(canvas_->stats()->getValue(14) - fourteen, c.action == 14 ? 1u : 0u) << (c.uuid ? c.uuid : "none");
    EXPECT_EQ(canvas_->stats()->getValue(8), c.images) << (c.uuid ? c.uuid : "none");
  }
}

// A clip without a readable image posts nothing at all, whereas a bad offset costs only the
// offset: the image is still offered.
TEST_F(PasteTest, ClipsThatAreNotImagesOrOffsetsOfTheWrongSizeAreIgnored) {
  auto board = UIPasteboard::generalPasteboard();
  board->setItems({item("public.png", NSAny::data("not a png", 9))});
  canvas_->pasteboardPaste();
  board->setString("text");
  canvas_->pasteboardPaste();
  EXPECT_TRUE(posted_.empty());
  const NSAny png = UIImagePNGRepresentation(canvas_->getLayer(0)->copySelection(nullptr, nullptr));
  const float xy[3] = {5, 6, 7};
  // Three floats make 12 bytes instead of the expected 8, so no part of them is used, not even the
  // first two.
  board->setItems({item("public.png", png), item("com.inkmoor.xy", NSAny::data(xy, 12))});
  canvas_->pasteboardPaste();
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_TRUE(posted_[0]["x"].isNil());
}

TEST_F(PasteTest, CutClearsTheSelectedPixelsAsOneStep) {
  drawLayers();
  const CanvasRecord before = record_canvas(*canvas_);
  CGMutablePathRef rect = CGPathCreateMutable();
  CGPathAddRect(rect, nullptr, CGRectMake(0, 0, 50, 50));
  canvas_->selection()->setPath(rect);
  canvas_->pasteboardCut();
  EXPECT_EQ(topUndoText(), "Cut");
  // Each starts at the value its check rejects, so a read that wrote nothing would fail the test.
  uint32_t inside = 1, outside = 0;
  canvas_->getLayer(0)->getBitsInRect(CGRectMake(10, 10, 1, 1), &inside);
  canvas_->getLayer(0)->getBitsInRect(CGRectMake(100, 100, 1, 1), &outside);
  EXPECT_EQ(inside, 0u);
  EXPECT_NE(outside, 0u);
  // The record to compare with was taken before the selection was set, so the selection is removed
  // first.
  canvas_->selection()->clear();
  // A single undo has to restore the whole record, which shows that copying and clearing left just
  // one step.
  canvas_->undo();
  EXPECT_TRUE(record_canvas(*canvas_) == before) << record_diff(before, record_canvas(*canvas_));
}

}  // namespace

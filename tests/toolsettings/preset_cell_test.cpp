// The preset grid cell: one star corner however often it is starred, none
// on the "Add" item, and selected images recoloured only under a light
// navigation bar.
#include <gtest/gtest.h>

#include "panels/IMStyle.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "toolsettings/IMPresetCollectionCell.h"
#include "toolsettings/IMPresetSortCell.h"
#include "toolsettings/ToolPreset.h"

namespace {

size_t cornerCount(const IMPresetCollectionCell& cell) {
  size_t n = 0;
  for (const auto& v : cell.contentView()->subviews()) n += v->className() == "PresetStarCorner";
  return n;
}

TEST(PresetCollectionCell, StarCornerComesOnceAndGoesWithTheAddItem) {
  auto cell = IMPresetCollectionCell::make();
  cell->setStarred(true);
  cell->setStarred(true);
  EXPECT_EQ(cornerCount(*cell), 1u);
  const auto background = IMStyle::color("$btn-default-bg"), accent = IMStyle::color("$accent");
  IMStyle::setColor(UIColor::colorWithRed(0.2, 0.2, 0.2, 1), "$btn-default-bg");
  IMStyle::setColor(UIColor::colorWithRed(0.8, 0.1, 0.1, 1), "$accent");
  cell->setSelected(false);  // takes the colours
  cell->layoutSubviews();
  const std::vector<uint32_t> px = cg_image_native_pixels(UIViewRenderImage(cell));
  EXPECT_NE(px[2 * 60 + 2], px[2 * 60 + 57]);  // the corner is drawn over the background
  IMStyle::setColor(background, "$btn-default-bg");
  IMStyle::setColor(accent, "$accent");
  ToolPreset::loadCellForNewPreset(cell);
  EXPECT_TRUE(cell->isAddButton());
  EXPECT_FALSE(cell->starred());
  EXPECT_EQ(cornerCount(*cell), 0u);
  cell->layoutSubviews();
  EXPECT_EQ(cell->label()->text(), "Add");
  EXPECT_FALSE(cell->label()->isHidden());
  EXPECT_TRUE(cell->shape()->isHidden());
  cell->setAddButton(false);
  cell->setStarred(true);  // filled again with a starred preset
  EXPECT_EQ(cornerCount(*cell), 1u);
  cell->setStarred(false);
  EXPECT_EQ(cornerCount(*cell), 0u);
}

std::shared_ptr<UIImage> grayImage() {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), false, 1);
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0.5, 0.5, 0.5, 1);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 8, 8));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

TEST(PresetCollectionCell, SelectedImagesRecolouredOnlyUnderALightBar) {
  const auto saved = IMStyle::color("$navbar-bg");
  const struct {
    CGFloat bar;
    bool recoloured;
  } cases[] = {{0.9, true}, {0.4, false}, {0.1, false}};
  for (const auto& c : cases) {
    IMStyle::setColor(UIColor::colorWithRed(c.bar, c.bar, c.bar, 1), "$navbar-bg");
    auto cell = IMPresetCollectionCell::make();
    cell->shape()->setImage(grayImage());
    cell->setSelected(true);
    EXPECT_EQ(cell->shape()->highlightedImage() != nullptr, c.recoloured) << c.bar;
    EXPECT_TRUE(cell->shape()->isHighlighted()) << c.bar;
  }
  IMStyle::setColor(saved, "$navbar-bg");
}

}  // namespace

namespace {

TEST(PresetSortCell, ReportsTheChosenSortAndSitsLeftOfTheControl) {
  std::vector<long> told;
  auto cell = IMPresetSortCell::make({"Date", "Name"}, 1, [&](long index) { told.push_back(index); });
  EXPECT_EQ(cell->segment()->selectedSegmentIndex(), 1);
  cell->setFrame(CGRectMake(0, 0, 320, 44));
  cell->layoutSubviews();
  const CGRect seg = cell->segment()->frame(), label = cell->textLabel()->frame();
  EXPECT_NEAR(CGRectGetMidX(seg), CGRectGetMidX(cell->contentView()->frame()), 0.5);
  EXPECT_NEAR(CGRectGetMaxX(label) + label.size.height / 2, CGRectGetMinX(seg), 0.5);
  EXPECT_EQ(cell->textLabel()->text(), "Sort by");
  cell->segment()->setSelectedSegmentIndex(0);
  cell->segment()->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(told, std::vector<long>{0});
}

}  // namespace

#include <functional>
#include <optional>

#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/test_support.h"
#include "util/json_file.h"
#include "platform/uikit/UIButton.h"
#include "toolsettings/IMParamsEnumTableViewController.h"
#include "toolsettings/IMPresetCell.h"
#include "toolsettings/IMPresetHeaderCell.h"
#include "toolsettings/ToolPresets.h"

namespace {

TEST(PresetHeaderCell, LayoutButtonFlipsAndTellsTheBlock) {
  auto header = IMPresetHeaderCell::make();
  std::vector<int> told;
  header->setLayoutBlock([&](int layout) { told.push_back(layout); });
  const auto gridImage = header->layoutButton()->imageForState(UIControlStateNormal);
  header->layoutButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(header->layout(), 1);
  EXPECT_NE(header->layoutButton()->imageForState(UIControlStateNormal), gridImage);
  header->layoutButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(told, (std::vector<int>{1, 0}));
  std::vector<int> sorts;
  header->setSortBlock([&](int sort) { sorts.push_back(sort); });
  header->segment()->setSelectedSegmentIndex(1);
  header->segment()->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(sorts, std::vector<int>{1});
}

TEST(PresetHeaderCell, TagPickerChecksTheLastEqualTagOrTheFirstEntry) {
  const std::vector<std::string> tags = {"★", "all", "Ink", "Ink", "Wet"};
  const struct {
    std::optional<std::string> tag;
    uint64_t checked;
  } cases[] = {{"Ink", 3}, {"Wet", 4}, {"Unknown", 0}, {std::nullopt, 0}};
  for (const auto& c : cases) {
    auto header = IMPresetHeaderCell::make();
    header->setTags(tags);
    header->setTagName(c.tag);
    header->showTagPicker();
    ASSERT_TRUE(header->tagPicker());
    EXPECT_EQ(header->tagPicker()->selectedValue(), c.checked) << c.tag.value_or("nil");
    EXPECT_EQ(header->tagPicker()->preferredContentSize().width, 200);
  }
  auto header = IMPresetHeaderCell::make();
  header->setTags(tags);
  EXPECT_EQ(header->tagLabel()->text(), "all");
  std::string chosen;
  header->setTagBlock([&](const std::string& tag) { chosen = tag; });
  header->showTagPicker();
  header->tagPicker()->selectionChangedBlock()(4);
  EXPECT_EQ(chosen, "Wet");
  EXPECT_EQ(header->tagLabel()->text(), "Wet");
}

// However long the tag's name, the sort control stays clear of the tag
// label and of the layout button.
TEST(PresetHeaderCell, ALongTagSqueezesTheSortControl) {
  for (const char* tag : {"Ink", "Watercolour washes", "An extremely long tag name that cannot fit at all"}) {
    auto header = IMPresetHeaderCell::make(CGRectMake(0, 0, 320, 44));
    header->setTagName(std::string(tag));
    header->layoutSubviews();
    const CGRect seg = header->segment()->frame(), label = header->tagLabel()->frame();
    EXPECT_LE(CGRectGetMaxX(label), CGRectGetMinX(seg) + 0.01) << tag;
    EXPECT_LE(CGRectGetMaxX(seg), CGRectGetMinX(header->layoutButton()->frame()) - 5 + 0.01) << tag;
    EXPECT_EQ(header->layoutButton()->frame().size.width, seg.size.height) << tag;
  }
}

TEST(PresetCell, StyleZeroShadowComesOnlyWithAChangeOfStyle) {
  auto cell = ToolPresets::cellForNewPreset("New preset");
  EXPECT_EQ(cell->presetStyle(), 0);
  EXPECT_EQ(cell->reuseIdentifier(), "");
  EXPECT_EQ(cell->textLabel()->text(), "New preset");
  EXPECT_FALSE(cell->textLabel()->shadowColor());
  cell->setPresetStyle(1);
  EXPECT_FALSE(cell->textLabel()->shadowColor());
  cell->setPresetStyle(0);
  ASSERT_TRUE(cell->textLabel()->shadowColor());
  EXPECT_TRUE(cell->textLabel()->shadowColor()->isEqual(*UIColor::whiteColor()));
  EXPECT_EQ(cell->textLabel()->shadowOffset().height, 1);
}

TEST(PresetCell, RowLaysOutNameAndPreviewAndTintsWhenColorized) {
  auto cell = IMPresetCell::make(1, IMPresetCell::kReuseIdentifier, nullptr);
  cell->setFrame(CGRectMake(0, 0, 300, 44));
  cell->textLabel()->setText("Gel");
  cell->layoutSubviews();
  const CGFloat w = cell->contentView()->bounds().size.width;
  EXPECT_NEAR(cell->textLabel()->frame().size.width, w / 3, 0.01);
  EXPECT_NEAR(cell->imageView()->frame().origin.x, w / 3, 0.01);
  EXPECT_NEAR(cell->imageView()->frame().size.width, w * 2 / 3 - 10, 0.01);
  // A stroke picture: black on transparency.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), false, 1);
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 0, 0, 1);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 4, 8));
  const auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  cell->setPreviewImage(image);
  EXPECT_EQ(cell->imageView()->image(), image);
  EXPECT_FALSE(cell->imageView()->highlightedImage());
  const auto text = IMStyle::color("$text-color"), accent = IMStyle::color("$btn-accent-color");
  cell->setColorized(true);
  for (bool same : {false, true}) {
    IMStyle::setColor(UIColor::colorWithRed(0.9, 0.9, 0.9, 1), "$text-color");
    IMStyle::setColor(same ? UIColor::colorWithRed(0.9, 0.9, 0.9, 1) : UIColor::colorWithRed(1, 0.5, 0, 1),
                      "$btn-accent-color");
    cell->imageView()->setHighlightedImage(nullptr);
    cell->setPreviewImage(image);
    EXPECT_NE(cell->imageView()->image(), image);
    EXPECT_EQ(cell->imageView()->highlightedImage() != nullptr, !same);
  }
  cell->setSelected(true);
  EXPECT_TRUE(cell->textLabel()->textColor()->isEqual(*IMStyle::color("$btn-accent-color")));
  EXPECT_TRUE(cell->imageView()->isHighlighted());
  IMStyle::setColor(text, "$text-color");
  IMStyle::setColor(accent, "$btn-accent-color");
}

class CountingRow : public IMPresetCell {
 public:
  CountingRow() : IMPresetCell(1, "", nullptr) {}
  using IMPresetCell::setSelected;
  void setSelected(bool selected, bool animated) override {
    IMPresetCell::setSelected(selected, animated);
    ++flips;
  }
  int flips = 0;
};

TEST(PresetCell, NewPreviewRebuildsTheSelectedLookAtTheNextTurn) {
  auto row = std::make_shared<CountingRow>();
  row->setSelected(true);
  row->flips = 0;
  const auto image = grayImage();
  ToolPreset::updatePreviewForPreset("", image, row);
  EXPECT_EQ(row->imageView()->image(), image);
  EXPECT_EQ(row->flips, 0);
  im_run_loop_drain();
  EXPECT_EQ(row->flips, 2);
  EXPECT_TRUE(row->isSelected());
}

std::vector<std::string> shownButtons(const std::shared_ptr<UIView>& view) {
  std::vector<std::string> out;
  if (view->isHidden()) return out;
  if (auto b = std::dynamic_pointer_cast<UIButton>(view)) out.push_back(b->titleForState(UIControlStateNormal));
  for (const auto& sub : view->subviews())
    for (auto& t : shownButtons(sub)) out.push_back(t);
  return out;
}

TEST(PresetMenuPage, ShowsTheCommandsItsScopeAllows) {
  IMPanelHost::resourceJson() = [](const std::string& layout) {
    return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
  };
  const auto scope = [](bool rename) {
    return NSAny::dictionary({{"canDelete", 1}, {"canExport", 0}, {"canReset", 1}, {"canDuplicate", 1},
                              {"canRename", rename ? 1 : 0}, {"canShare", 1}, {"canUpload", 1}});
  };
  const std::vector<std::string> own = {"Delete", "Duplicate", "Rename", "Reset", "Share", "Upload"};
  const std::vector<std::string> builtIn = {"Delete", "Duplicate", "Reset", "Share", "Upload"};
  EXPECT_EQ(shownButtons(IMDeckController::initWithLayout("PopupToolSlot.json", scope(true), 0)->deck()->rootView()),
            own);
  EXPECT_EQ(shownButtons(IMDeckController::initWithLayout("PopupToolSlot.json", scope(false), 0)->deck()->rootView()),
            builtIn);
  IMPanelHost::resourceJson() = nullptr;
}

}  // namespace

// The preset grid cell: one star corner however often it is starred, none
// on the "Add" item, and selected images recoloured only under a light
// navigation bar.
#include <gtest/gtest.h>

#include "panels/IMStyle.h"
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

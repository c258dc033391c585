// The preset list's filter, order and metrics: starred presets lead both
// orders, equal dates fall back to names, the tag filter, and the grid's
// columns for a width.
#include <gtest/gtest.h>

#include "platform/foundation/ns_date.h"
#include "tests/toolsettings/preset_fixture.h"
#include "toolsettings/PresetListOrder.h"

namespace {

using namespace preset_fixture;

std::shared_ptr<ToolPresetInfo> listedPreset(const std::string& name, double date, bool starred = false,
                                     std::vector<std::string> tags = {}) {
  auto p = std::make_shared<ToolPresetInfo>();
  p->name = name;
  p->path = "/presets/" + name;
  p->starred = starred;
  p->dateRecent = NSDate::dateWithTimeIntervalSince1970(date);
  NSAny t = NSAny::array();
  for (auto& tag : tags) t.addObject(NSAny(tag));
  p->tags = t;
  return p;
}

std::vector<std::string> shownNames(const ToolPresetList& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p->name);
  return out;
}

TEST(PresetListOrder, StarredLeadBothSortsAndEqualDatesFallBackToNames) {
  const ToolPresetList presets = {listedPreset("pencil", 300), listedPreset("Airbrush", 100), listedPreset("ink", 300, true),
                                  listedPreset("Chalk", 200, true), listedPreset("bristle", 300)};
  const struct {
    int sort;
    std::vector<std::string> order;
  } cases[] = {
      {PresetListOrder::kSortByName, {"Chalk", "ink", "Airbrush", "bristle", "pencil"}},
      {PresetListOrder::kSortByRecent, {"ink", "Chalk", "bristle", "pencil", "Airbrush"}},
  };
  for (const auto& c : cases) {
    ToolPresetList list = presets;
    PresetListOrder::sort(list, c.sort);
    EXPECT_EQ(shownNames(list), c.order) << c.sort;
  }
}

class PresetListFilter : public PresetFixture {};

TEST_F(PresetListFilter, TagsStarsAndAll) {
  const ToolPresetList presets = {listedPreset("A", 0, false, {"ink", "wet"}), listedPreset("B", 0, false, {"Ink"}),
                                  listedPreset("C", 0, false, {}), listedPreset("D", 0, false, {"ink"})};
  for (const auto& p : presets) {
    p->path = (this->presets() / p->name).string();
    fs::create_directories(p->path);  // stars are kept only for presets that exist
  }
  // Stars are the tool's own: the list's starred flag is not asked.
  ToolPresets::cacheSetStarred(true, presets[2]->path, 2);
  ToolPresets::cacheSetStarred(true, presets[3]->path, 10);
  const struct {
    std::optional<std::string> tag;
    int tool;
    std::vector<std::string> shown;
  } cases[] = {
      {std::nullopt, 2, {"A", "B", "C", "D"}},
      {"all", 2, {"A", "B", "C", "D"}},
      {NSLocalizedString("all", ""), 2, {"A", "B", "C", "D"}},
      {"ink", 2, {"A", "D"}},  // exact tags only
      {"★", 2, {"C"}},
      {"★", 10, {"D"}},
      {"none", 2, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shownNames(PresetListOrder::filter(presets, c.tag, c.tool)), c.shown) << c.tag.value_or("nil");
}

TEST(PresetListOrder, GridColumnsAndListRowsForAWidth) {
  const struct {
    CGFloat width;
    int layout;
    int columns;
    CGSize item;
    CGFloat line;
  } cases[] = {
      {250, PresetListOrder::kLayoutGrid, 4, {60.25, 60.25}, 3},
      {50, PresetListOrder::kLayoutGrid, 1, {50, 50}, 3},
      {240, PresetListOrder::kLayoutGrid, 4, {57.75, 57.75}, 3},
      {320, PresetListOrder::kLayoutList, 1, {320, 44}, 4},
  };
  for (const auto& c : cases) {
    const PresetListOrder::Metrics m = PresetListOrder::metrics(c.width, c.layout);
    EXPECT_EQ(m.columns, c.columns) << c.width;
    EXPECT_DOUBLE_EQ(m.itemSize.width, c.item.width) << c.width;
    EXPECT_DOUBLE_EQ(m.itemSize.height, c.item.height) << c.width;
    EXPECT_EQ(m.lineSpacing, c.line) << c.width;
    EXPECT_EQ(m.interItemSpacing, 1) << c.width;
    EXPECT_EQ(m.headerSize.width, 44) << c.width;
    EXPECT_EQ(m.headerSize.height, 44) << c.width;
  }
}

}  // namespace

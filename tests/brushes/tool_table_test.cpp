// The tool table: names, icons and localised names by id, the name lookup,
// the legacy blend map and the current brush colour.
#include <gtest/gtest.h>

#include <fstream>

#include "brushes/tool_table.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIColor.h"
#include "tests/support/test_support.h"

namespace {

TEST(ToolTable, NamesAndIdsRoundTrip) {
  for (int id = 0; id < kToolCount; ++id) {
    auto name = tool_name(id);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(tool_from_name(*name), id);
  }
  EXPECT_EQ(tool_name(0), "Brush");
  EXPECT_EQ(tool_name(12), "Vector");
  EXPECT_FALSE(tool_name(13).has_value());
  EXPECT_FALSE(tool_name(-1).has_value());
  EXPECT_EQ(tool_from_name("Smudge"), 10);
  EXPECT_EQ(tool_from_name("Airbrush"), 13);
  EXPECT_EQ(tool_from_name("smudge"), 13);
  EXPECT_EQ(tool_from_name(""), 13);
}

TEST(ToolTable, IconNames) {
  struct Case {
    int id;
    const char* icon;
  } cases[] = {{0, "tool_brush"},  {1, "tool_blur"},        {2, "tool_erase"}, {5, "tool_pixel"},
               {6, "tool_procedural"}, {10, "tool_smudge"}, {12, "tool_vector"},
               {13, "tool_brush"}, {-4, "tool_brush"},      {99, "tool_brush"}};
  for (const Case& c : cases) EXPECT_EQ(tool_icon_name(c.id), c.icon) << c.id;
}

TEST(ToolTable, LocalisedNamesComeFromTheDefaultTable) {
  inkmoor_test::TempDir bundle;
  std::filesystem::create_directories(bundle / "en.lproj");
  std::ofstream(bundle / "en.lproj" / "Localizable.strings") << "\"Brush\" = \"Pinsel\";\n\"Smudge\" = \"Wischen\";\n";
  NSBundle::setMainBundlePath(bundle.path().string());
  EXPECT_EQ(tool_localized_name(10), "Wischen");
  EXPECT_EQ(tool_localized_name(3), "Fill");  // no entry: the key itself
  EXPECT_EQ(tool_localized_name(0), "Pinsel");
  EXPECT_EQ(tool_localized_name(14), "Pinsel");
  EXPECT_EQ(tool_localized_name(-1), "Pinsel");
  EXPECT_FALSE(tool_localized_name(13).has_value());
  NSBundle::setMainBundlePath("");
}

TEST(ToolTable, LegacyBlendIndexes) {
  const int expected[] = {2, 1, 0, 3, 16, 17};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(blend_mode_from_legacy_index(i), expected[i]) << i;
  EXPECT_EQ(blend_mode_from_legacy_index(6), 0);
  EXPECT_EQ(blend_mode_from_legacy_index(-1), 0);
}

TEST(ToolTable, CurrentColourIsOneSharedValue) {
  auto red = UIColor::colorWithRed(1, 0, 0, 1);
  tool_set_current_color(red);
  EXPECT_EQ(tool_current_color(), red);
  tool_set_current_color(nullptr);
  EXPECT_EQ(tool_current_color(), nullptr);
}

}  // namespace

// The templates and shared-brushes lists as the browsers group them: reply
// order kept, sections sorted by name with the unnamed one first, one
// category name in two sections kept apart, and elements without a
// category (or not objects at all) left out.
#include <gtest/gtest.h>

#include "community/Background.h"
#include "community/BrushDownload.h"
#include "platform/foundation/ns_json.h"

namespace {

NSAny parsed(const std::string& text) { return NSJSONSerialization::JSONObjectWithString(text); }

// Works on any list of pointers to items with a title(), so brushes and templates share it. Titles
// keep the list's order.
std::vector<std::string> titlesOf(const auto& list) {
  std::vector<std::string> titles;
  for (const auto& item : list) titles.push_back(item->title());
  return titles;
}

TEST(CommunityListsTest, BrushesGroupBySectionAndCategory) {
  // A brush is filed under its section, a slash and its category. Without a section the first part
  // is empty, so p1 lands under "/Pens", apart from i1 under "Ink/Pens".
  const auto groups = BrushDownload::groupReply(parsed(R"({"brushes": [
      {"section": "Paint", "category": "Wet", "title": "w1", "downloads": 1200},
      {"category": "Pens", "title": "p1"},
      {"section": "Ink", "category": "Pens", "title": "i1"},
      {"section": "Paint", "category": "Dry", "title": "d1"},
      {"section": "Paint", "category": "Wet", "title": "w2"},
      {"section": "Ink", "title": "no category"},
      "not a brush", 7,
      {"category": "Pens", "title": "p2", "brushId": 4, "url": "/b.inkmoorBrush"}]})"));
  EXPECT_EQ(groups.sections, (std::vector<std::string>{"", "Ink", "Paint"}));
  // Categories keep the order in which they first appear, not the alphabet's, and w2 does not list
  // "Wet" a second time.
  EXPECT_EQ(groups.categories.at("Paint"), (std::vector<std::string>{"Wet", "Dry"}));
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"/Pens", {"p1", "p2"}}, {"Ink/Pens", {"i1"}}, {"Paint/Wet", {"w1", "w2"}}, {"Paint/Dry", {"d1"}}};
  for (const auto& [key, titles] : rows) EXPECT_EQ(titlesOf(groups.brushes.at(key)), titles) << key;
  // Exactly the four keys above: the brush without a category and the two elements that are not
  // objects made no group.
  EXPECT_EQ(groups.brushes.size(), 4u);
  const auto& p2 = groups.brushes.at("/Pens")[1];
  EXPECT_EQ(p2->section(), "");
  EXPECT_EQ(p2->brushId(), 4u);
  // A missing count reads as zero.
  EXPECT_EQ(p2->downloads(), 0u);
  EXPECT_EQ(p2->url(), "/b.inkmoorBrush");
  EXPECT_EQ(groups.brushes.at("Paint/Wet")[0]->downloads(), 1200u);
}

TEST(CommunityListsTest, RepliesWithoutBrushesGiveNoSections) {
  // In turn: no brushes key, brushes that are not an array, a reply that is not an object, and a
  // lone brush without a category, which must not leave an empty section behind.
  for (const char* text : {R"({})", R"({"brushes": {}})", R"([1, 2])", R"({"brushes": [{"title": "x"}]})"}) {
    const auto groups = BrushDownload::groupReply(parsed(text));
    EXPECT_TRUE(groups.sections.empty()) << text;
    EXPECT_TRUE(groups.brushes.empty()) << text;
  }
}

TEST(CommunityListsTest, TemplatesGroupByCategoryInReplyOrder) {
  // Here the reply is the array itself, not an object holding one.
  const auto grouping = Background::groupByCategory(parsed(R"([
      {"category": "Plain", "title": "a", "templateId": 11, "tiled": true, "uuid": "U-1", "thumbnail": "t"},
      {"title": "no category"},
      {"category": "Lined", "title": "b", "downloads": 3},
      null,
      {"category": "Plain", "title": "c", "tiled": "no", "uuid": 5}])"));
  // Only "Plain" and "Lined"; the untagged template and the null are skipped without disturbing a
  // and c around them.
  ASSERT_EQ(grouping.size(), 2u);
  EXPECT_EQ(titlesOf(grouping.at("Plain")), (std::vector<std::string>{"a", "c"}));
  const auto& a = grouping.at("Plain")[0];
  EXPECT_EQ(a->templateId(), 11u);
  EXPECT_TRUE(a->tiled());
  EXPECT_EQ(a->uuid().string(), "U-1");
  EXPECT_EQ(a->thumb(), "t");
  EXPECT_EQ(a->downloads(), 0u);
  const auto& c = grouping.at("Plain")[1];
  // The text "no" is not a boolean and reads as false, and the template is still kept.
  EXPECT_FALSE(c->tiled());
  EXPECT_EQ(grouping.at("Lined")[0]->downloads(), 3u);
  // An object where the array should be gives an empty grouping, even though it has a category of
  // its own.
  EXPECT_TRUE(Background::groupByCategory(parsed(R"({"category": "x"})")).empty());
}

}  // namespace

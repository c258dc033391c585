// The cards that pick one item of a set — colour drops, list, icon list
// and image strip: the selection shown is the one the scope holds, a tap
// writes exactly the tapped item's value, and the strip's images come
// from a loopback server (nothing leaves the machine).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "community/IMNetwork.h"
#include "panels/IMCardColorDrops.h"
#include "panels/IMCardIconList.h"
#include "panels/IMCardExpression.h"
#include "panels/IMCardIconListCell.h"
#include "panels/IMCardImage.h"
#include "panels/IMCardImageStrip.h"
#include "panels/IMCardList.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITableViewCell.h"
#include "tests/panels/deck_fixture.h"
#include "tests/support/asked_urls.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"

namespace {

using namespace deck_test;
using inkmoor_test::solidPng;

// An icon: a filled square inside a clear border (so tints apply).
std::vector<uint8_t> iconPng(int side, uint32_t rgb) {
  UIGraphicsBeginImageContext(CGSizeMake(side, side));
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  // Splits 0xRRGGBB into parts from 0 to 1: 0xff00ff gives red 1, green 0, blue 1.
  CGContextSetFillColorWithColor(
      ctx, UIColor::colorWithRed(((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, 1)
               ->CGColor());
  // For a side of 16 this fills 8 by 8 points starting at (4, 4) and leaves a clear border 4 wide.
  // PNG keeps the transparency, so the border survives encoding.
  CGContextFillRect(ctx, CGRectMake(side / 4, side / 4, side / 2, side / 2));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return UIImagePNGRepresentation(image).bytes();
}

// Drops the alpha. A missing colour gives 0xdead and not 0, so it cannot pass for black in a
// comparison.
uint32_t rgb(const std::shared_ptr<UIColor>& c) { return c ? argbHex(*c) & 0xffffff : 0xdead; }
// The same reading for layer borders and shadows, which hold a CGColorRef.
uint32_t rgb(const CGColorRef& c) { return rgb(UIColor::colorWithCGColor(c)); }

// Gives each test its own image server on this machine, image cache, icon folder and scope. The
// scope is shared with the deck, so tests set it to drive the cards and read it to see what a tap
// wrote.
class ChoiceCardsTest : public DeckTest {
 protected:
  // The served pictures have sizes of their own, 30 by 10 and 8 by 8, so a test can tell a loaded
  // picture from the size it is shown at. The cache is new for each test, so a first load has to
  // go to the server.
  void SetUp() override {
    DeckTest::SetUp();
    server_.serve("/wide.png", solidPng(30, 10, 0xff0000));
    server_.serve("/square.png", solidPng(8, 8, 0x0000ff));
    saved_ = ImageDownloadCache::shared();
    ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>((dir_ / "cache").string()));
    std::filesystem::create_directories(dir_ / "bundle");
    // The icons are written as real files, because layouts name them as "star.png" and "dots.png"
    // and expect them in the main bundle. Binary mode keeps the bytes unchanged on every platform.
    for (auto [name, bytes] : {std::pair{"star.png", iconPng(16, 0x00ff00)}, std::pair{"dots.png", iconPng(8, 0xff00ff)}}) {
      std::ofstream(dir_ / "bundle" / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    NSBundle::setMainBundlePath((dir_ / "bundle").string());
  }
  // Releases the deck first, while the bundle and the cache its cards use are still those of the
  // test.
  void TearDown() override {
    deck_ = nullptr;
    NSBundle::setMainBundlePath("");
    ImageDownloadCache::setShared(saved_);
    DeckTest::TearDown();
  }

  // The node must be a JSON object with at least one key and no space before its brace: substr(1)
  // cuts the brace off and the prefix supplies a new one, so {"type": "list"} becomes
  // {"horizontal-stretch": true, "type": "list"}. The result is null when the node builds another
  // kind of card.
  template <class T>
  std::shared_ptr<T> card(const std::string& node) {
    // Stretched across the page, as these cards are laid out.
    NSAny layout = NSJSONSerialization::JSONObjectWithString(R"({"root": {"subviews": [{"horizontal-stretch": true, )" +
                                                             node.substr(1) + "]}}");
    deck_ = IMDeck::initWithJson(layout, scope_, host_);
    // The rebuild replaces the cards, so the card to return is taken only after it and after the
    // layout pass that gives it its size.
    deck_->updateLayout();
    window_->layoutIfNeeded();
    return std::dynamic_pointer_cast<T>(deck_->rootView()->subviews().at(0));
  }
  // For changes after card(), since it needs the deck: writes the key, has the deck read its
  // expressions again and lays out. Values wanted from the start go straight into the scope before
  // card().
  void set(const char* key, const NSAny& value) {
    scope_.setObject(value, key);
    deck_->digest();
    window_->layoutIfNeeded();
  }

  inkmoor_test::TempDir dir_;
  inkmoor_test::LoopbackHttpServer server_;
  std::shared_ptr<ImageDownloadCache> saved_;
  NSAny scope_ = NSAny::dictionary();
  std::shared_ptr<IMDeck> deck_;
};

// ---- colour drops ----

TEST_F(ChoiceCardsTest, ColourDropsTakeTheLayoutsColoursOrThePalettesFirst) {
  // The palette has eight colours: a count of 3 takes the first three, 40 stops at eight and -2
  // gives none. Of a layout's own colours only "#" with exactly six hexadecimal digits is taken,
  // in either case, so "red", "#12345", 7 and "#1234567" are skipped. IMDeck::colorFromCSS is
  // looser and does read seven digits.
  struct Case {
    const char* node;
    std::vector<uint32_t> colours;
  } cases[] = {
      {R"({"type": "color-drops"})", {0x000000, 0x5da8f4, 0x8cb91e, 0xed492f, 0xf0b030, 0xffff50, 0x9d58b3, 0x68eaea}},
      {R"({"type": "color-drops", "count": 3})", {0x000000, 0x5da8f4, 0x8cb91e}},
      {R"({"type": "color-drops", "count": 40})", {0x000000, 0x5da8f4, 0x8cb91e, 0xed492f, 0xf0b030, 0xffff50, 0x9d58b3, 0x68eaea}},
      {R"({"type": "color-drops", "count": -2})", {}},
      {R"({"type": "color-drops", "colors": ["#102030", "red", "#12345", "#ABCDEF", 7, "#1234567"]})", {0x102030, 0xabcdef}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    auto drops = card<IMCardColorDrops>(c.node);
    ASSERT_TRUE(drops);
    std::vector<uint32_t> got;
    for (size_t i = 0; i < drops->drops().size(); ++i) {
      got.push_back(rgb(drops->drops()[i]->backgroundColor()));
      // Half of the 30-point drop, which makes it a circle.
      EXPECT_EQ(drops->drops()[i]->layer()->cornerRadius(), 15);
    }
    EXPECT_EQ(got, c.colours);
    CGSize fit = drops->sizeThatFits(CGSizeZero);
    // Drops stand side by side without gaps: three of them are 90 wide. With no drops the width is
    // 0 but the height stays 30.
    EXPECT_EQ(fit.width, 30.0 * c.colours.size());
    EXPECT_EQ(fit.height, 30);
  }
}

TEST_F(ChoiceCardsTest, ColourDropTapsWriteTheColourAndRingMatchingDrops) {
  scope_.setObject("#ed492f", "c");
  auto drops = card<IMCardColorDrops>(R"({"type": "color-drops", "value": "{{c}}"})");
  // Collects every ringed drop, so a comparison shows both that the right one is ringed and that
  // no other is.
  auto ringed = [&] {
    std::vector<size_t> r;
    for (size_t i = 0; i < drops->drops().size(); ++i) {
      if (drops->isDropSelected(i)) r.push_back(i);
    }
    return r;
  };
  // "#ed492f" is the fourth colour of the palette, index 3.
  EXPECT_EQ(ringed(), std::vector<size_t>{3});
  tap(drops->drops()[1]);
  // The write goes through the deck to the key named in "value" and the rings follow at once, with
  // no digest by the test.
  EXPECT_EQ(scope_["c"], NSAny("#5da8f4"));
  EXPECT_EQ(ringed(), std::vector<size_t>{1});
  auto& layer = *drops->drops()[1]->layer();
  EXPECT_EQ(layer.borderWidth(), 2);
  EXPECT_EQ(layer.shadowRadius(), 4);
  EXPECT_FLOAT_EQ(layer.shadowOpacity(), 0.5f);
  EXPECT_EQ(rgb(layer.borderColor()), 0xe0e0e0u);  // "$text-color"
  EXPECT_EQ(rgb(layer.shadowColor()), 0xe0e0e0u);
  tap(drops->drops()[0]);
  EXPECT_EQ(scope_["c"], NSAny(""));
  EXPECT_EQ(ringed(), std::vector<size_t>{0});
  EXPECT_EQ(drops->drops()[1]->layer()->borderWidth(), 0);
  EXPECT_EQ(drops->drops()[1]->layer()->shadowRadius(), 0);
  EXPECT_EQ(drops->drops()[1]->layer()->shadowOpacity(), 0);  // no crescent left behind
  // The card is not bound: another colour shows at its next refresh.
  scope_.setObject("#123456", "c");
  drops->update();
  // A colour that matches no drop rings none, unlike a key the scope lacks, which selects the
  // first drop.
  EXPECT_EQ(ringed(), std::vector<size_t>{});
}

// The value may be a theme key: "$accent" is resolved before it is compared, and in the theme of
// these tests it matches "#c30c2b", the second drop. The ring takes "selected-color" in place of
// the theme's text colour.
TEST_F(ChoiceCardsTest, ColourDropsReadThemeKeysAndTheirOwnRingColour) {
  scope_.setObject("$accent", "c");
  auto drops = card<IMCardColorDrops>(
      R"({"type": "color-drops", "value": "{{c}}", "colors": ["#000000", "#c30c2b", "#ffffff"], "selected-color": "#00ff00"})");
  EXPECT_FALSE(drops->isDropSelected(0));
  EXPECT_TRUE(drops->isDropSelected(1));
  EXPECT_EQ(rgb(drops->drops()[1]->layer()->borderColor()), 0x00ff00u);
  // A key the scope lacks: the first drop (and any black one).
  auto missing = card<IMCardColorDrops>(R"({"type": "color-drops", "value": "{{nothing}}", "colors": ["#ffffff", "#000000", "#5da8f4"]})");
  EXPECT_TRUE(missing->isDropSelected(0));
  EXPECT_TRUE(missing->isDropSelected(1));
  EXPECT_FALSE(missing->isDropSelected(2));
  // A literal value never writes the scope.
  auto literal = card<IMCardColorDrops>(R"({"type": "color-drops", "value": "#5da8f4", "count": 2})");
  tap(literal->drops()[0]);
  // The one entry is "c", set at the start of the test.
  EXPECT_EQ(scope_.count(), 1u);
  // The selection follows the value and not the tap, and the literal still names the second
  // palette colour.
  EXPECT_TRUE(literal->isDropSelected(1));
}

// ---- list ----

TEST_F(ChoiceCardsTest, ListSelectsTheRowOfTheScopesValueAndWritesTheTappedValueAsGiven) {
  // The scope holds the number 1 and the item the text "1"; they still match, so the selection
  // does not depend on the type of the value.
  scope_.setObject(1, "v");
  auto list = card<IMCardList>(R"({"type": "list", "value": "{{v}}", "height": 120, "items": [
      {"label": "Zero", "value": 0}, {"label": "One", "value": "1"}, {"label": "Two", "value": "2"}]})");
  auto table = list->tableView();
  ASSERT_EQ(table->numberOfRowsInSection(0), 3);
  EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(1, 0));
  set("v", NSAny(5));
  // No item has the value 5. The earlier row stays selected instead of the selection being
  // cleared.
  EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(1, 0));
  auto third = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->textLabel()->text(), "Two");
  // The tag of a cell is its row number.
  EXPECT_EQ(third->tag(), 2);
  EXPECT_EQ(table->rowHeight(), 32);
  tap(third);
  EXPECT_EQ(scope_["v"], NSAny("2"));  // the item's value as it stands: text
  EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(2, 0));
}

// The key only decides whether there are lines: red is given, yet the separator is black.
TEST_F(ChoiceCardsTest, ListSeparatorsOnlyWithTheKeyAndAlwaysBlack) {
  auto plain = card<IMCardList>(R"({"type": "list", "items": [{"label": "a"}]})");
  EXPECT_EQ(plain->tableView()->separatorStyle(), UITableViewCellSeparatorStyleNone);
  auto lined = card<IMCardList>(R"({"type": "list", "separator-color": "#ff0000", "items": "{{rows}}"})");
  EXPECT_EQ(lined->tableView()->separatorStyle(), UITableViewCellSeparatorStyleSingleLine);
  // Zero is really black here, since rgb() gives 0xdead for a missing colour.
  EXPECT_EQ(rgb(lined->tableView()->separatorColor()), 0u);
  EXPECT_EQ(lined->tableView()->separatorInset().left, 0);
  // The scope has no "rows", so the expression gives nothing and the list is simply empty.
  EXPECT_EQ(lined->tableView()->numberOfRowsInSection(0), 0);
}

// ---- icon list ----

class IconListTest : public ChoiceCardsTest {
 protected:
  // Extra keys go in before "items" and must begin with a comma. The first four items cover an
  // icon, a colour, a tiled picture and a size with a negative height; the twelve after them only
  // make the strip long. Tests count on the order: "d" is item 7 and "e" is item 8.
  std::shared_ptr<IMCardIconList> iconList(const std::string& extra = "") {
    return card<IMCardIconList>(R"({"type": "icon-list", "value": "{{v}}", "height": 80)" + extra + R"(, "items": [
        {"icon": "star.png", "value": "star", "label": "Star"},
        {"value": "#2080ff", "width": 200, "height": 100},
        {"value": "dots.png", "tiled": true, "width": 50, "height": 0},
        {"value": "plain", "width": 40, "height": -3},
        {"value": "a"}, {"value": "b"}, {"value": "c"}, {"value": "d"}, {"value": "e"}, {"value": "f"},
        {"value": "g"}, {"value": "h"}, {"value": "i"}, {"value": "j"}, {"value": "k"}, {"value": "l"}]})");
  }
  // Null when the item is not on screen, as with UICollectionView, so tests check the result
  // before using it.
  std::shared_ptr<IMCardIconListCell> cell(const std::shared_ptr<IMCardIconList>& list, long i) {
    return std::dynamic_pointer_cast<IMCardIconListCell>(
        list->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0)));
  }
};

// Item 1 is 200 by 100 and is scaled by 80/100 to 160 wide. Without a size an item is a square of
// the list's height; with a height of 0 or less the given width is kept, so items 2 and 3 stay 50
// and 40 wide.
TEST_F(IconListTest, ItemsKeepTheirAspectAtTheListsHeight) {
  auto list = iconList();
  auto& cv = *list->collectionView();
  struct Case {
    long item;
    CGSize size;
  } cases[] = {{0, {80, 80}}, {1, {160, 80}}, {2, {50, 80}}, {3, {40, 80}}};
  for (const auto& c : cases) {
    auto size = list->sizeForItemAtIndexPath(cv, NSIndexPath::indexPathForItem(c.item, 0));
    // The size is optional, so it must be known to be there before it is read.
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, c.size.width) << c.item;
    EXPECT_EQ(size->height, c.size.height) << c.item;
  }
  EXPECT_EQ(list->sizeThatFits(CGSizeZero).height, 80);
}

// For these cells the background is the content, so selection must not paint over it: it shows as
// a border and a shadow, and both go when another item is chosen. An icon cell, by contrast, takes
// the selection colour as its background.
TEST_F(IconListTest, ColourAndTiledCellsKeepTheirBackgroundThroughSelection) {
  scope_.setObject("#2080ff", "v");
  auto list = iconList();
  auto swatch = cell(list, 1);
  ASSERT_TRUE(swatch);
  EXPECT_TRUE(swatch->isSelected());
  EXPECT_EQ(rgb(swatch->backgroundColor()), 0x2080ffu);
  EXPECT_EQ(swatch->layer()->borderWidth(), 2);
  EXPECT_EQ(rgb(swatch->layer()->borderColor()), 0xc30c2bu);  // "$selection"
  EXPECT_EQ(swatch->layer()->shadowRadius(), 5);
  EXPECT_FALSE(swatch->imageView()->image());
  auto tiled = cell(list, 2);
  ASSERT_TRUE(tiled);
  // The picture is repeated as a pattern colour in the background, so the image view stays empty.
  EXPECT_EQ(tiled->backgroundColor()->colorModel(), UIColor::Model::Pattern);
  EXPECT_FALSE(tiled->imageView()->image());
  set("v", NSAny("dots.png"));
  // The cell fetched before the change is checked again, so a change of selection must update
  // existing cells in place.
  EXPECT_TRUE(tiled->isSelected());
  EXPECT_EQ(tiled->backgroundColor()->colorModel(), UIColor::Model::Pattern);
  EXPECT_EQ(tiled->label()->textColor() ? rgb(tiled->label()->textColor()) : 0, 0xffffffu);
  EXPECT_FALSE(swatch->isSelected());
  EXPECT_EQ(rgb(swatch->backgroundColor()), 0x2080ffu);
  EXPECT_EQ(swatch->layer()->borderWidth(), 0);
  EXPECT_EQ(swatch->layer()->shadowOpacity(), 0);
}

TEST_F(IconListTest, SelectedIconIsTintedCentredAndATapWritesItsValue) {
  scope_.setObject("star", "v");
  auto list = iconList(R"(, "color": "#808080")");
  auto star = cell(list, 0);
  ASSERT_TRUE(star);
  EXPECT_TRUE(star->isSelected());
  ASSERT_TRUE(star->imageSelected() && star->imageDeselected());
  // Two separate pictures are kept, one for each state, and the cell switches between them. The
  // clear border drawn by iconPng is what makes a tint apply.
  EXPECT_NE(star->imageSelected(), star->imageDeselected());
  EXPECT_EQ(star->imageView()->image(), star->imageSelected());
  EXPECT_EQ(rgb(star->backgroundColor()), 0xc30c2bu);
  EXPECT_EQ(star->label()->text(), "Star");
  // Far along the strip: the selected item ends in the horizontal centre.
  set("v", NSAny("e"));
  // Items 0 to 7 are 80 + 160 + 50 + 40 + 4 × 80 = 650 points wide before any spacing, so "e"
  // begins far along the strip. Its cell is fetched only after this layout pass.
  list->setNeedsLayout();
  window_->layoutIfNeeded();
  auto e = cell(list, 8);
  ASSERT_TRUE(e);
  auto& cv = *list->collectionView();
  // Cell frames are in the coordinates of the scrolled content. Taking off the content offset
  // gives the place on screen, which must be within a point of the middle.
  EXPECT_NEAR(CGRectGetMidX(e->frame()) - cv.contentOffset().x, cv.bounds().size.width / 2, 1);
  EXPECT_FALSE(star->isSelected());
  EXPECT_EQ(rgb(star->backgroundColor()), 0x3a3a3au);  // "$btn-default-bg"
  // Highlight grows the cell by 5 %; the tap writes the item's value.
  list->didHighlightItemAtIndexPath(cv, NSIndexPath::indexPathForItem(8, 0));
  // The first number of the transform is the horizontal scale.
  EXPECT_NEAR(e->transform().a, 1.05, 1e-6);
  list->didUnhighlightItemAtIndexPath(cv, NSIndexPath::indexPathForItem(8, 0));
  EXPECT_NEAR(e->transform().a, 1, 1e-6);
  // Item 7 stands next to the centred item 8 and so is still on screen to be tapped.
  auto d = cell(list, 7);
  ASSERT_TRUE(d);
  tap(d);
  EXPECT_EQ(scope_["v"], NSAny("d"));
  EXPECT_TRUE(d->isSelected());
}

// ---- image strip ----

TEST_F(ChoiceCardsTest, StripReloadsOnlyWhenTheItemsChange) {
  scope_.setObject(NSAny::array({NSAny::dictionary({{"src", "x"}})}), "pics");
  auto strip = card<IMCardImageStrip>(R"({"type": "image-strip", "items": "{{pics}}"})");
  // Filling the new card counts as the first load.
  EXPECT_EQ(strip->reloadCount(), 1);
  set("pics", NSAny::array({NSAny::dictionary({{"src", "x"}})}));  // equal array, new object
  EXPECT_EQ(strip->reloadCount(), 1);
  set("pics", NSAny::array({NSAny::dictionary({{"src", "y"}}), NSAny::dictionary({{"src", "z"}})}));
  EXPECT_EQ(strip->reloadCount(), 2);
  EXPECT_EQ(strip->collectionView()->numberOfItemsInSection(0), 2);
  set("pics", NSAny(3));  // not an array: the items stay
  EXPECT_EQ(strip->items().count(), 2u);
}

TEST_F(ChoiceCardsTest, StripSizesFadesAndPostsTheCommunityPage) {
  scope_.setObject(server_.url("/square.png"), "mem");
  // One image in memory beforehand: it shows at once.
  bool primed = false;
  // Loads the picture once through the same cache the cards use, so the strip later finds it in
  // memory and shows it without a fade.
  IMCardImage::imageCache()->loadImage(server_.url("/square.png"), [&](auto, auto, auto&) { primed = true; });
  ASSERT_TRUE(im_run_loop_run_until([&] { return primed; }, 10));
  std::string items = R"([{"src": ")" + server_.url("/wide.png") + R"(", "width": 300, "height": 100, "url": "https://x/page"},
      {"src": ")" + server_.url("/square.png") + R"("}, {"width": 50, "height": 0}])";
  auto strip = card<IMCardImageStrip>(R"({"type": "image-strip", "height": 100, "items": )" + items + "}");
  auto& cv = *strip->collectionView();
  // The list is 100 high: the first item keeps its 300 by 100, the second has no size and is a
  // square, and the third has no usable height and keeps its width of 50.
  EXPECT_EQ(strip->sizeForItemAtIndexPath(cv, NSIndexPath::indexPathForItem(0, 0))->width, 300);
  EXPECT_EQ(strip->sizeForItemAtIndexPath(cv, NSIndexPath::indexPathForItem(1, 0))->width, 100);
  EXPECT_EQ(strip->sizeForItemAtIndexPath(cv, NSIndexPath::indexPathForItem(2, 0))->width, 50);
  // Looks the cell up on every call, so the wait below follows the cell in place at that moment.
  auto cellAt = [&](long i) {
    return std::dynamic_pointer_cast<IMCardStripCell>(cv.cellForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0)));
  };
  ASSERT_TRUE(cellAt(0) && cellAt(1));
  EXPECT_EQ(cellAt(1)->imageView()->alpha(), 1);  // from memory, at once
  // Must be read before the run loop is turned again, since that is what delivers the picture and
  // makes the cell visible.
  EXPECT_EQ(cellAt(0)->imageView()->alpha(), 0);  // still on its way
  ASSERT_TRUE(im_run_loop_run_until([&] { return cellAt(0)->imageView()->alpha() == 1; }, 10));
  // This is the width of the served picture itself, not the 300 points it is shown at.
  EXPECT_EQ(cellAt(0)->imageView()->image()->size().width, 30);

  std::vector<NSAny> posted;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppCommunityNotification, NSAny(), [&](const NSNotification& n) { posted.push_back(n.object()); });
  // The first item has a "url", which becomes the object of the notification. The second has none,
  // yet its tap still posts one, with nil.
  tap(cellAt(0));
  tap(cellAt(1));
  // The observer writes to a local list, so it has to go before that list does.
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], NSAny("https://x/page"));
  EXPECT_TRUE(posted[1].isNil());
}

// The resizer must be installed before the card starts its loads and stay until both requests are
// in. Only addresses on the image host are changed; the other is asked for as written.
TEST_F(ChoiceCardsTest, StripAsksTheImageHostForTheSizeShown) {
  IMNetwork::installCardExpressionResizer();
  auto urls = std::make_shared<inkmoor_test::AskedUrls>();
  // The fetcher holds its own share of the list, so a load that comes late still has somewhere to
  // write.
  IMCardImage::imageCache()->setFetcher([urls](const std::string& url) {
    std::lock_guard lock(urls->mutex);
    urls->urls.push_back(url);
    return HttpFetchResult{0, NSAny(), "offline"};
  });
  card<IMCardImageStrip>(R"({"type": "image-strip", "height": 60, "items": [
      {"src": "https://img.inkmoor.app/abc", "width": 120, "height": 60}, {"src": "http://elsewhere.test/p.png"}]})");
  ASSERT_TRUE(im_run_loop_run_until([&] { return urls->sorted().size() == 2; }, 10));
  auto asked = urls->sorted();
  // The item is 120 points wide, so at a scale of 2 the host is asked for "=s240". Unlike the
  // carousel, the strip asks for no square crop, so there is no "-c".
  int pixels = static_cast<int>(120 * UIScreen::mainScreen()->scale());
  // Sorted order puts "http:" before "https:", so the unchanged address comes first.
  EXPECT_EQ(asked[0], "http://elsewhere.test/p.png");
  EXPECT_EQ(asked[1], "https://img.inkmoor.app/abc=s" + std::to_string(pixels));
  // The resizer belongs to the whole process and would otherwise stay for later tests.
  IMCardExpression::setImageUrlResizer(nullptr);
}

}  // namespace

// Building card pages: fixture layouts on a pad and on a phone become the
// card trees of the golden dumps in tests/panels/golden/ (run with
// INKMOOR_UPDATE_GOLDEN=1 to rewrite them after a deliberate change, and
// read the difference); "if" at build time; a missing layout; the page's
// placement in its parent.
#include <fstream>
#include <sstream>

#include "deck_fixture.h"
#include "panels/IMCardDump.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIScrollView.h"

namespace deck_test {
namespace {

std::filesystem::path goldenPath(const std::string& name) {
  return std::filesystem::path(INKMOOR_SOURCE_DIR) / "tests" / "panels" / "golden" / name;
}

void expectGolden(const std::string& name, const std::string& text) {
  auto path = goldenPath(name);
  if (std::getenv("INKMOOR_UPDATE_GOLDEN")) {
    std::ofstream(path) << text;
    return;
  }
  std::ifstream in(path);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(golden.str(), text) << "golden dump " << path;
}

NSAny panelScope() {
  return NSAny::dictionary({{"count", 12}, {"zero", 0}, {"big", "128"}, {"tint", "$accent"}, {"dim", 1},
                            {"footTint", "#101218"}});
}

TEST_F(DeckTest, FixtureLayoutsBuildTheGoldenCardTreesOnPadAndPhone) {
  const struct {
    const char* layout;
    NSAny (*scope)();
  } fixtures[] = {
      {"DeckRoots.json", [] { return NSAny(); }},
      {"DeckArrangements.json", [] { return NSAny(); }},
      {"PanelFixture.json", panelScope},
  };
  for (auto [profileName, profile] :
       {std::pair{"pad", UIDeviceProfile::padPro()}, std::pair{"phone", UIDeviceProfile::phone()}}) {
    setUpProfile(profile);
    for (const auto& f : fixtures) {
      SCOPED_TRACE(std::string(f.layout) + " on " + profileName);
      auto d = deck(f.layout, f.scope());
      std::string base = std::filesystem::path(f.layout).stem().string();
      expectGolden(base + "-" + profileName + ".json", IMCardDumpText(d->rootView()));
      d->rootView()->removeFromSuperview();
    }
  }
}

// Spot checks of what the golden files hold, so that a rewrite of them
// cannot quietly bless a wrong arrangement.
TEST_F(DeckTest, ArrangementsFollowTheLayoutKeys) {
  auto d = deck("DeckArrangements.json");
  auto root = d->rootView();
  EXPECT_EQ(root->margins().left, 4);  // "margin" 4 wins over "margin-left" 8
  EXPECT_EQ(root->margins().top, 4);
  auto& rows = root->subviews();
  ASSERT_EQ(rows.size(), 5u);
  // The class fills in what the node lacks; the node's own keys win.
  NSAny probe = IMCardDump(root)["cards"][0];
  EXPECT_EQ(probe["type"].string(), "probe");
  EXPECT_EQ(probe["font-size"].intValue(), 20);
  EXPECT_EQ(probe["color"].string(), "#ff0000");
  EXPECT_EQ(rows[0]->frame().size.height, 24);
  // "margin" 0 with "margin-left" 8: only the left margin; "dx" -4.7 pulls by 4.
  auto pair = std::static_pointer_cast<IMCard>(rows[1]);
  EXPECT_EQ(pair->margins().left, 8);
  EXPECT_EQ(pair->margins().right, 0);
  EXPECT_EQ(pair->subviews()[0]->frame().origin.x, 8);
  EXPECT_EQ(pair->subviews()[1]->frame().origin.x, 8 + 40 + 10 - 4);
  // Three columns: cells as wide as the widest child, children fill them,
  // spare width in the gaps; a grid without columns or rows is vertical.
  auto grid = std::static_pointer_cast<IMCard>(rows[2]);
  EXPECT_EQ(grid->mode(), LayoutMode::Grid);
  std::vector<CGRect> cells;
  for (auto& v : grid->subviews()) cells.push_back(v->frame());
  EXPECT_TRUE(CGRectEqualToRect(cells[0], CGRectMake(0, 0, 50, 24)));
  EXPECT_TRUE(CGRectEqualToRect(cells[1], CGRectMake(75, 0, 50, 24)));
  EXPECT_TRUE(CGRectEqualToRect(cells[2], CGRectMake(150, 0, 50, 24)));
  EXPECT_TRUE(CGRectEqualToRect(cells[3], CGRectMake(0, 28, 50, 24)));
  auto plainGrid = std::static_pointer_cast<IMCard>(rows[3]);
  EXPECT_EQ(plainGrid->mode(), LayoutMode::Vertical);
  EXPECT_EQ(plainGrid->subviews()[2]->frame().origin.y, 28);
  // An unknown type is a plain card that still takes its style keys.
  auto unknown = std::static_pointer_cast<IMCard>(rows[4]);
  EXPECT_EQ(unknown->className(), "IMCard");
  EXPECT_EQ(unknown->layer()->borderWidth(), 2);
  EXPECT_EQ(CGRectGetMaxX(unknown->frame()), root->bounds().size.width - 4);
}

TEST_F(DeckTest, RootOnPadsAndCompactRootElsewhere) {
  NSAny onlyRoot = NSAny::dictionary({{"root", NSAny::dictionary({{"width", 77}})}});
  for (auto [pad, profile] : {std::pair{true, UIDeviceProfile::padPro()}, std::pair{false, UIDeviceProfile::phone()}}) {
    setUpProfile(profile);
    auto d = deck("DeckRoots.json");
    EXPECT_EQ(d->rootView()->subviews().size(), pad ? 2u : 1u);
    EXPECT_EQ(d->desiredSize().width, pad ? 208 : 60);
    auto fallback = IMDeck::initWithJson(onlyRoot, NSAny(), nullptr);
    EXPECT_EQ(fallback->desiredSize().width, 77);
    // "root-compact" that is not an object falls back to "root".
    NSAny broken = onlyRoot.mutableCopy();
    broken.setObject("no", "root-compact");
    EXPECT_EQ(IMDeck::initWithJson(broken, NSAny(), nullptr)->desiredSize().width, 77);
  }
}

TEST_F(DeckTest, AnIfIsDecidedWhenTheDeckBuilds) {
  NSAny scope = NSAny::dictionary({{"show", 0}});
  auto d = deck("DeckIf.json", scope);
  auto colours = [&] {
    std::string list;
    for (auto& v : d->rootView()->subviews()) list += IMDeck::colorToCSS(*v->backgroundColor()) + " ";
    return list;
  };
  EXPECT_EQ(colours(), "#00ff00 #ffffff ");
  scope.setObject(1, "show");
  d->digest();  // a refresh does not rebuild
  EXPECT_EQ(colours(), "#00ff00 #ffffff ");
  d->updateLayout();
  EXPECT_EQ(colours(), "#ff0000 #ffffff ");
  EXPECT_EQ(fetches_["DeckIf.json"], 1);  // rebuilt from the kept layout
}

TEST_F(DeckTest, AMissingLayoutIsAnEmptyPage) {
  auto d = IMDeck::initWithLayout("NoSuchLayout.json", NSAny(), host_);
  window_->layoutIfNeeded();
  ASSERT_TRUE(d->rootView());
  EXPECT_TRUE(d->rootView()->subviews().empty());
  EXPECT_LT(d->desiredSize().width + d->desiredSize().height, 1);
  EXPECT_EQ(d->debugName(), "NoSuchLayout.json");
  EXPECT_EQ(d->rootView()->superview(), host_);
  EXPECT_TRUE(d->scope().isDictionary());  // a nil scope becomes an empty one
  // Entries of a layout from outside that are not objects are skipped.
  NSAny odd = NSAny::dictionary(
      {{"root", NSAny::dictionary({{"subviews", NSAny::array({1, "x", NSAny::null(), NSAny::dictionary()})}})}});
  EXPECT_EQ(IMDeck::initWithJson(odd, NSAny(), nullptr)->rootView()->subviews().size(), 1u);
}

TEST_F(DeckTest, PagesArePinnedToTheSafeAreaOrPlacedByFrame) {
  NSAny node = NSAny::dictionary({{"width", 300}, {"height", 500},
                                  {"subviews", NSAny::array({NSAny::dictionary({{"width", 40}, {"height", 60}})})}});
  NSAny layout = NSAny::dictionary({{"root", node}});
  // Pinned: the root fills the parent's safe area.
  auto pinned = IMDeck::initWithJson(layout, NSAny(), host_);
  window_->layoutIfNeeded();
  UIEdgeInsets safe = UIDeviceProfile::current().safeAreaInsets;
  EXPECT_TRUE(CGRectEqualToRect(pinned->rootView()->frame(),
                                CGRectMake(0, safe.top, host_->bounds().size.width,
                                           host_->bounds().size.height - safe.top - safe.bottom)));
  EXPECT_EQ(pinned->desiredSize().width, 300);
  EXPECT_EQ(pinned->desiredSize().height, 60);
  // In a scroll view: by frame, at least "height" high, as its content size.
  auto scroll = UIScrollView::make(CGRectMake(0, 0, 400, 300));
  host_->addSubview(scroll);
  auto framed = IMDeck::initWithJson(layout, NSAny(), scroll);
  EXPECT_TRUE(CGRectEqualToRect(framed->rootView()->frame(), CGRectMake(0, 0, 300, 500)));
  EXPECT_EQ(scroll->contentSize().height, 500);
  EXPECT_TRUE(scroll->bounces());
  // Stretching takes the parent's size and follows it; the footer sits
  // under the page and counts in its size.
  node.setObject(true, "no-safe-constraints");
  node.setObject(true, "horizontal-stretch");
  auto parent = UIView::make(CGRectMake(0, 0, 640, 480));
  auto stretched = IMDeck::initWithJson(layout, NSAny(), parent);
  EXPECT_TRUE(CGRectEqualToRect(stretched->rootView()->frame(), CGRectMake(0, 0, 640, 500)));
  auto footer = UIView::make(CGRectMake(0, 0, 640, 44));
  stretched->setFooterView(footer);
  EXPECT_EQ(stretched->desiredSize().height, 104);
  EXPECT_TRUE(CGRectEqualToRect(footer->frame(), CGRectMake(0, 60, 640, 44)));
  parent->setFrame(CGRectMake(0, 0, 800, 480));
  EXPECT_EQ(stretched->rootView()->frame().size.width, 800);
}

TEST_F(DeckTest, AThemeChangeRebuildsEveryLiveDeckWithoutFetching) {
  auto a = deck("DeckRoots.json");
  auto b = deck("PanelFixture.json", panelScope());
  auto oldA = a->rootView(), oldB = b->rootView();
  IMStyle::setColor(color_from_rgb_hex(0x00aaff), kIMStyleAccent);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
  EXPECT_NE(a->rootView(), oldA);
  EXPECT_NE(b->rootView(), oldB);
  EXPECT_FALSE(oldA->superview());
  EXPECT_EQ(IMDeck::colorToCSS(*a->rootView()->subviews()[0]->backgroundColor()), "#00aaff");
  EXPECT_EQ(fetches_["DeckRoots.json"], 1);
  EXPECT_EQ(fetches_["PanelFixture.json"], 1);
  b.reset();  // a released deck no longer listens
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
}

}  // namespace
}  // namespace deck_test

// The card base: the count badge, style keys that follow the scope, borders
// and the two-colour gradient.
#include "deck_fixture.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"

namespace deck_test {
namespace {

std::string css(const std::shared_ptr<UIColor>& c) {
  if (!c) return "none";
  return IMDeck::colorToCSS(*c) + "/" + std::to_string(static_cast<int>(std::lround(c->alpha() * 100)));
}
std::string css(const CGColorRef& c) { return c ? css(UIColor::colorWithCGColor(c)) : "none"; }

// One card from `node` in a deck over `scope`, laid out in the host.
std::shared_ptr<IMCard> single(const std::shared_ptr<UIView>& host, const NSAny& node, const NSAny& scope,
                               std::shared_ptr<IMDeck>* deck) {
  NSAny layout = NSAny::dictionary({{"root", NSAny::dictionary({{"layout", NSAny::dictionary({{"vertical-align", "top"}})},
                                                                {"subviews", NSAny::array({node})}})}});
  *deck = IMDeck::initWithJson(layout, scope, host);
  host->window()->layoutIfNeeded();
  return std::static_pointer_cast<IMCard>((*deck)->rootView()->subviews()[0]);
}

TEST_F(DeckTest, ACountBadgeIsAPillOnTheTopRightCorner) {
  for (auto [pad, profile] : {std::pair{true, UIDeviceProfile::padPro()}, std::pair{false, UIDeviceProfile::phone()}}) {
    setUpProfile(profile);
    SCOPED_TRACE(pad ? "pad" : "phone");
    NSAny scope = NSAny::dictionary({{"count", 0}});
    std::shared_ptr<IMDeck> d;
    auto card = single(host_, NSAny::dictionary({{"width", 80}, {"height", 50}, {"badge", "{{count}}"}}), scope, &d);
    auto label = card->badgeLabel();
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(card->badgeBackground()->isHidden());
    scope.setObject(12, "count");
    d->digest();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "12");
    CGRect f = label->frame();
    EXPECT_DOUBLE_EQ(CGRectGetMidY(f), 0);                       // centred on the top edge
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(f) - 80, f.size.height / 2);  // overhanging by half its height
    EXPECT_DOUBLE_EQ(label->layer()->cornerRadius(), f.size.height / 2);
    EXPECT_GT(f.size.width, f.size.height);  // two digits: a pill, not a circle
    const CGFloat s = pad ? 1.0 : 0.4;
    CGRect rim = card->badgeBackground()->frame();
    EXPECT_NEAR(rim.origin.x, f.origin.x - 3 * s, 1e-9);
    EXPECT_NEAR(rim.size.height, f.size.height + 6 * s, 1e-9);
    EXPECT_EQ(card->subviews().back(), label);  // in front of everything
    scope.setObject(0, "count");
    d->digest();
    EXPECT_TRUE(label->isHidden());
    scope.removeObjectForKey("count");  // a missing value still shows an empty pill
    d->digest();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "");
    EXPECT_DOUBLE_EQ(label->frame().size.width, 16 * s);  // no text: only the padding
    EXPECT_DOUBLE_EQ(label->frame().size.height, 2);
  }
}

// The shell derives no badge colours; a badge then takes the accent with
// the accent's text colour instead of red on red.
TEST_F(DeckTest, BadgesUseTheAccentUntilTheThemeHasBadgeColours) {
  std::shared_ptr<IMDeck> d;
  auto card = single(host_, NSAny::dictionary({{"badge", "3"}}), NSAny(), &d);
  EXPECT_EQ(css(card->badgeLabel()->backgroundColor()), "#c30c2b/100");
  EXPECT_EQ(css(card->badgeLabel()->textColor()), "#ffffff/100");
  EXPECT_EQ(css(card->badgeBackground()->backgroundColor()), "#161616/100");
  IMStyle::setColor(color_from_rgb_hex(0x2060ff), "$badge-bg");
  IMStyle::setColor(color_from_rgb_hex(0x000000), "$badge-text");
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
  card = std::static_pointer_cast<IMCard>(d->rootView()->subviews()[0]);
  EXPECT_EQ(css(card->badgeLabel()->backgroundColor()), "#2060ff/100");
  EXPECT_EQ(css(card->badgeLabel()->textColor()), "#000000/100");
  IMStyle::setColor(nullptr, "$badge-bg");
  IMStyle::setColor(nullptr, "$badge-text");
}

TEST_F(DeckTest, StyleExpressionsFollowTheDigest) {
  NSAny scope = NSAny::dictionary({{"enabled", false}, {"tint", "$accent"}});
  std::shared_ptr<IMDeck> d;
  auto card = single(host_,
                     NSAny::dictionary({{"alpha", "{{enabled?1.0:0.5}}"}, {"background-color", "{{tint}}"},
                                        {"background-alpha", 0.5}, {"border-color", "#ffffff"}, {"border-width", 0},
                                        {"corner-radius", 6}}),
                     scope, &d);
  EXPECT_DOUBLE_EQ(card->alpha(), 0.5);
  EXPECT_EQ(css(card->backgroundColor()), "#c30c2b/50");
  EXPECT_EQ(card->layer()->borderWidth(), 0);  // a border of width 0 is no border
  EXPECT_TRUE(card->layer()->masksToBounds());
  EXPECT_EQ(d->bindings().size(), 1u);
  scope.setObject(true, "enabled");
  scope.setObject("#00ff00", "tint");
  d->digest();
  EXPECT_DOUBLE_EQ(card->alpha(), 1);
  EXPECT_EQ(css(card->backgroundColor()), "#00ff00/50");  // still at the node's background alpha
  d->digest();
  EXPECT_EQ(css(card->backgroundColor()), "#00ff00/50");
}

TEST_F(DeckTest, LiteralStylesAreAppliedOnceAndBindNothing) {
  const struct {
    NSAny node;
    std::string background, border;
    CGFloat radius;
    bool clips;
  } cases[] = {
      {NSAny::dictionary({{"background-color", "#102030"}, {"border-radius", 5}}), "#102030/100", "none", 5, true},
      {NSAny::dictionary({{"background-color", "#zz"}}), "none", "none", 0, false},  // unreadable: no colour
      {NSAny::dictionary({{"background-color", "beige"}, {"clips", "YES"}}), "#000000/0", "none", 0, true},
      {NSAny::dictionary({{"border-color", "$accent"}, {"border-width", "2"}}), "none", "#c30c2b/100", 0, false},
      {NSAny::dictionary({{"border-radius", 5}, {"clips", false}}), "none", "none", 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node.description());
    std::shared_ptr<IMDeck> d;
    auto card = single(host_, c.node, NSAny(), &d);
    EXPECT_EQ(css(card->backgroundColor()), c.background);
    EXPECT_EQ(css(card->layer()->borderColor()), c.border);
    EXPECT_EQ(card->layer()->cornerRadius(), c.radius);
    EXPECT_EQ(card->clipsToBounds(), c.clips);
    EXPECT_TRUE(d->bindings().empty());
    d->rootView()->removeFromSuperview();
  }
}

TEST_F(DeckTest, AGradientNeedsTwoColoursAndFollowsTheScope) {
  NSAny scope = NSAny::dictionary({{"foot", "#0000ff"}});
  std::shared_ptr<IMDeck> d;
  auto card = single(host_,
                     NSAny::dictionary({{"width", 40}, {"height", 30},
                                        {"background-gradient", NSAny::array({"$accent", "{{foot}}", "#ffffff"})}}),
                     scope, &d);
  auto g = card->gradient();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->superlayer(), card->layer());
  EXPECT_TRUE(CGRectEqualToRect(g->frame(), card->bounds()));
  ASSERT_EQ(g->colors().size(), 2u);
  EXPECT_EQ(css(g->colors()[0]), "#c30c2b/100");
  EXPECT_EQ(css(g->colors()[1]), "#0000ff/100");
  scope.setObject("#00ff00", "foot");
  d->digest();
  EXPECT_EQ(css(g->colors()[1]), "#00ff00/100");
  for (NSAny colours : {NSAny::array({"#ff0000"}), NSAny::array()}) {
    auto lone = single(host_, NSAny::dictionary({{"background-gradient", colours}}), NSAny(), &d);
    EXPECT_FALSE(lone->gradient());
    EXPECT_TRUE(lone->layer()->sublayers().empty());
  }
}

}  // namespace
}  // namespace deck_test

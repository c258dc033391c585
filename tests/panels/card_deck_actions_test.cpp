// Actions of card pages, driven by scripted touches: taps run registered
// blocks or the generic block, expressions name the action, a hidden card
// runs nothing, a long press runs "tap-hold", and "popup:" opens a page in
// a popover whose actions close it and come back to the outer deck.
#include "deck_fixture.h"
#include "panels/IMDeckController.h"
#include "panels/IMPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"

namespace deck_test {
namespace {

NSAny card(const char* key, const char* action, uint32_t rgb) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%06x", rgb);
  return NSAny::dictionary({{"width", 60}, {"height", 40}, {key, action}, {"background-color", std::string(colour)}});
}

NSAny actionsLayout() {
  NSAny button = card("tap", "pressed", 0x050505);
  button.setObject("probe-button", "type");
  return NSAny::dictionary({{"root", NSAny::dictionary({
      {"layout", NSAny::dictionary({{"mode", "horizontal"}, {"horizontal-spacing", 10}, {"vertical-align", "top"}})},
      {"subviews", NSAny::array({card("tap", "{{mode}}", 0x010101), card("tap", "other", 0x020202),
                                 card("tap", "hide-me", 0x030303), card("tap-hold", "hold", 0x040404), button})},
  })}});
}

class DeckActionsTest : public DeckTest {
 protected:
  void SetUp() override {
    DeckTest::SetUp();
    scope_ = NSAny::dictionary({{"mode", "erase"}, {"count", 3}});
    deck_ = IMDeck::initWithJson(actionsLayout(), scope_, host_);
    registerProbes(deck_);
    deck_->updateLayout();
    window_->layoutIfNeeded();
    for (const char* action : {"erase", "pressed", "hide-me", "hold", "clear"}) {
      deck_->registerBlock([this, action] { log_.push_back(action); }, action);
    }
    deck_->setGenericActionBlock([this](const std::string& a) { log_.push_back("generic:" + a); });
  }
  std::shared_ptr<IMCard> byColour(uint32_t rgb) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06x", rgb);
    return cardWithBackground(deck_->rootView(), colour);
  }
  NSAny scope_;
  std::shared_ptr<IMDeck> deck_;
  std::vector<std::string> log_;
};

TEST_F(DeckActionsTest, TapsRunTheirActions) {
  tap(byColour(0x010101));  // {{mode}}: the action the scope names
  scope_.setObject("smudge", "mode");
  tap(byColour(0x010101));  // no block for it: the generic block
  tap(byColour(0x020202));
  tap(byColour(0x050505));  // a button card's action rides on its button
  EXPECT_EQ(log_, (std::vector<std::string>{"erase", "generic:smudge", "generic:other", "pressed"}));
  EXPECT_EQ(deck_->buttonActionMap().count(byColour(0x050505).get()), 0u);
  EXPECT_EQ(deck_->buttonActionMap().size(), 4u);
}

TEST_F(DeckActionsTest, AHiddenCardRunsNothing) {
  auto hideMe = byColour(0x030303);
  UITouchInjector in(window_);
  CGPoint p = centre(hideMe);
  in.down(1, p, im_clock_now());
  hideMe->setHidden(true);  // hidden while the finger is down
  in.up(1, p, im_clock_now() + 0.05);
  im_run_loop_drain();
  EXPECT_TRUE(log_.empty());
}

TEST_F(DeckActionsTest, ALongPressRunsTapHoldOnce) {
  auto hold = byColour(0x040404);
  UITouchInjector in(window_);
  CGPoint p = centre(hold);
  in.down(1, p, im_clock_now());
  im_run_loop_run_for(0.3);
  EXPECT_TRUE(log_.empty());
  im_run_loop_run_for(0.4);
  in.up(1, p, im_clock_now());
  im_run_loop_drain();
  EXPECT_EQ(log_, std::vector<std::string>{"hold"});
  tap(hold);  // a short tap is no long press
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(DeckActionsTest, AContainersTouchBlockSeesEveryPhase) {
  std::vector<int> phases;
  deck_->setTouchBlock([&](int phase, const UITouchSet&, const std::shared_ptr<UIEvent>&) { phases.push_back(phase); });
  auto root = deck_->rootView();
  CGRect r = root->convertRectToView(root->bounds(), nullptr);
  CGPoint p{CGRectGetMidX(r), CGRectGetMaxY(r) - 50};  // below the cards
  UITouchInjector in(window_);
  in.down(1, p, im_clock_now());
  in.move(1, {p.x + 30, p.y}, im_clock_now() + 0.02);
  in.up(1, {p.x + 30, p.y}, im_clock_now() + 0.04);
  EXPECT_EQ(phases, (std::vector<int>{IMCard::TouchBegan, IMCard::TouchMoved, IMCard::TouchEnded}));
  EXPECT_EQ(phases, (std::vector<int>{0, 3, 2}));
}

TEST_F(DeckTest, APopupOpensOverItsCardAndItsActionsComeBack) {
  NSAny scope = NSAny::dictionary({{"count", 12}, {"zero", 0}, {"big", "128"}, {"tint", "$accent"}});
  auto d = deck("PanelFixture.json", scope);
  std::vector<std::string> log;
  d->registerBlock([&] { log.push_back("clear"); }, "clear");
  d->setGenericActionBlock([&](const std::string& a) { log.push_back("generic:" + a); });
  auto opener = find(d->rootView(), [](const IMCard& c) { return c.badgeExpression() == "{{count}}"; });
  tap(opener);
  auto popover = d->popover();
  ASSERT_TRUE(popover && popover->isPopoverVisible());
  auto page = std::dynamic_pointer_cast<IMDeckController>(popover->contentViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->layoutName(), "PopupImage.json");
  EXPECT_TRUE(page->deck()->scope().isSameObject(scope));  // one scope for both pages
  EXPECT_EQ(popover->popoverContentSize().width, page->deck()->desiredSize().width);
  EXPECT_EQ(popover->popoverContentSize().height, page->deck()->desiredSize().height);
  EXPECT_EQ(page->deck()->desiredSize().width, 180);
  EXPECT_NE(popover->arrowDirection(), static_cast<unsigned>(UIPopoverArrowDirectionUnknown));
  // The arrow points at the card it opened from.
  CGRect anchor = opener->convertRectToView(opener->bounds(), nullptr);
  CGRect bubble = popover->backgroundView()->convertRectToView(popover->backgroundView()->bounds(), nullptr);
  EXPECT_FALSE(CGRectIntersectsRect(anchor, bubble));
  auto first = std::static_pointer_cast<IMCard>(page->deck()->rootView()->subviews()[0]);
  EXPECT_EQ(first->badgeLabel()->text(), "12");

  tap(page->deck()->rootView()->subviews()[1]);  // "clear"
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_EQ(log, std::vector<std::string>{"clear"});
  EXPECT_EQ(d->popover(), popover);  // kept until the next popup

  // A popup page opens its own popups; a tap outside closes the top one.
  tap(opener);
  auto again = std::dynamic_pointer_cast<IMDeckController>(d->popover()->contentViewController());
  ASSERT_NE(d->popover(), popover);
  tap(again->deck()->rootView()->subviews()[2]);
  ASSERT_TRUE(again->deck()->popover() && again->deck()->popover()->isPopoverVisible());
  EXPECT_TRUE(d->popover()->isPopoverVisible());
  tapOutside();
  EXPECT_FALSE(again->deck()->popover());
  ASSERT_TRUE(d->popover());
  tapOutside();
  EXPECT_FALSE(d->popover());
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace deck_test

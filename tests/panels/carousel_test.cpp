// The carousel view's arrangements (each places an item by its offset
// from the current one) and its window of item views, and the carousel
// card: mode names, the options it answers, the square crops it asks
// the image host for.
#include <gtest/gtest.h>

#include <cmath>

#include "community/IMNetwork.h"
#include "panels/IMCardCarousel.h"
#include "panels/IMCardExpression.h"
#include "panels/IMCardImage.h"
#include "platform/foundation/ns_json.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/CarouselView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"
#include "tests/panels/deck_fixture.h"
#include "tests/support/asked_urls.h"
#include "tests/support/test_support.h"

namespace {

using namespace deck_test;

// Items are plain 100-point squares.
class Squares : public CarouselDataSource, public CarouselDelegate {
 public:
  // Tests change this before they create a carousel, since carousel() already lays out the items.
  // Seven items make one full turn of the wheel seven offsets long.
  long count = 7;
  std::vector<long> selected;
  long numberOfItemsInCarousel(CarouselView&) override { return count; }
  // Hands back the view offered for reuse as it is, which is enough because the squares all look
  // alike; otherwise it makes a new one.
  std::shared_ptr<UIView> viewForItemAtIndex(CarouselView&, long, const std::shared_ptr<UIView>& reusing) override {
    return reusing ? reusing : UIView::make(CGRectMake(0, 0, 100, 100));
  }
  void didSelectItemAtIndex(CarouselView&, long index) override { selected.push_back(index); }
};

// Kept by hand: an arrangement left out of this list is not covered by the test that walks through
// it.
const CarouselType kAllTypes[] = {
    CarouselType::Linear,        CarouselType::Rotary,     CarouselType::InvertedRotary, CarouselType::Cylinder,
    CarouselType::InvertedCylinder, CarouselType::Wheel,   CarouselType::InvertedWheel,  CarouselType::CoverFlow,
    CarouselType::CoverFlow2,    CarouselType::TimeMachine, CarouselType::InvertedTimeMachine};

// Every carousel a test makes shares the one Squares object as data source and delegate, so its
// count and its list of selections apply to all of them.
class CarouselTest : public DeckTest {
 protected:
  // Gives the carousel its source, delegate and type before the layout pass, so item views are in
  // place on return. The size of 600 by 200 puts the centre at (300, 100), which the tests compare
  // with.
  std::shared_ptr<CarouselView> carousel(CarouselType type) {
    auto c = CarouselView::make(CGRectMake(0, 0, 600, 200));
    c->setDataSource(squares_);
    c->setDelegate(squares_);
    c->setType(type);
    host_->addSubview(c);
    c->layoutIfNeeded();
    return c;
  }
  std::shared_ptr<Squares> squares_ = std::make_shared<Squares>();
};

// Placements are measured from the centre of the carousel: offset 0 is all zeros, and the view of
// the current item then stands at (300, 100). Offsets 1 and -1 must mirror each other in x and
// share the same y, except in the two arrangements that stack items in depth.
TEST_F(CarouselTest, EveryArrangementCentresTheCurrentItemAndMirrorsItsNeighbours) {
  for (CarouselType type : kAllTypes) {
    SCOPED_TRACE(static_cast<int>(type));
    auto c = carousel(type);
    auto p0 = c->placementForOffset(0);
    EXPECT_EQ(p0.x, 0);
    EXPECT_EQ(p0.y, 0);
    EXPECT_EQ(p0.z, 0);
    EXPECT_EQ(p0.alpha, 1);
    auto current = c->itemViewAtIndex(0);
    ASSERT_TRUE(current);
    EXPECT_NEAR(current->center().x, 300, 1e-6);
    EXPECT_NEAR(current->center().y, 100, 1e-6);
    // Items after the current one lie to the right, or straight behind it.
    auto p1 = c->placementForOffset(1), pm1 = c->placementForOffset(-1);
    // These two keep x at 0 and move the next item back in z instead, so the left and right checks
    // cannot hold for them. What is checked is that the item before the current one is partly
    // faded.
    bool timeMachine = type == CarouselType::TimeMachine || type == CarouselType::InvertedTimeMachine;
    if (timeMachine) {
      EXPECT_EQ(p1.x, 0);
      EXPECT_LT(p1.z, 0);
      EXPECT_LT(pm1.alpha, 1);
    } else {
      EXPECT_GT(p1.x, 0);
      EXPECT_NEAR(p1.x, -pm1.x, 1e-9);
      EXPECT_NEAR(p1.y, pm1.y, 1e-9);
    }
    // Scrolling moves the offsets: item 1 now stands where item 0 stood.
    c->setCurrentItemIndex(1);
    c->layoutIfNeeded();
    EXPECT_NEAR(c->itemViewAtIndex(1)->center().x, 300, 1e-6);
    // Leaves the host empty for the next arrangement in the loop.
    c->removeFromSuperview();
  }
}

// Seven items share a full turn, so one step is 2π/7, about 0.898 radians, and offset 7 comes
// round to offset 0. Since y grows downwards, neighbours on the plain wheel have a positive y and
// those on the inverted wheel a negative one.
TEST_F(CarouselTest, WheelTurnsItsItemsAroundAHubBelow) {
  auto c = carousel(CarouselType::Wheel);
  auto p1 = c->placementForOffset(1);
  EXPECT_GT(p1.y, 0);  // lower than the current item
  EXPECT_NEAR(p1.angle, 2 * M_PI / 7, 1e-9);
  auto inverted = carousel(CarouselType::InvertedWheel);
  EXPECT_LT(inverted->placementForOffset(1).y, 0);
  // A full turn brings an item back to the top.
  EXPECT_NEAR(c->placementForOffset(7).y, 0, 1e-6);
  // Wrapping is on although the fixture never asks for it, and all seven items are shown at once.
  EXPECT_TRUE(c->isWrapEnabled());
  EXPECT_EQ(c->numberOfVisibleItems(), 7);
}

// Forty items are far more than the view shows, so the test can tell whether views exist only
// around the current item and whether they follow when it moves from 0 to 20.
TEST_F(CarouselTest, OnlyTheVisibleWindowHasViewsAndATapSelects) {
  squares_->count = 40;
  auto c = carousel(CarouselType::Linear);
  // 600 points of 100-point items: the window is the current one's neighbours.
  auto shown = c->indexesForVisibleItems();
  EXPECT_EQ(static_cast<long>(shown.size()), c->numberOfVisibleItems());
  EXPECT_LT(shown.size(), 40u);
  c->setCurrentItemIndex(20);
  c->layoutIfNeeded();
  EXPECT_TRUE(c->itemViewAtIndex(20));
  EXPECT_FALSE(c->itemViewAtIndex(0));
  // Item 21 is next to the current item 20 and so has a view to tap. The tap is reported to the
  // delegate and also makes the item current.
  tap(c->itemViewAtIndex(21));
  EXPECT_EQ(squares_->selected, std::vector<long>{21});
  EXPECT_EQ(c->currentItemIndex(), 21);
}

// ---- the card ----

class CarouselCardTest : public DeckTest {
 protected:
  // Swaps the shared image cache for one in a temporary folder, so no picture stored earlier can
  // answer in place of the fetcher, and keeps the old one for TearDown.
  void SetUp() override {
    DeckTest::SetUp();
    saved_ = ImageDownloadCache::shared();
    ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>((dir_ / "cache").string()));
    // Fetches run off the main thread, maybe after the test: the list outlives it.
    IMCardImage::imageCache()->setFetcher([asked = asked_](const std::string& url) {
      // Loads may come in from other threads, so the list is only appended to under its lock.
      std::lock_guard lock(asked->mutex);
      asked->urls.push_back(url);
      // Each load fails with this result, so the tests need no network and look only at the
      // addresses asked for.
      return HttpFetchResult{0, NSAny(), "offline"};
    });
  }
  // The order matters: wait for the loads, let their results arrive, release the deck, run what it
  // left queued, and only then put the old cache back.
  void TearDown() override {
    // Every load the cards started has reached the fetcher and come back.
    EXPECT_TRUE(im_run_loop_run_until([&] { return asked_->sorted().size() >= started_; }, 10));
    // The condition is never true, so this runs the loop for the full tenth of a second and gives
    // late results time to be delivered.
    im_run_loop_run_until([] { return false; }, 0.1);
    deck_ = nullptr;
    im_run_loop_drain();
    ImageDownloadCache::setShared(saved_);
    DeckTest::TearDown();
  }
  // The keys are raw JSON placed right after the items array, so they must begin with a comma, as
  // in , "mode": "wheel". The third item has no "src" on purpose. A second call in the same test
  // replaces the deck held by the fixture.
  std::shared_ptr<IMCardCarousel> card(const std::string& keys) {
    NSAny layout = NSJSONSerialization::JSONObjectWithString(
        R"({"root": {"subviews": [{"type": "carousel", "horizontal-stretch": true, "height": 120, "items": [
        {"src": "https://img.inkmoor.app/a"}, {"src": "https://img.inkmoor.app/b"}, {}])" + keys + "}]}}");
    deck_ = IMDeck::initWithJson(layout, NSAny(), host_);
    // This rebuilds the cards, so the card is looked up only afterwards.
    deck_->updateLayout();
    window_->layoutIfNeeded();
    auto card = std::dynamic_pointer_cast<IMCardCarousel>(deck_->rootView()->subviews().at(0));
    // Each visible item counts as one load, including the one without "src". The sum runs over all
    // cards made in a test, and TearDown waits for that many requests: three cards showing three
    // items each make nine.
    started_ += card->carousel()->indexesForVisibleItems().size();
    return card;
  }
  size_t started_ = 0;
  inkmoor_test::TempDir dir_;
  std::shared_ptr<ImageDownloadCache> saved_;
  std::shared_ptr<IMDeck> deck_;
  std::shared_ptr<inkmoor_test::AskedUrls> asked_ = std::make_shared<inkmoor_test::AskedUrls>();
};

// A node without "mode" gets cover flow, while a name that is unknown or not text leaves the type
// a new view starts with. That type is read from a new view and not written down here.
TEST_F(CarouselCardTest, ModeNamesTheArrangementAndUnknownNamesKeepTheDefault) {
  struct Case {
    const char* keys;
    CarouselType type;
  } cases[] = {
      {"", CarouselType::CoverFlow},
      {R"(, "mode": "wheel")", CarouselType::Wheel},
      {R"(, "mode": "inverted-time-machine")", CarouselType::InvertedTimeMachine},
      {R"(, "mode": "spiral")", CarouselView().type()},
      {R"(, "mode": 3)", CarouselView().type()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(card(c.keys)->carousel()->type(), c.type);
  }
}

// Zero is a real value for "tilt", but for "spacing" and "visible-items" it means the view's
// default. The defaults are asked of the view, so the test does not depend on their numbers.
TEST_F(CarouselCardTest, NeutralOptionValuesKeepTheViewsDefaults) {
  auto plain = card("")->carousel();
  const CGFloat tilt = plain->defaultValue(CarouselOption::Tilt), spacing = plain->defaultValue(CarouselOption::Spacing);
  const long visible = std::lround(plain->defaultValue(CarouselOption::VisibleItems));
  EXPECT_EQ(plain->tilt(), tilt);
  EXPECT_EQ(plain->spacing(), spacing);
  EXPECT_EQ(plain->numberOfVisibleItems(), visible);
  EXPECT_FALSE(plain->isWrapEnabled());
  auto zero = card(R"(, "tilt": 0, "spacing": 0, "visible-items": 0)")->carousel();
  EXPECT_EQ(zero->tilt(), 0);
  EXPECT_EQ(zero->spacing(), spacing);
  EXPECT_EQ(zero->numberOfVisibleItems(), visible);
  auto set = card(R"(, "tilt": 0.4, "spacing": 1.5, "visible-items": 2, "wrap": true)")->carousel();
  EXPECT_FLOAT_EQ(set->tilt(), 0.4f);
  EXPECT_FLOAT_EQ(set->spacing(), 1.5f);
  EXPECT_EQ(set->numberOfVisibleItems(), 2);
  EXPECT_TRUE(set->isWrapEnabled());
}

// The resizer has to be in place before card(), which starts the loads, and stay until all three
// requests are in, because it shapes the addresses. Items are 120 points square, the height of the
// card, whatever its width.
TEST_F(CarouselCardTest, ItemsAreSquaresOfTheCardsHeightCroppedByTheImageHost) {
  IMNetwork::installCardExpressionResizer();
  auto c = card(R"(, "item-style": {"background-color": "#ff0000"})");
  ASSERT_TRUE(im_run_loop_run_until([&] { return asked_->sorted().size() == 3; }, 10));
  IMCardExpression::setImageUrlResizer(nullptr);
  auto view = c->carousel()->itemViewAtIndex(0);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->bounds().size.width, 120);
  EXPECT_EQ(view->bounds().size.height, 120);
  ASSERT_TRUE(view->backgroundColor());
  EXPECT_EQ(IMDeck::colorToCSS(*view->backgroundColor()), "#ff0000");
  auto asked = asked_->sorted();
  // The host is asked for pixels, not points: at a scale of 2, 120 points become "=s240-c".
  // Requests can arrive in any order, which is why the sorted list is compared.
  std::string px = std::to_string(static_cast<int>(120 * UIScreen::mainScreen()->scale()));
  EXPECT_EQ(asked[0], "");
  EXPECT_EQ(asked[1], "https://img.inkmoor.app/a=s" + px + "-c");
  EXPECT_EQ(asked[2], "https://img.inkmoor.app/b=s" + px + "-c");
}

}  // namespace

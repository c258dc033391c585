// The TV strip and its small views: which icons the strip places and
// recycles as it scrolls, centring and selecting by offset, taps and
// touches over the superview's width, the image sizes icons and avatars
// ask for, late pictures of an address a view left (also in a reused row
// without a picture), the notch of the background and the comment cell's
// layout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "community/FadingImageLoad.h"
#include "community/IMTVAvatar.h"
#include "community/IMTVCommentCell.h"
#include "community/IMTVDataSource.h"
#include "community/IMTVIcon.h"
#include "community/IMTVIconsView.h"
#include "community/IMTVScroller.h"
#include "panels/IMStyle.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/community/community_fixture.h"
#include "tests/support/asked_urls.h"
#include "tests/support/solid_png.h"

namespace {

using namespace inkmoor_test;

// A feed page of `count` sketches whose images are "img/<id>".
std::string stripPage(int count) {
  std::string items;
  for (int i = 1; i <= count; ++i)
    items += std::string(i > 1 ? "," : "") + R"({"id": )" + std::to_string(i) + R"(, "imageUrl": "img/)" +
             std::to_string(i) + "\"}";
  return R"({"sketches": [)" + items + "]}";
}

class TVStripTest : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    fake_.reply("/me", 200, R"({"id": 77, "nickname": "Ann"})");
    saved_ = ImageDownloadCache::shared();
    auto cache = std::make_shared<ImageDownloadCache>((home_.path() / "images").string());
    ImageDownloadCache::setShared(cache);
    // Fetches run off the main thread, maybe after the test: the list
    // outlives it. Addresses holding "slow" answer late; "red" ones bring
    // a picture; the others fail.
    cache->setFetcher([asked = asked_, red = std::make_shared<NSAny>(NSAny::data(solidPng(4, 4, 0xff0000)))](
                          const std::string& url) {
      {
        std::lock_guard lock(asked->mutex);
        asked->urls.push_back(url);
      }
      if (url.find("slow") != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (url.find("red") != std::string::npos) return HttpFetchResult{200, *red, ""};
      return HttpFetchResult{0, NSAny(), "offline"};
    });
  }
  void TearDown() override {
    ImageDownloadCache::setShared(saved_);
    CommunityTest::TearDown();
  }
  // A strip `width` wide in a 1024-point superview over a feed of `count`.
  std::shared_ptr<IMTVIconsView> strip(CGFloat width, int count) {
    fake_.reply("/featuredSketches/1", 200, stripPage(count));
    fake_.reply("/featuredSketches/2", 200, R"({"sketches": []})");
    source_->setFeed(0);
    EXPECT_TRUE(waitUntil([&] { return source_->sketches().size() == size_t(count); }));
    superview_ = UIView::make(CGRectMake(0, 0, 1024, 100));
    auto s = IMTVIconsView::initWithCoder(CGRectMake(0, 0, width, 84));
    superview_->addSubview(s);
    s->setDataSource(source_);
    s->reloadData();
    s->layoutIfNeeded();
    return s;
  }
  static std::set<long> placedTags(const IMTVIconsView& s) {
    std::set<long> tags;
    for (const auto& v : s.subviews())
      if (std::dynamic_pointer_cast<IMTVIcon>(v)) tags.insert(v->tag());
    return tags;
  }
  static std::set<long> range(long first, long last) {
    std::set<long> r;
    for (long i = first; i < last; ++i) r.insert(i);
    return r;
  }
  bool asked(const std::string& url) {
    auto all = asked_->sorted();
    return std::find(all.begin(), all.end(), url) != all.end();
  }

  std::shared_ptr<AskedUrls> asked_ = std::make_shared<AskedUrls>();
  std::shared_ptr<ImageDownloadCache> saved_;
  std::shared_ptr<IMTVDataSource> source_ = IMTVDataSource::make();
  std::shared_ptr<UIView> superview_;
};

TEST_F(TVStripTest, PlacesTheBandAndRecyclesWhatLeavesIt) {
  auto s = strip(1024, 10);
  EXPECT_EQ(placedTags(*s), range(0, 10));  // last = min(10, (0 + 1024 + 136) / 68)
  EXPECT_EQ(s->contentSize().width, 680);
  for (const auto& v : s->subviews()) EXPECT_EQ(v->frame().origin.x, 68 * v->tag());
  s->setContentOffset(CGPointMake(2000, 0));
  s->layoutIfNeeded();
  EXPECT_TRUE(placedTags(*s).empty());
  EXPECT_EQ(s->reusableViews().size(), 10u);

  // Sixty sketches: from 1800 (band 1220–2380) to 2000 (band 1420–2580),
  // icons 18 and 19 lie wholly left of 1420 and come back as 36 and 37;
  // icon 20 (1360–1428) touches the band and stays.
  s = strip(1024, 60);
  s->setContentOffset(CGPointMake(1800, 0));
  s->layoutIfNeeded();
  EXPECT_EQ(placedTags(*s), range(18, 36));
  std::set<IMTVIcon*> made;
  for (const auto& v : s->subviews()) made.insert(static_cast<IMTVIcon*>(v.get()));
  s->setContentOffset(CGPointMake(2000, 0));
  s->layoutIfNeeded();
  EXPECT_EQ(placedTags(*s), range(20, 38));
  EXPECT_EQ(s->firstVisibleIndex(), 21);
  EXPECT_EQ(s->lastVisibleIndex(), 38);
  EXPECT_TRUE(s->reusableViews().empty());
  for (const auto& v : s->subviews()) EXPECT_TRUE(made.count(static_cast<IMTVIcon*>(v.get()))) << v->tag();

  s->reloadData();
  EXPECT_TRUE(placedTags(*s).empty());
  EXPECT_EQ(s->firstVisibleIndex(), IMTVIconsView::kNoneFirst);
  EXPECT_EQ(s->reusableViews().size(), 18u);
}

TEST_F(TVStripTest, CentringFlingsTapsAndTouches) {
  auto s = strip(68, 10);
  std::vector<int32_t> selected;
  s->setSelectBlock([&](int32_t i) { selected.push_back(i); });
  s->scrollTo(5);
  EXPECT_EQ(s->contentOffset().x, 340);  // 5 × 68 + 34 − 34
  s->scrollViewDidEndDecelerating(*s);   // (340 + 34) / 68
  s->layoutIfNeeded();
  std::shared_ptr<IMTVIcon> third;
  for (const auto& v : s->subviews())
    if (v->tag() == 3) third = std::dynamic_pointer_cast<IMTVIcon>(v);
  ASSERT_TRUE(third);
  ASSERT_EQ(third->gestureRecognizers().size(), 1u);
  third->gestureRecognizers()[0]->setState(UIGestureRecognizerStateEnded);
  EXPECT_EQ(selected, (std::vector<int32_t>{5, 3}));

  struct Touch {
    CGFloat x, y;
    bool inside;
  } touches[] = {{-500, 10, true}, {5000, 83.5, true}, {10, -0.5, false}, {10, 84, false}};
  for (const Touch& t : touches) EXPECT_EQ(s->pointInside(CGPointMake(t.x, t.y), nullptr), t.inside) << t.x << "," << t.y;
}

TEST_F(TVStripTest, IconsAndAvatarsAskForTheirSizes) {
  // The default device has a 2× screen.
  auto s = strip(1024, 3);
  // The icons' pictures are asked for side by side, in any order.
  ASSERT_TRUE(waitUntil([&] { return asked("img/1=s120-c") && asked("img/3=s120-c"); }));

  struct Case {
    const char* url;
    double scale;
    const char* load;
  } cases[] = {{"a=s50-c", 2, "a=s100-c"}, {"a=s50-c", 3, "a=s150-c"}, {"a=s50", 2, "a=s50"},
               {"a=s50-c/x", 2, "a=s50-c/x"}, {"=s50-c", 1, "=s50-c"}};
  for (const Case& c : cases) EXPECT_EQ(tv_avatar_load_url(c.url, c.scale), c.load) << c.url;

  auto avatar = IMTVAvatar::initWithFrame(CGRectMake(0, 0, 50, 50));
  EXPECT_EQ(avatar->imageUrl(), IMTVDataSource::defaultAvatarUrl());
  avatar->setImageUrl("face=s50-c");
  avatar->setImageUrl("face=s50-c");  // the same again: nothing
  avatar->setImageUrl("");
  EXPECT_EQ(avatar->imageUrl(), IMTVDataSource::defaultAvatarUrl());
  ASSERT_TRUE(waitUntil([&] { return asked_->sorted().size() >= 3 + 3; }));
  auto all = asked_->sorted();
  EXPECT_EQ(std::count(all.begin(), all.end(), "face=s100-c"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), IMTVDataSource::defaultAvatarUrl()), 2);
}

TEST_F(TVStripTest, APictureArrivingAfterTheViewMovedOnIsNotShown) {
  auto icon = IMTVIcon::initWithFrame(CGRectMake(0, 0, 68, 68));
  auto avatar = IMTVAvatar::initWithFrame(CGRectMake(0, 0, 50, 50));
  icon->setImageUrl("slow-red");
  avatar->setImageUrl("slow-red-face");
  icon->setImageUrl("gone");  // a recycled icon now shows another sketch
  avatar->setImageUrl("other-face");
  // A later load of the same address ends after the views' own.
  std::atomic<int> done{0};
  for (const char* url : {"slow-red=s120-c", "slow-red-face"})
    ImageDownloadCache::shared()->loadImage(url, [&](auto, auto, auto&) { ++done; });
  ASSERT_TRUE(waitUntil([&] { return done == 2; }));
  EXPECT_EQ(icon->image(), nullptr);
  EXPECT_EQ(icon->alpha(), 0);
  EXPECT_EQ(avatar->image(), nullptr);

  // The address still shown gets its picture.
  avatar->setImageUrl("red-face");
  ASSERT_TRUE(waitUntil([&] { return avatar->image() != nullptr; }));
}

TEST_F(TVStripTest, ARowReusedWithoutAPictureShowsNone) {
  // An events row showed a picture still loading, then is reused for an
  // event without one.
  auto view = UIImageView::make(CGRectMake(0, 0, 44, 44));
  loadImageFadingIn(view, "slow-red-thumb");
  loadImageFadingIn(view, "");
  std::atomic<bool> done{false};
  ImageDownloadCache::shared()->loadImage("slow-red-thumb", [&](auto, auto, auto&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done.load(); }));
  EXPECT_EQ(view->image(), nullptr);
  EXPECT_EQ(view->alpha(), 0);
}

TEST_F(TVStripTest, TheBackgroundRisesIntoANotchUnderTheCentre) {
  // A 200 x 100 background: the screen's colour fills the bottom row and
  // the notch 32 wide under x = 100 up to y = 88; above lies the view's
  // own white, shaded by the shadows.
  auto scroller = IMTVScroller::make(CGRectMake(0, 0, 200, 100));
  scroller->setBackgroundColor(UIColor::whiteColor());
  const std::vector<uint32_t> pixels = cg_image_native_pixels(UIViewRenderImage(scroller));
  ASSERT_EQ(pixels.size(), 200u * 100u);
  CGFloat r, g, b, a;
  ASSERT_TRUE(IMStyle::color("$body-bg")->getRed(&r, &g, &b, &a));
  auto isBody = [&](int x, int y) {
    const uint32_t p = pixels[size_t(y) * 200 + size_t(x)];
    return std::abs(int((p >> 16) & 255) - int(r * 255)) < 8 && std::abs(int((p >> 8) & 255) - int(g * 255)) < 8 &&
           std::abs(int(p & 255) - int(b * 255)) < 8;
  };
  struct Probe {
    int x, y;
    bool body;
  } probes[] = {{100, 95, true}, {100, 91, true}, {90, 96, true}, {10, 95, false}, {100, 85, false}, {80, 96, false}};
  for (const Probe& p : probes) EXPECT_EQ(isBody(p.x, p.y), p.body) << p.x << "," << p.y;
  // The top edge lies in the shadow of the shape above the view.
  const uint32_t top = pixels[100], middle = pixels[50 * 200 + 100];
  EXPECT_LT(top & 255, middle & 255);
}

TEST_F(TVStripTest, CommentCellLaysOutAvatarNameAndWrappedText) {
  auto cell = IMTVCommentCell::initWithStyle(UITableViewCellStyleDefault, "Comment");
  cell->setFrame(CGRectMake(0, 0, 320, 120));
  cell->textLabel()->setText("A comment long enough to need more than one line in a cell this narrow, surely.");
  cell->userLabel()->setText("Ann");
  cell->layoutSubviews();
  EXPECT_TRUE(CGRectEqualToRect(cell->avatar()->frame(), CGRectMake(4, 4, 40, 40)));
  EXPECT_TRUE(CGRectEqualToRect(cell->userLabel()->frame(), CGRectMake(48, 6, 282, 18)));
  const CGRect text = cell->textLabel()->frame();
  EXPECT_EQ(text.origin.x, 48);
  EXPECT_EQ(text.origin.y, 24);
  EXPECT_LE(text.size.width, 264);
  EXPECT_GT(text.size.height, 1.5 * cell->textLabel()->font()->lineHeight());
  EXPECT_EQ(cell->userLabel()->font()->pointSize(), 15);
  EXPECT_TRUE(cell->userLabel()->font()->isBold());
  EXPECT_EQ(cell->textLabel()->font()->pointSize(), 16);
  EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
}

}  // namespace

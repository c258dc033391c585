// The floating swatch strip, by scripted touches on a phone and a tablet:
// its swatches, turning at the edges with the finger kept on its swatch,
// the orientation kept and restored, editing a swatch in the colour panel
// popover, and sampling a colour for it from the canvas.
#include <cmath>

#include "canvas/SketchView.h"
#include "colorlayers/ColorPanelViewController.h"
#include "colorlayers/ColorPanelWheel.h"
#include "colorlayers/ColorSwatchItem.h"
#include "colorlayers/IMColorSwatchPanel.h"
#include "colorlayers/ColorPanelImageButton.h"
#include "panels/IMPanelHost.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/colorlayers/color_panel_fixture.h"

namespace {

using namespace color_panel_test;

class SwatchStripTest : public ColorPanelFixture {
 protected:
  void SetUp() override {
    ColorPanelFixture::SetUp();
    IMPanelHost::desktopInsets() = [] { return UIEdgeInsets{44, 0, 34, 0}; };
    NSNotificationCenter::defaultCenter()->addObserver(observer_, IMColorChangeNotification, NSAny(),
                                                       [this](const NSNotification& note) {
                                                         if (auto c = note.object().objectAs<UIColor>())
                                                           posted_.push_back(rgb(c));
                                                       });
    NSNotificationCenter::defaultCenter()->addObserver(observer_, IMColorSampleNotification, NSAny(),
                                                       [this](const NSNotification&) { ++sampleRequests_; });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
    strip_.reset();
    IMPanelHost::desktopInsets() = nullptr;
    ColorPanelFixture::TearDown();
  }

  void makeStrip(bool named = true) {
    strip_ = IMColorSwatchPanel::make();
    if (named) strip_->setName("colors");
    window_->addSubview(strip_);
    window_->layoutIfNeeded();
  }
  // Finger 1, one event every 10 ms (the run loop turns after each).
  void down(CGPoint p) { event(p, 0); }
  void move(CGPoint p) { event(p, 1); }
  void up(CGPoint p) { event(p, 2); }
  void event(CGPoint p, int kind) {
    t_ = std::max(t_, clock_->now()) + 0.01;
    if (kind == 0) in_->down(1, p, t_);
    if (kind == 1) in_->move(1, p, t_);
    if (kind == 2) in_->up(1, p, t_);
    im_run_loop_drain();
    window_->layoutIfNeeded();
  }
  void longPress(CGPoint p) {
    down(p);
    im_run_loop_run_for(0.6);
    up(p);
  }
  // Where the point lies along the strip, 0 at its start and 1 at its end.
  double along(CGPoint window) const {
    const CGPoint p = strip_->convertPointFromView(window, nullptr);
    const CGSize s = strip_->bounds().size;
    return strip_->isHorizontal() ? p.x / s.width : p.y / s.height;
  }
  CGPoint centreOf(int index) const {
    auto item = strip_->item(index);
    return item->convertPointToView(CGPointMake(24, 24), nullptr);
  }
  uint32_t stored(int index) const {
    return uint32_t(NSUserDefaults::standardUserDefaults()->integerForKey(ColorSwatchItem::defaultsKey(index)));
  }

  std::shared_ptr<int> observer_ = std::make_shared<int>(0);
  std::shared_ptr<IMColorSwatchPanel> strip_;
  std::vector<uint32_t> posted_;
  int sampleRequests_ = 0;
  double t_ = 0;
};

TEST_F(SwatchStripTest, PhoneAndTabletStripsShowTheDefaultSwatchesDockedAtTheRight) {
  const struct {
    bool pad;
    int swatches;
    CGSize screen;
  } cases[] = {{false, 6, {414, 896}}, {true, 12, {768, 1024}}};
  const uint32_t defaults[] = {0x000000, 0x424242, 0x808080, 0xafafaf, 0xffffff, 0x8fc2cc,
                               0xe2da82, 0xa81831, 0x33211f, 0xc5662c, 0xc7b188, 0xe9dbc0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pad ? "tablet" : "phone");
    strip_.reset();
    ColorPanelFixture::TearDown();
    setUpProfile(c.pad ? im_device_pad_mini() : im_device_phone());
    makeStrip();
    const CGFloat length = 40 * c.swatches + 8;
    ASSERT_EQ(strip_->subviews().size(), size_t(c.swatches));
    // Position 5: the right edge, centred between the insets 44 and 34.
    const CGRect expected = CGRectMake(c.screen.width - 48, 44 + (c.screen.height - 44 - 34 - length) / 2, 48, length);
    EXPECT_TRUE(CGRectEqualToRect(strip_->frame(), expected));
    EXPECT_EQ(strip_->dockPosition(), 5);
    EXPECT_FALSE(strip_->adjustsPositionForKeyboard());
    for (int i = 0; i < c.swatches; ++i) {
      EXPECT_EQ(rgb(strip_->item(i)->color()), defaults[i]) << i;
      EXPECT_TRUE(CGRectEqualToRect(strip_->item(i)->frame(), CGRectMake(0, 40 * i, 48, 48))) << i;
    }
    // A tap makes a swatch's colour current.
    posted_.clear();
    tap(centreOf(5));
    im_run_loop_drain();
    EXPECT_EQ(posted_, std::vector<uint32_t>{0x8fc2cc});
  }
  // A stored colour wins over the table.
  NSUserDefaults::standardUserDefaults()->setInteger(0x123456, "color02");
  strip_->removeFromSuperview();
  makeStrip(false);
  EXPECT_EQ(rgb(strip_->item(2)->color()), 0x123456u);
}

// The finger keeps its place along the strip: a plain step carries the
// strip with it; a turning step puts the finger's new point as far along
// the turned strip as it lay along the strip before. The route stays clear
// of the 22-point snapping, which moves the strip alone.
TEST_F(SwatchStripTest, DraggedToTheTopItTurnsUnderTheFingerAndBackAtTheRightEdge) {
  makeStrip();
  CGPoint p = centreOf(2);  // (744, 377): the strip spans y 273 to 761
  const auto step = [&](CGPoint to, bool horizontal) {
    const bool turns = horizontal != strip_->isHorizontal();
    const double before = along(turns ? to : p);
    move(p = to);
    EXPECT_EQ(strip_->isHorizontal(), horizontal) << p.x << " " << p.y;
    EXPECT_NEAR(along(p), before, 1e-9) << p.x << " " << p.y;
  };
  down(p);
  // Up the right side; at y 107 (< 44 + 64) it turns horizontal.
  for (CGFloat y = 347; y > 190; y -= 30) step(CGPointMake(744, y), false);
  step(CGPointMake(744, 107), true);
  EXPECT_TRUE(CGRectEqualToRect(strip_->bounds(), CGRectMake(0, 0, 488, 48)));
  // On along the top, also inside the right edge's zone: it stays.
  step(CGPointMake(744, 95), true);
  for (int i = 0; i < 5; ++i) step(CGPointMake(p.x - 60, 95), true);
  // Down the middle, then to the right edge (x > 768 - 64): vertical again.
  step(CGPointMake(p.x, 500), true);
  step(CGPointMake(730, 500), false);
  // Back up to the top and let go there: horizontal is what is kept.
  for (const CGFloat y : {440, 380, 290}) step(CGPointMake(730, y), false);
  step(CGPointMake(730, 100), true);
  up(p);
  strip_->removeFromSuperview();
  strip_.reset();
  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_TRUE(defaults->boolForKey("dock-orient-colors"));
  EXPECT_TRUE(defaults->arrayForKey("dock-pos-colors").isArray());
}

TEST_F(SwatchStripTest, SavedHorizontalComesBackHorizontalBeforeItsPosition) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setBool(true, "dock-orient-colors");
  // 20 points from the right edge and 100 from the top, free.
  defaults->setObject(NSAny::array({NSAny(-20.0), NSAny(100.0)}), "dock-pos-colors");
  defaults->setInteger(0, "dock-at-colors");
  makeStrip();
  ASSERT_TRUE(strip_->isHorizontal());
  // Placed with the horizontal width: 768 - 20 - 488.
  EXPECT_TRUE(CGRectEqualToRect(strip_->frame(), CGRectMake(768 - 20 - 488, 100, 488, 48)));
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(CGRectEqualToRect(strip_->item(i)->frame(), CGRectMake(40 * i, 0, 48, 48)));
  // Saved vertical, it stays vertical.
  strip_->removeFromSuperview();
  strip_.reset();
  defaults->setBool(false, "dock-orient-colors");
  makeStrip();
  EXPECT_FALSE(strip_->isHorizontal());
}

TEST_F(SwatchStripTest, ALongPressEditsTheSwatchInAPopoverAndStoresEveryChange) {
  makeStrip();
  auto item = strip_->item(3);
  longPress(centreOf(3));
  auto popover = item->popover();
  ASSERT_TRUE(popover && popover->isPopoverVisible());
  EXPECT_EQ(popover->popoverContentSize().width, 320);
  EXPECT_EQ(popover->popoverContentSize().height, 464);
  auto nav = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
  ASSERT_TRUE(nav);
  auto panel = std::dynamic_pointer_cast<ColorPanelViewController>(nav->topViewController());
  ASSERT_TRUE(panel);
  EXPECT_EQ(rgb(panel->color()), 0xafafafu);
  EXPECT_EQ(panel->title(), "Color Wheel");
  window_->layoutIfNeeded();
  // Across the wheel's square: each step posts the colour and stores it.
  auto wheel = panel->colorWheel();
  const CGRect sq = wheel->squareRect();
  posted_.clear();
  down(at(wheel, CGPointMake(CGRectGetMidX(sq), CGRectGetMidY(sq))));
  for (int i = 1; i <= 3; ++i) {
    move(at(wheel, CGPointMake(CGRectGetMidX(sq) + 12 * i, CGRectGetMidY(sq) - 12 * i)));
    ASSERT_FALSE(posted_.empty());
    EXPECT_EQ(stored(3), posted_.back()) << i;
    EXPECT_EQ(rgb(item->color()), posted_.back()) << i;
  }
  up(at(wheel, CGPointMake(CGRectGetMidX(sq) + 36, CGRectGetMidY(sq) - 36)));
  EXPECT_GE(posted_.size(), 3u);
  // A second long press replaces the popover.
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->setState(UIGestureRecognizerStateBegan);
  item->handlePressGesture(*press);
  ASSERT_TRUE(item->popover());
  EXPECT_NE(item->popover(), popover);
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_TRUE(item->popover()->isPopoverVisible());
}

TEST_F(SwatchStripTest, SamplingFollowsEveryPickAndStoresTheLastAtTheEnd) {
  makeStrip();
  auto item = strip_->item(3);
  longPress(centreOf(3));
  ASSERT_TRUE(item->popover());
  auto nav = std::dynamic_pointer_cast<UINavigationController>(item->popover()->contentViewController());
  auto panel = std::dynamic_pointer_cast<ColorPanelViewController>(nav->topViewController());
  window_->layoutIfNeeded();
  auto dropper = panel->eyeDropButton();

  tap(at(dropper, CGPointMake(dropper->bounds().size.width / 2, dropper->bounds().size.height / 2)));
  im_run_loop_run_for(0.5);
  EXPECT_EQ(sampleRequests_, 1);
  EXPECT_FALSE(item->popover());
  ASSERT_TRUE(item->sampling());
  auto center = NSNotificationCenter::defaultCenter();
  const auto pick = [&](uint32_t rgbValue, CGFloat alpha) {
    center->postNotificationName(IMColorChangeNotification,
                                 NSAny::object(color_from_rgb_hex(rgbValue)->colorWithAlphaComponent(alpha)));
  };
  pick(0x336699, 1);
  EXPECT_EQ(rgb(item->color()), 0x336699u);
  pick(0xcc2211, 0.5);  // made opaque
  EXPECT_EQ(rgb(item->color()), 0xcc2211u);
  EXPECT_EQ(alphaOf(item->color()), 1);

  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("color03").isNil());  // nothing stored yet
  center->postNotificationName(IMColorSampleEndNotification);
  EXPECT_EQ(stored(3), 0xcc2211u);
  EXPECT_FALSE(item->sampling());
  pick(0x00ff00, 1);  // no longer observing
  EXPECT_EQ(rgb(item->color()), 0xcc2211u);
}

}  // namespace

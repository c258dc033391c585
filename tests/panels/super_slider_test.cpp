// The super slider on its own: steps, taps beside the thumb, the switch
// to fine adjustment, the value bubble's texts and timing, when its images
// are drawn, and the exponent mapping with its guarded edges.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/HoverView.h"
#include "panels/IMSuperSlider.h"
#include "platform/uikit/UILabel.h"
#include "tests/panels/deck_fixture.h"

namespace {

using namespace deck_test;

class SuperSliderTest : public DeckTest {
 protected:
  // A 1024-point-high screen, as the fine adjustment's gains are quoted for.
  void SetUp() override { setUpProfile(im_device_pad_mini()); }

  std::shared_ptr<IMSuperSlider> make(float min, float max, float value) {
    auto s = IMSuperSlider::make(CGRectMake(100, 200, 300, 30));
    s->setMinimumValue(min);
    s->setMaximumValue(max);
    s->setValue(value);
    host_->addSubview(s);
    window_->layoutIfNeeded();
    s->addTarget(nullptr, [this](UIControl&, const auto&) { events_ += "v"; }, UIControlEventValueChanged);
    s->addTarget(nullptr, [this](UIControl&, const auto&) { events_ += "u"; }, UIControlEventTouchUpInside);
    return s;
  }
  static CGRect thumbInWindow(const std::shared_ptr<IMSuperSlider>& s) {
    return s->convertRectToView(s->thumbRectForBounds(s->bounds(), s->trackRectForBounds(s->bounds()), s->value()),
                                nullptr);
  }
  std::string events_;
};

TEST_F(SuperSliderTest, StepsStayInTheRangeAndAlwaysReport) {
  struct Case {
    float min, max, value;
    bool up;
    float after;
  };
  const Case cases[] = {
      {0, 4, 2, true, 2.01f},    {0, 4.5f, 2, true, 3},  {0, 4, 4, true, 4},
      {0, 100, 100, true, 100},  {0, 100, 0.5f, false, 0}, {-1, 1, 0, false, -0.01f},
  };
  for (const Case& c : cases) {
    auto s = make(c.min, c.max, c.value);
    events_.clear();
    c.up ? s->increment() : s->decrement();
    EXPECT_NEAR(s->value(), c.after, 1e-6) << c.min << ".." << c.max << " from " << c.value;
    EXPECT_EQ(events_, "vu");  // also when the value stayed at an end
  }
}

TEST_F(SuperSliderTest, ATapBesideTheThumbStepsAndStartsNoDrag) {
  for (bool left : {true, false}) {
    auto s = make(0, 100, 50);
    CGRect thumb = thumbInWindow(s);
    CGPoint p = {left ? thumb.origin.x - 60 : CGRectGetMaxX(thumb) + 60, CGRectGetMidY(thumb)};
    UITouchInjector in(window_);
    events_.clear();
    in.down(1, p, im_clock_now());
    EXPECT_FALSE(s->isTracking());
    EXPECT_FLOAT_EQ(s->value(), left ? 49 : 51);
    in.move(1, {p.x + 30, p.y}, im_clock_now() + 0.02);  // no drag follows
    in.up(1, {p.x + 30, p.y}, im_clock_now() + 0.04);
    EXPECT_FLOAT_EQ(s->value(), left ? 49 : 51);
    EXPECT_EQ(events_.substr(0, 2), "vu");
    s->removeFromSuperview();
  }
}

TEST_F(SuperSliderTest, FarFromWhereTheDragBeganItMovesFinely) {
  struct Case {
    float distance;  // points above the start
    float gain;      // of the value change, 1 = following the finger
  };
  for (Case c : {Case{39.9f, 1}, Case{40, 0.58f}, Case{100, 0.30f}}) {
    auto s = make(0, 300, 150);  // one point of track is one unit
    CGRect thumb = thumbInWindow(s);
    CGPoint start = {CGRectGetMidX(thumb), CGRectGetMidY(thumb)};
    UITouchInjector in(window_);
    in.down(1, start, im_clock_now());
    ASSERT_TRUE(s->isTracking());
    in.move(1, {start.x, start.y - c.distance}, im_clock_now() + 0.02);
    const float before = s->value();
    in.move(1, {start.x + 20, start.y - c.distance}, im_clock_now() + 0.04);
    const float moved = s->value() - before;
    if (c.gain == 1) {
      // Below 40 points the value is where the finger is.
      CGRect track = s->trackRectForBounds(s->bounds());
      float atFinger = static_cast<float>((start.x + 20 - s->convertRectToView(s->bounds(), nullptr).origin.x -
                                           track.origin.x) / track.size.width * 300);
      EXPECT_NEAR(s->value(), atFinger, 0.01f);
    } else {
      EXPECT_NEAR(moved / 20, c.gain, 0.005f) << c.distance;
    }
    in.up(1, {start.x + 20, start.y - c.distance}, im_clock_now() + 0.06);
    s->removeFromSuperview();
  }
}

TEST_F(SuperSliderTest, TheBubbleShowsTheValue) {
  struct Case {
    float value;
    bool percentage;
    const char* text;
  };
  for (Case c : {Case{0.5f, false, "0.50"}, Case{1, false, "1.0"}, Case{12.34f, false, "12.3"},
                 Case{0.5f, true, "50%"}}) {
    EXPECT_EQ(HoverView::textFor(c.value, c.percentage), c.text);
  }
  auto s = make(0, 1, 0.5f);
  s->setShowHoverView(true);
  s->setShowHoverAsPercentage(true);
  s->increment();
  ASSERT_TRUE(s->hoverView());
  EXPECT_EQ(s->hoverView()->label()->text(), "51%");
  s->setValue(0.25f);  // programmatic changes keep it current
  EXPECT_EQ(s->hoverView()->label()->text(), "25%");
  // It floats above the thumb.
  CGRect thumb = s->thumbRectForBounds(s->bounds(), s->bounds(), s->value());
  s->updateHoverView();
  EXPECT_DOUBLE_EQ(s->hoverView()->center().x, CGRectGetMidX(thumb));
  EXPECT_LT(s->hoverView()->center().y, 0);
}

TEST_F(SuperSliderTest, TheBubbleFadesASecondAfterTheLastStep) {
  auto quiet = make(0, 10, 5);
  quiet->increment();
  EXPECT_FALSE(quiet->hoverView());  // off unless asked for

  auto s = make(0, 10, 5);
  s->setShowHoverView(true);
  s->increment();
  EXPECT_EQ(s->hoverView()->alpha(), 1);
  im_run_loop_run_for(0.9);
  s->increment();
  im_run_loop_run_for(0.9);
  EXPECT_EQ(s->hoverView()->alpha(), 1);  // the second step moved the fade on
  im_run_loop_run_for(0.2);
  EXPECT_EQ(s->hoverView()->alpha(), 0);
  auto bubble = s->hoverView();
  s->increment();
  EXPECT_EQ(s->hoverView(), bubble);  // kept and reused
  EXPECT_EQ(bubble->alpha(), 1);
}

TEST_F(SuperSliderTest, ImagesAreDrawnOnlyWhenTheirSizeChanges) {
  auto s = make(0, 1, 0.5f);
  struct Step {
    CGFloat height;
    bool redrawn;
  };
  s->setFrame(CGRectMake(0, 0, 200, 30));
  s->layoutIfNeeded();
  EXPECT_EQ(s->trackHeight(), 20);
  for (Step step : {Step{30.5, false}, Step{31, true}, Step{31.2, false}, Step{29, true}}) {
    auto thumb = s->thumbImageForState(UIControlStateNormal);
    auto track = s->minimumTrackImage();
    s->setFrame(CGRectMake(0, 0, 200, step.height));
    s->layoutIfNeeded();
    EXPECT_EQ(s->thumbImageForState(UIControlStateNormal) != thumb, step.redrawn) << step.height;
    EXPECT_EQ(s->minimumTrackImage() != track, step.redrawn) << step.height;
    EXPECT_EQ(s->trackHeight(), std::round(2 * static_cast<float>(step.height) / 3));
  }
  CGRect track = s->trackRectForBounds(CGRectMake(0, 0, 200, 30));
  EXPECT_TRUE(CGRectEqualToRect(track, CGRectMake(0, 5, 200, 20)));
  // A height whose images cannot be made keeps the images there are, and
  // the next size that can be drawn is.
  auto thumb = s->thumbImageForState(UIControlStateNormal);
  s->setFrame(CGRectMake(0, 0, 200, 60000));
  s->layoutIfNeeded();
  EXPECT_EQ(s->thumbImageForState(UIControlStateNormal), thumb);
  EXPECT_TRUE(s->minimumTrackImage());
  s->setFrame(CGRectMake(0, 0, 200, 30));
  s->layoutIfNeeded();
  EXPECT_NE(s->thumbImageForState(UIControlStateNormal), thumb);
  EXPECT_EQ(s->trackHeight(), 20);
}

TEST_F(SuperSliderTest, TheExponentMapsShownValuesWithinTheRange) {
  auto s = make(0, 1, 0.5f);
  s->setExponent(2);
  EXPECT_FLOAT_EQ(s->expValue(), 0.25f);
  s->setExpValue(0.25f);
  EXPECT_FLOAT_EQ(s->value(), 0.5f);
  s->setExpValue(-1);  // clamped before the root is taken
  EXPECT_FLOAT_EQ(s->value(), 0);
  s->setExpValue(4);
  EXPECT_FLOAT_EQ(s->value(), 1);
  auto flat = make(3, 3, 3);
  flat->setExponent(2);
  EXPECT_FLOAT_EQ(flat->expValue(), 3);  // the platform value
  flat->setExpValue(7);
  EXPECT_FLOAT_EQ(flat->value(), 3);  // stays at its minimum
  EXPECT_FALSE(std::isnan(flat->expValue()));
}

}  // namespace

// The layered slider and the slider group: zero snapping as one table of
// drags, taps beside the thumb, the exponent map and its guarded edges, the
// range setters, the zero-centred fill, and the group's title and steppers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panels/IMSlider.h"
#include "panels/IMSliderGroup.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISelectionFeedbackGenerator.h"
#include "tests/panels/deck_fixture.h"

namespace {

using namespace deck_test;
using Snap = IMSlider::SnapState;

class SliderTest : public DeckTest {
 protected:
  // A 240 × 36 slider at (20, 100): thumb diameter D = 24, the middle at
  // x = 120 of the slider, and over −1…1 a finger o points right of the
  // middle stands for o / 108.
  std::shared_ptr<IMSlider> make(double min, double max, double value, bool zeroCentered = false) {
    auto s = IMSlider::make(CGRectMake(20, 100, 240, 36));
    s->setMinimumValue(min);
    s->setMaximumValue(max);
    s->setValue(value);
    s->setZeroCentered(zeroCentered);
    host_->addSubview(s);
    window_->layoutIfNeeded();
    s->addTarget(nullptr, [this](UIControl&, const auto&) { events_ += "v"; }, UIControlEventValueChanged);
    s->addTarget(nullptr, [this](UIControl&, const auto&) { events_ += "u"; }, UIControlEventTouchUpInside);
    return s;
  }
  // A window point on the slider's centre line, `o` points right of its middle.
  static CGPoint atMiddle(double o) { return {140 + o, 118}; }
  std::string events_;
};

TEST_F(SliderTest, ZeroSnappingFollowsItsStateTable) {
  // Each row is one drag: where it begins (points from the middle), then
  // moves, each with the state and value expected after it.
  struct Step {
    double at;
    Snap state;
    double value;
  };
  struct Row {
    const char* what;
    double begin;
    Snap begun;
    std::vector<Step> moves;
    int ticks;
  };
  const double f = 1.0 / 108;  // value of one point
  const Row rows[] = {
      {"initial, then within D/8: snaps with a tick", 10, Snap::initial, {{2, Snap::snapped, 0}}, 1},
      {"initial, beyond D/8: follows the finger", 10, Snap::initial, {{5, Snap::initial, 5 * f}}, 0},
      {"begun on the middle: held off within D/2", 3, Snap::startSnapped,
       {{2, Snap::startSnapped, 2 * f}, {-11, Snap::startSnapped, -11 * f}}, 0},
      {"begun on the middle, out past D/2 and back: snaps", 3, Snap::startSnapped,
       {{13, Snap::initial, 13 * f}, {2, Snap::snapped, 0}}, 1},
      {"snapped holds 0 within D/2, lets go past it", 10, Snap::initial,
       {{1, Snap::snapped, 0}, {11, Snap::snapped, 0}, {13, Snap::initial, 13 * f}, {-3, Snap::snapped, 0}}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto s = make(-1, 1, 0, true);
    const uint64_t before = s->impact()->selectionChangeCount();
    UITouchInjector in(window_);
    double t = im_clock_now();
    in.down(1, atMiddle(row.begin), t);
    ASSERT_TRUE(s->isTracking());
    EXPECT_EQ(s->snap(), row.begun);
    for (const Step& m : row.moves) {
      in.move(1, atMiddle(m.at), t += 0.02);
      EXPECT_EQ(s->snap(), m.state) << "at " << m.at;
      EXPECT_NEAR(s->value(), m.value, 1e-9) << "at " << m.at;
    }
    in.up(1, atMiddle(row.moves.back().at), t += 0.02);
    EXPECT_EQ(s->impact()->selectionChangeCount() - before, static_cast<uint64_t>(row.ticks));
    s->removeFromSuperview();
  }
}

TEST_F(SliderTest, ATouchBeyondOneThumbDiameterStepsAndOneAtItDrags) {
  // 0…10 at 5: the thumb centre is at x 120 of the slider, D = 24.
  for (double dx : {-25.0, 25.0}) {
    auto s = make(0, 10, 5);
    events_.clear();
    tapAt({140 + dx, 118});
    EXPECT_DOUBLE_EQ(s->value(), dx < 0 ? 4 : 6);
    EXPECT_EQ(events_, "vuu");  // the step's pair, then the lift's touch-up-inside
    EXPECT_TRUE(CATransform3DIsIdentity(s->thumb()->transform()));
    s->removeFromSuperview();
  }
  auto s = make(0, 10, 5);
  UITouchInjector in(window_);
  in.down(1, {164, 118}, im_clock_now());  // exactly D to the right
  EXPECT_TRUE(s->isTracking());
  EXPECT_DOUBLE_EQ(s->value(), 5);
  EXPECT_FALSE(CATransform3DIsIdentity(s->thumb()->transform()));  // grown while held
  in.move(1, {176, 118}, im_clock_now() + 0.02);
  EXPECT_NEAR(s->value(), 5 + 10 * 36.0 / 216, 1e-9);
  in.up(1, {176, 118}, im_clock_now() + 0.04);
  EXPECT_TRUE(CATransform3DIsIdentity(s->thumb()->transform()));
}

TEST_F(SliderTest, TheExponentMapAndTheRangeSettersAndTheirGuardedEdges) {
  auto s = make(0, 1, 0.5);
  s->setExponent(2);
  EXPECT_DOUBLE_EQ(s->scaledValue(), 0.25);
  s->setScaledValue(0.25);
  EXPECT_DOUBLE_EQ(s->value(), 0.5);
  // Shown values outside the range are clamped before the root is taken.
  s->setScaledValue(-3);
  EXPECT_EQ(s->value(), 0);
  s->setScaledValue(4);
  EXPECT_EQ(s->value(), 1);
  // The ends move a value left outside them; widening leaves it.
  s->setValue(0.5);
  s->setMinimumValue(0.7);
  EXPECT_DOUBLE_EQ(s->value(), 0.7);
  s->setMaximumValue(0.6);  // inverted: the minimum wins
  EXPECT_DOUBLE_EQ(s->value(), 0.7);
  s->setMaximumValue(0.9);
  s->setValue(0.8);
  s->setMaximumValue(0.75);
  EXPECT_DOUBLE_EQ(s->value(), 0.75);
  s->setMinimumValue(0);
  s->setMaximumValue(5);
  EXPECT_DOUBLE_EQ(s->value(), 0.75);
  // A range of zero width: the thumb at the left, the minimum kept, no NaN.
  auto flat = make(3, 3, 3);
  flat->setExponent(2);
  flat->setScaledValue(7);
  flat->layoutIfNeeded();
  EXPECT_EQ(flat->value(), 3);
  EXPECT_EQ(flat->scaledValue(), 3);
  EXPECT_EQ(flat->thumb()->frame().origin.x, 0);
  flat->increment();
  EXPECT_EQ(flat->value(), 3);
  UITouchInjector in(window_);
  in.down(1, {40, 118}, im_clock_now());
  in.move(1, {90, 118}, im_clock_now() + 0.02);
  in.up(1, {90, 118}, im_clock_now() + 0.04);
  EXPECT_EQ(flat->value(), 3);
}

TEST_F(SliderTest, AZeroCentredFillRunsFromTheThumbToTheMiddle) {
  struct Case {
    double value;
    CGRect fill;
  };
  // Track 24 high at y 6; the thumb centre at 12 + 216 × (v + 1) / 2.
  const Case cases[] = {{-0.5, {{66, 6}, {54, 24}}}, {0, {{120, 6}, {0, 24}}}, {0.5, {{120, 6}, {54, 24}}}};
  for (const Case& c : cases) {
    auto s = make(-1, 1, c.value, true);
    CGRect f = s->fill()->frame();
    EXPECT_EQ(f.origin.x, c.fill.origin.x) << c.value;
    EXPECT_EQ(f.size.width, c.fill.size.width) << c.value;
    EXPECT_EQ(f.origin.y, c.fill.origin.y);
    EXPECT_EQ(s->fill()->cornerRadius(), 0);
    s->removeFromSuperview();
  }
  auto plain = make(0, 1, 0.25);  // from the left edge, rounded on the left
  EXPECT_EQ(plain->fill()->frame().size.width, 12 + 54);
  EXPECT_EQ(plain->fill()->maskedCorners(), kCALayerMinXMinYCorner | kCALayerMinXMaxYCorner);
}

TEST_F(SliderTest, TheGroupShowsItsValueAndItsSteppersReachTheUpdateBlock) {
  auto percent = IMSliderGroup::initWithLabel("Opacity", "%0.0f%%");
  percent->setValue(1);
  EXPECT_EQ(percent->right()->titleForState(UIControlStateNormal), "100%");
  auto plain = IMSliderGroup::initWithLabel("Size", "%0.1f px");
  plain->slider()->setMaximumValue(10);
  plain->setValue(2.5);
  EXPECT_EQ(plain->right()->titleForState(UIControlStateNormal), "2.5 px");

  std::vector<float> seen;
  plain->setUpdateBlock([&](float v) { seen.push_back(v); });
  plain->setValue(3);  // from code: no block
  EXPECT_TRUE(seen.empty());
  plain->setFrame(CGRectMake(0, 300, 320, 36));
  host_->addSubview(plain);
  window_->layoutIfNeeded();
  EXPECT_TRUE(CGRectEqualToRect(plain->left()->frame(), CGRectMake(0, 7.5, 63, 21)));
  EXPECT_TRUE(CGRectEqualToRect(plain->right()->frame(), CGRectMake(286, 7.5, 34, 21)));
  EXPECT_TRUE(CGRectEqualToRect(plain->slider()->frame(), CGRectMake(73, 0, 203, 36)));
  tap(plain->right());
  tap(plain->left());
  tap(plain->left());
  EXPECT_EQ(seen, (std::vector<float>{4, 3, 2}));
  EXPECT_EQ(plain->right()->titleForState(UIControlStateNormal), "2.0 px");
}

}  // namespace

// Frames, bounds and transforms; conversion between nested, transformed
// views; hit-testing; autoresizing; constraints.
#include <cmath>

#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "tests/uikit/uikit_fixture.h"

namespace {
void expectPoint(CGPoint p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(ViewGeometry, FrameFollowsCentreBoundsAndTransform) {
  auto v = UIView::make(CGRectMake(10, 20, 100, 50));
  expectPoint(v->center(), 60, 45);
  v->setTransform(CGAffineTransformMakeScale(2, 2));
  CGRect f = v->frame();
  EXPECT_DOUBLE_EQ(f.origin.x, -40);
  EXPECT_DOUBLE_EQ(f.origin.y, -5);
  EXPECT_DOUBLE_EQ(f.size.width, 200);
  EXPECT_DOUBLE_EQ(v->bounds().size.width, 100);  // bounds untouched by the transform
  v->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  EXPECT_NEAR(v->frame().size.width, 50, 1e-9);
  EXPECT_NEAR(v->frame().size.height, 100, 1e-9);
}

TEST(ViewGeometry, ConvertsPointsBetweenNestedTransformedViews) {
  // root ── a (origin 100,50; scaled 2×) ── b (origin 10,10 in a; rotated 90°; bounds origin 5,0)
  auto root = UIView::make(CGRectMake(0, 0, 500, 500));
  auto a = UIView::make(CGRectMake(100, 50, 100, 100));
  a->setTransform(CGAffineTransformMakeScale(2, 2));  // about a's centre (150, 100)
  auto b = UIView::make(CGRectMake(10, 10, 40, 20));  // centre (30, 20) in a
  b->setBounds(CGRectMake(5, 0, 40, 20));
  b->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  root->addSubview(a);
  a->addSubview(b);
  // b's point (5, 0) is its bounds' top-left: offset (-20, -10) from b's
  // centre; rotated 90°: (10, -20); in a: (40, 0); a's centre is (50, 50)
  // in its bounds, so the offset (-10, -50) doubles to (-20, -100) from
  // a's centre (150, 100) in root: (130, 0).
  expectPoint(b->convertPointToView({5, 0}, root), 130, 0);
  expectPoint(root->convertPointToView({130, 0}, b), 5, 0);
  expectPoint(b->convertPointFromView({130, 0}, root), 5, 0);
  expectPoint(b->convertPointToView({5, 0}, a), 40, 0);
  // Sibling conversion goes through the common space.
  auto c = UIView::make(CGRectMake(300, 300, 10, 10));
  root->addSubview(c);
  expectPoint(b->convertPointToView({5, 0}, c), -170, -300);
  CGRect r = b->convertRectToView(b->bounds(), root);  // 40×20 rotated, doubled: 40 wide, 80 high
  EXPECT_NEAR(r.size.width, 40, 1e-9);
  EXPECT_NEAR(r.size.height, 80, 1e-9);
}

TEST(ViewGeometry, HitTestFindsTheFrontmostVisibleInteractiveView) {
  auto root = UIView::make(CGRectMake(0, 0, 100, 100));
  auto back = UIView::make(CGRectMake(0, 0, 50, 50));
  auto front = UIView::make(CGRectMake(25, 25, 50, 50));
  auto child = UIView::make(CGRectMake(40, 40, 30, 30));  // sticks out of `back`
  root->addSubview(back);
  root->addSubview(front);
  back->addSubview(child);
  EXPECT_EQ(root->hitTest({30, 30}, nullptr), front);
  EXPECT_EQ(root->hitTest({10, 10}, nullptr), back);
  EXPECT_EQ(root->hitTest({85, 85}, nullptr), root);  // child outside its parent's bounds is not hit
  front->setHidden(true);
  EXPECT_EQ(root->hitTest({30, 30}, nullptr), back);
  back->setUserInteractionEnabled(false);
  EXPECT_EQ(root->hitTest({30, 30}, nullptr), root);
  back->setUserInteractionEnabled(true);
  back->setAlpha(0);
  EXPECT_EQ(root->hitTest({30, 30}, nullptr), root);
  EXPECT_EQ(root->hitTest({100, 50}, nullptr), nullptr);  // far edge is outside
}

TEST(ViewGeometry, SubviewOrderOperations) {
  auto root = UIView::make();
  auto a = UIView::make(), b = UIView::make(), c = UIView::make();
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubview(c, 0);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{c, a, b}));
  root->bringSubviewToFront(c);
  root->sendSubviewToBack(b);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{b, a, c}));
  root->insertSubviewAbove(b, a);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{a, b, c}));
  auto other = UIView::make();
  other->addSubview(b);  // moving a view takes it out of its old parent
  EXPECT_EQ(root->subviews().size(), 2u);
  EXPECT_EQ(b->superview(), other);
  c->setTag(7);
  EXPECT_EQ(root->viewWithTag(7), c);
  a->removeFromSuperview();
  EXPECT_EQ(a->superview(), nullptr);
}

TEST(ViewGeometry, AutoresizingSharesTheSizeChangeAmongFlexibleParts) {
  auto root = UIView::make(CGRectMake(0, 0, 100, 100));
  auto fill = UIView::make(CGRectMake(10, 10, 80, 80));
  fill->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  auto pinnedRight = UIView::make(CGRectMake(70, 0, 20, 20));
  pinnedRight->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  auto centred = UIView::make(CGRectMake(40, 40, 20, 20));
  centred->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  for (auto& v : {fill, pinnedRight, centred}) root->addSubview(v);
  root->setFrame(CGRectMake(0, 0, 200, 150));
  EXPECT_TRUE(CGRectEqualToRect(fill->frame(), CGRectMake(10, 10, 180, 130)));
  EXPECT_TRUE(CGRectEqualToRect(pinnedRight->frame(), CGRectMake(170, 0, 20, 20)));
  EXPECT_TRUE(CGRectEqualToRect(centred->frame(), CGRectMake(90, 40, 20, 20)));
}

class CountingView : public UIView {
 public:
  using UIView::UIView;
  void layoutSubviews() override {
    ++layouts;
    UIView::layoutSubviews();
  }
  int layouts = 0;
};

TEST_F(UIKitTest, LayoutRunsOncePerRunLoopTurnOrWhenForced) {
  auto v = std::make_shared<CountingView>(CGRectMake(0, 0, 10, 10));
  window_->addSubview(v);
  im_run_loop_drain();
  int before = v->layouts;
  v->setNeedsLayout();
  v->setNeedsLayout();
  EXPECT_EQ(v->layouts, before);
  im_run_loop_drain();
  EXPECT_EQ(v->layouts, before + 1);
  v->setNeedsLayout();
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, before + 2);
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, before + 2);
}

TEST_F(UIKitTest, ConstraintsPinEdgesSizesCentresAndTheSafeArea) {
  auto parent = UIView::make(CGRectMake(0, 0, 300, 200));
  window_->addSubview(parent);
  auto pinned = UIView::make(), sized = UIView::make(), below = UIView::make();
  for (auto& v : {pinned, sized, below}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(v);
  }
  NSLayoutConstraint::activateConstraints({
      pinned->leadingAnchor()->constraintEqualToAnchor(parent->leadingAnchor(), 10),
      pinned->trailingAnchor()->constraintEqualToAnchor(parent->trailingAnchor(), -10),
      pinned->topAnchor()->constraintEqualToAnchor(parent->topAnchor(), 5),
      pinned->heightAnchor()->constraintEqualToConstant(40),
      sized->widthAnchor()->constraintEqualToConstant(50),
      sized->heightAnchor()->constraintEqualToAnchor(sized->widthAnchor()),
      sized->centerXAnchor()->constraintEqualToAnchor(parent->centerXAnchor()),
      sized->centerYAnchor()->constraintEqualToAnchor(parent->centerYAnchor()),
      below->topAnchor()->constraintEqualToAnchor(pinned->bottomAnchor(), 8),
      below->leftAnchor()->constraintEqualToAnchor(pinned->leftAnchor()),
      below->widthAnchor()->constraintEqualToAnchor(pinned->widthAnchor(), 0.5, 0),
      below->heightAnchor()->constraintEqualToConstant(10),
  });
  auto vfl = UIView::make();
  vfl->setTranslatesAutoresizingMaskIntoConstraints(false);
  parent->addSubview(vfl);
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
      "H:|-left-[v]-20-|", {{"left", 30}}, {{"v", vfl}}));
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("V:[v(==12)]|", {}, {{"v", vfl}}));
  parent->layoutIfNeeded();
  auto show = [](CGRect r) { return ::testing::PrintToString(std::vector<double>{r.origin.x, r.origin.y, r.size.width, r.size.height}); };
  EXPECT_TRUE(CGRectEqualToRect(pinned->frame(), CGRectMake(10, 5, 280, 40))) << show(pinned->frame());
  EXPECT_TRUE(CGRectEqualToRect(sized->frame(), CGRectMake(125, 75, 50, 50)));
  EXPECT_TRUE(CGRectEqualToRect(below->frame(), CGRectMake(10, 53, 140, 10))) << show(below->frame());
  EXPECT_TRUE(CGRectEqualToRect(vfl->frame(), CGRectMake(30, 188, 250, 12)));

  // The window's safe area comes from the device profile's screen.
  auto full = UIWindow::make();
  auto safe = UIView::make();
  safe->setTranslatesAutoresizingMaskIntoConstraints(false);
  full->addSubview(safe);
  NSLayoutConstraint::activateConstraints({
      safe->topAnchor()->constraintEqualToAnchor(full->safeAreaLayoutGuide()->topAnchor()),
      safe->bottomAnchor()->constraintEqualToAnchor(full->safeAreaLayoutGuide()->bottomAnchor()),
      safe->leadingAnchor()->constraintEqualToAnchor(full->leadingAnchor()),
      safe->trailingAnchor()->constraintEqualToAnchor(full->trailingAnchor()),
  });
  full->layoutIfNeeded();
  UIEdgeInsets insets = full->screen()->safeAreaInsets();
  EXPECT_DOUBLE_EQ(safe->frame().origin.y, insets.top);
  EXPECT_DOUBLE_EQ(CGRectGetMaxY(safe->frame()), full->bounds().size.height - insets.bottom);
  EXPECT_DOUBLE_EQ(safe->safeAreaInsets().top, 0);
}

TEST_F(UIKitTest, SizeBoundsLetAViewKeepItsOwnSizeWithinThem) {
  auto parent = UIView::make(CGRectMake(0, 0, 300, 200));
  window_->addSubview(parent);
  struct Case {
    const char* text;
    NSLayoutRelation relation;
    CGFloat bound;
    bool ownHeight;  // else the bound
  } cases[] = {{"Tall", NSLayoutRelationGreaterThanOrEqual, 16, true},
               {"", NSLayoutRelationGreaterThanOrEqual, 16, false},
               {"Tall", NSLayoutRelationLessThanOrEqual, 20, false},
               {"Tall", NSLayoutRelationLessThanOrEqual, 400, true}};
  for (const Case& c : cases) {
    auto label = std::make_shared<UILabel>();
    label->setFont(UIFont::systemFontOfSize(40));
    label->setText(c.text);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(label);
    NSLayoutConstraint::activateConstraints({
        NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeTop, NSLayoutRelationEqual, parent,
                                               NSLayoutAttributeTop, 1, 5),
        NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeHeight, c.relation, nullptr,
                                               NSLayoutAttributeNotAnAttribute, 1, c.bound),
    });
    parent->layoutIfNeeded();
    const CGFloat own = label->intrinsicContentSize().height;
    EXPECT_EQ(label->frame().size.height, c.ownHeight ? own : c.bound) << c.text << " " << c.bound;
    EXPECT_EQ(label->frame().origin.y, 5);
    label->removeFromSuperview();
  }
}

TEST(Transaction, NestedTransactionsKeepTheirFlagsAndCompleteOnCommit) {
  int done = 0;
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  CATransaction::setCompletionBlock([&] { ++done; });
  CATransaction::begin();
  EXPECT_FALSE(CATransaction::disableActions());
  CATransaction::commit();
  EXPECT_TRUE(CATransaction::disableActions());
  EXPECT_EQ(done, 0);
  CATransaction::commit();
  EXPECT_EQ(done, 1);
}

TEST_F(UIKitTest, AnimationsSetValuesAtOnceAndCompleteOnTheClock) {
  auto v = UIView::make(CGRectMake(0, 0, 10, 10));
  bool done = false;
  UIView::animateWithDuration(0.25, [&] { v->setAlpha(0.5); }, [&](bool finished) { done = finished; });
  EXPECT_DOUBLE_EQ(v->alpha(), 0.5);
  EXPECT_FALSE(done);
  wait(0.2);
  EXPECT_FALSE(done);
  wait(0.1);
  EXPECT_TRUE(done);
  UIView::setAnimationsCompleteImmediately(true);
  done = false;
  UIView::animateWithDuration(0.3, [] {}, [&](bool finished) { done = finished; });
  EXPECT_TRUE(done);
  UIView::setAnimationsCompleteImmediately(false);
}
}  // namespace

// Layout views: golden frames for every mode and option, the fitted size
// of each container, odd input kept finite and in bounds, and taps landing
// on the arranged boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/uikit/LayoutView.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

using A = LayoutAlign;
using M = LayoutMode;

struct Box {
  CGSize size;
  LayoutItemOptions o = {};
};

struct Case {
  const char* name;
  CGSize container;
  M mode;
  std::vector<Box> boxes;
  std::vector<CGRect> expected;
  CGSize fitted;
  int columns = 0, rows = 0;
  UIEdgeInsets margins = {};
  CGFloat hs = 0, vs = 0;
  A hg = A::Center, vg = A::Center;
};

std::shared_ptr<LayoutView> build(const Case& c, std::vector<std::shared_ptr<UIView>>* views) {
  auto box = std::make_shared<LayoutView>(CGRectMake(0, 0, c.container.width, c.container.height));
  box->setMode(c.mode);
  box->setColumns(c.columns);
  box->setRows(c.rows);
  box->setMargins(c.margins);
  box->setHSpacing(c.hs);
  box->setVSpacing(c.vs);
  box->setHAlign(c.hg);
  box->setVAlign(c.vg);
  for (const Box& b : c.boxes) {
    auto v = UIView::make(CGRectMake(0, 0, b.size.width, b.size.height));
    box->addSubview(v);
    box->setOptions(v, b.o);
    views->push_back(v);
  }
  return box;
}

std::string text(CGRect r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g,%g,%g,%g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
  return buf;
}

const CGSize k40x20{40, 20};

TEST(LayoutView, GoldenFramesAndFittedSizes) {
  const std::vector<Case> cases = {
      {"vertical", {100, 200}, M::Vertical, {{k40x20}, {{60, 30}}}, {{{30, 0}, {40, 20}}, {{20, 30}, {60, 30}}},
       {60, 60}, 0, 0, {}, 0, 10, A::Center, A::Start},
      {"horizontal", {200, 100}, M::Horizontal, {{k40x20}, {{60, 30}}}, {{{0, 40}, {40, 20}}, {{50, 35}, {60, 30}}},
       {110, 30}, 0, 0, {}, 10, 0, A::Start},
      {"stack", {100, 100}, M::Stack, {{k40x20, {.hAlign = A::Start, .vAlign = A::Start}}, {{60, 30}}},
       {{{0, 0}, {40, 20}}, {{20, 35}, {60, 30}}}, {60, 30}},
      {"flow wraps at the width", {100, 100}, M::Flow, {{k40x20}, {k40x20}, {k40x20}},
       {{{0, 0}, {40, 20}}, {{50, 0}, {40, 20}}, {{0, 25}, {40, 20}}}, {90, 45}, 0, 0, {}, 10, 5, A::Start, A::Start},
      {"flow rows centred", {100, 100}, M::Flow, {{k40x20}, {k40x20}, {k40x20}},
       {{{5, 27.5}, {40, 20}}, {{55, 27.5}, {40, 20}}, {{30, 52.5}, {40, 20}}}, {90, 45}, 0, 0, {}, 10, 5},
      {"grid of 3 columns", {200, 100}, M::Grid, {{k40x20}, {k40x20}, {k40x20}, {k40x20}},
       {{{0, 0}, {40, 20}}, {{80, 0}, {40, 20}}, {{160, 0}, {40, 20}}, {{0, 80}, {40, 20}}}, {140, 50}, 3, 0, {}, 10, 10},
      {"grid of 2 rows", {200, 100}, M::Grid, {{k40x20}, {k40x20}, {k40x20}},
       {{{0, 0}, {40, 20}}, {{0, 80}, {40, 20}}, {{160, 0}, {40, 20}}}, {80, 40}, 0, 2},
      {"grid cells equal, items aligned in them", {100, 50}, M::Grid,
       {{{20, 10}, {.hAlign = A::End, .vAlign = A::Start}}, {{40, 30}}},
       {{{20, 10}, {20, 10}}, {{60, 10}, {40, 30}}}, {80, 30}, 2},
      {"a margin on each side", {100, 100}, M::Vertical, {{k40x20, {.hAlign = A::Start}}}, {{{10, 5}, {40, 20}}},
       {40, 20}, 0, 0, {5, 10, 15, 20}, 0, 0, A::Center, A::Start},
      {"group top", {100, 100}, M::Vertical, {{k40x20}}, {{{30, 0}, {40, 20}}}, {40, 20}, 0, 0, {}, 0, 0, A::Center, A::Start},
      {"group centre", {100, 100}, M::Vertical, {{k40x20}}, {{{30, 40}, {40, 20}}}, {40, 20}},
      {"group bottom", {100, 100}, M::Vertical, {{k40x20}}, {{{30, 80}, {40, 20}}}, {40, 20}, 0, 0, {}, 0, 0, A::Center, A::End},
      {"group left", {100, 100}, M::Horizontal, {{k40x20}}, {{{0, 40}, {40, 20}}}, {40, 20}, 0, 0, {}, 0, 0, A::Start},
      {"group right", {100, 100}, M::Horizontal, {{k40x20}}, {{{60, 40}, {40, 20}}}, {40, 20}, 0, 0, {}, 0, 0, A::End},
      {"cell alignment", {100, 100}, M::Vertical,
       {{k40x20, {.hAlign = A::Start}}, {k40x20, {.hAlign = A::End}}, {k40x20, {.hStretch = true}}},
       {{{0, 20}, {40, 20}}, {{60, 40}, {40, 20}}, {{0, 60}, {100, 20}}}, {40, 60}},
      {"stretch weights 1 and 3 share 200 points", {100, 240}, M::Vertical,
       {{k40x20, {.vStretch = true, .vWeight = 1}}, {k40x20, {.vStretch = true, .vWeight = 3}}},
       {{{30, 0}, {40, 70}}, {{30, 70}, {40, 170}}}, {40, 40}},
      {"spacing adjustment of -4", {100, 100}, M::Vertical, {{k40x20}, {k40x20, {.dy = -4}}},
       {{{30, 0}, {40, 20}}, {{30, 26}, {40, 20}}}, {40, 46}, 0, 0, {}, 0, 10, A::Center, A::Start},
      {"ignore-size takes no room", {100, 100}, M::Vertical,
       {{k40x20}, {{60, 30}, {.hAlign = A::End, .vAlign = A::End, .ignoreSize = true}}, {k40x20}},
       {{{30, 0}, {40, 20}}, {{40, 70}, {60, 30}}, {{30, 20}, {40, 20}}}, {40, 40}, 0, 0, {}, 0, 0, A::Center, A::Start},
      {"minimum desired size", {100, 100}, M::Vertical, {{k40x20, {.minSize = {50, 30}}}},
       {{{25, 0}, {50, 30}}}, {50, 30}, 0, 0, {}, 0, 0, A::Center, A::Start},
  };
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<UIView>> views;
    auto box = build(c, &views);
    CGSize fit = box->sizeThatFits(c.container);
    box->layoutIfNeeded();
    ASSERT_EQ(views.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < views.size(); i++) {
      EXPECT_EQ(text(views[i]->frame()), text(c.expected[i])) << c.name << ", box " << i;
    }
    EXPECT_EQ(text({{0, 0}, fit}), text({{0, 0}, {c.fitted.width + c.margins.left + c.margins.right,
                                                  c.fitted.height + c.margins.top + c.margins.bottom}}))
        << c.name << " fitted";
    // Layout again gives the same frames.
    box->setNeedsLayout();
    box->layoutIfNeeded();
    for (size_t i = 0; i < views.size(); i++) EXPECT_EQ(text(views[i]->frame()), text(c.expected[i])) << c.name;
  }
}

TEST(LayoutView, ExcludedSubviewStaysWhereItIs) {
  auto box = std::make_shared<LayoutView>(CGRectMake(0, 0, 100, 100));
  box->setVAlign(A::Start);
  auto kept = UIView::make(CGRectMake(5, 7, 10, 10));
  auto placed = UIView::make(CGRectMake(0, 0, 40, 20));
  box->addSubview(kept);
  box->addSubview(placed);
  box->setOptions(kept, {.excluded = true});
  box->layoutIfNeeded();
  EXPECT_EQ(text(kept->frame()), "(5,7,10,10)");
  EXPECT_EQ(text(placed->frame()), "(30,0,40,20)");
  EXPECT_EQ(text({{0, 0}, box->sizeThatFits({100, 100})}), "(0,0,40,20)");
}

TEST(LayoutView, NestedContainerUsesItsFittedSize) {
  auto outer = std::make_shared<LayoutView>(CGRectMake(0, 0, 200, 100));
  outer->setMode(M::Horizontal);
  outer->setHAlign(A::Start);
  auto inner = std::make_shared<LayoutView>();
  inner->setVSpacing(5);
  inner->addSubview(UIView::make(CGRectMake(0, 0, 30, 10)));
  inner->addSubview(UIView::make(CGRectMake(0, 0, 50, 10)));
  outer->addSubview(inner);
  outer->layoutIfNeeded();
  inner->layoutIfNeeded();
  EXPECT_EQ(text(inner->frame()), "(0,37.5,50,25)");
  EXPECT_EQ(text(inner->subviews()[0]->frame()), "(10,0,30,10)");
}

TEST(LayoutView, OddInputStaysFiniteAndInBounds) {
  struct Odd {
    const char* name;
    M mode;
    int columns, rows;
    CGFloat margin, spacing, width;
  };
  const Odd cases[] = {
      {"negative margins", M::Vertical, 0, 0, -20, 5, 40},
      {"negative spacing", M::Horizontal, 0, 0, 0, -30, 40},
      {"zero columns", M::Grid, 0, 0, 4, 4, 40},
      {"negative columns", M::Grid, -3, 0, 4, 4, 40},
      {"negative rows", M::Grid, 0, -2, 4, 4, 40},
      {"child wider than its flow", M::Flow, 0, 0, 10, 10, 500},
      {"huge margins", M::Stack, 0, 0, 1000, 0, 40},
      {"non-finite spacing", M::Flow, 0, 0, 0, NAN, 40},
  };
  for (const Odd& c : cases) {
    auto box = std::make_shared<LayoutView>(CGRectMake(0, 0, 100, 80));
    box->setMode(c.mode);
    box->setColumns(c.columns);
    box->setRows(c.rows);
    box->setMargins({c.margin, c.margin, c.margin, c.margin});
    box->setHSpacing(c.spacing);
    box->setVSpacing(c.spacing);
    std::vector<std::shared_ptr<UIView>> views;
    for (CGFloat w : {c.width, CGFloat{-10}, CGFloat{0}}) {
      auto v = UIView::make(CGRectMake(0, 0, w, 20));
      box->addSubview(v);
      views.push_back(v);
    }
    box->setOptions(views[2], {.minSize = {-5, NAN}, .dx = NAN});
    box->layoutIfNeeded();
    for (auto& v : views) {
      CGRect f = v->frame();
      EXPECT_TRUE(std::isfinite(f.origin.x) && std::isfinite(f.origin.y) && std::isfinite(f.size.width) &&
                  std::isfinite(f.size.height))
          << c.name << " " << text(f);
      EXPECT_GE(f.size.width, 0) << c.name;
      EXPECT_GE(f.size.height, 0) << c.name;
      EXPECT_LE(f.size.width, 100) << c.name;
    }
    CGSize fit = box->sizeThatFits({100, 80});
    EXPECT_TRUE(std::isfinite(fit.width) && std::isfinite(fit.height) && fit.width >= 0 && fit.height >= 0)
        << c.name;
  }
}

class LayoutViewTaps : public UIKitTest {};

TEST_F(LayoutViewTaps, TapAtEachBoxCentreHitsThatBox) {
  auto box = std::make_shared<LayoutView>(CGRectMake(20, 30, 300, 200));
  box->setMode(M::Grid);
  box->setColumns(3);
  box->setMargins({10, 10, 10, 10});
  box->setHSpacing(8);
  box->setVSpacing(8);
  window_->addSubview(box);
  std::vector<std::shared_ptr<UIView>> views;
  std::vector<int> tapped;
  for (int i = 0; i < 5; i++) {
    auto v = UIView::make(CGRectMake(0, 0, 50 + 5 * i, 40));
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(v, [&tapped, i](UIGestureRecognizer&) { tapped.push_back(i); });
    v->addGestureRecognizer(tap);
    box->addSubview(v);
    views.push_back(v);
  }
  window_->layoutIfNeeded();
  double t = now();
  for (auto& v : views) {
    CGRect f = v->frame();
    CGPoint centre = box->convertPointToView({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, window_);
    injector_->down(0, centre, t);
    injector_->up(0, centre, t + 0.05);
    t += 1;
    wait(1);
  }
  EXPECT_EQ(tapped, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace

// The icon strip driven by scripted presses, and the tap recognizer that
// carries its own action.
#include <gtest/gtest.h>

#include "panels/IMIconStrip.h"
#include "panels/IMStyle.h"
#include "panels/IMTapGestureRecognizer.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewDump.h"
#include "platform/uikit/UIWindow.h"
#include "tests/panels/icon_bundle_fixture.h"
#include "util/UIColorAdditions.h"

namespace {

using Names = std::vector<std::string>;

// Sets up a strip in a 320 point wide window, with a virtual clock and known colours. Every name
// the strip reports lands in calls_, so a test can tell a reported selection from a silent one.
class IconStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(30.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    // The colours are in place before the strip is made. drawnSelected() compares against two of
    // them, the accent for the box and the accent button colour for the label.
    IMStyle::setColor(color_from_rgb_hex(0xc30c2b), kIMStyleAccent);
    IMStyle::setColor(color_from_rgb_hex(0x3a3a3a), kIMStyleBtnDefaultBg);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleBtnDefaultColor);
    IMStyle::setColor(color_from_rgb_hex(0xffffff), kIMStyleBtnAccentColor);
    IMStyle::setColor(color_from_rgb_hex(0xb0b0b0), kIMStyleTextColor);
    window_ = UIWindow::make(CGRectMake(0, 0, 320, 200));
    window_->makeKeyAndVisible();
    strip_ = IMIconStrip::init();
    strip_->setUpdateBlock([this](const std::string& name) { calls_.push_back(name); });
    window_->addSubview(strip_);
  }
  void TearDown() override {
    // Queued work runs while the application and the virtual clock still exist, and only then are
    // they taken away.
    im_run_loop_drain();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
  }
  void addTabs(const Names& labels) {
    // File names repeat after four tabs, so a fifth label would get the stroke icon again. The
    // layout pass at the end gives the boxes the frames that centreOf() reads.
    static const char* files[] = {"stroke", "shape", "texture", "dynamics"};
    for (size_t i = 0; i < labels.size(); ++i) strip_->addIconWithFile(files[i % 4], labels[i]);
    window_->layoutIfNeeded();
  }
  CGPoint centreOf(size_t tab) {
    // Converting to a null view gives window coordinates, which are what the touch injector for
    // the window needs.
    CGRect r = strip_->boxes()[tab]->convertRectToView(strip_->boxes()[tab]->bounds(), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
  }
  // Which tabs are drawn selected.
  std::vector<bool> drawnSelected() {
    std::vector<bool> out;
    for (size_t i = 0; i < strip_->boxes().size(); ++i) {
      bool box = cssStringFromColor(*strip_->boxes()[i]->backgroundColor()) == "#C30C2B";
      // Compares image pointers, not pixels: the view must show the very object stored as the
      // selected icon for that index.
      bool icon = strip_->images()[i]->image() == strip_->iconsSelected()[i];
      bool label = cssStringFromColor(*strip_->labels()[i]->textColor()) == "#FFFFFF";
      // Box, icon and label must agree on each tab, so a half-updated tab fails here even if the
      // box alone looks right.
      EXPECT_EQ(box, icon);
      EXPECT_EQ(box, label);
      out.push_back(box);
    }
    return out;
  }
  // Declared first, so it is built before SetUp makes the strip and destroyed after the strip and
  // the window are gone.
  inkmoor_test::IconBundle bundle_;
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<IMIconStrip> strip_;
  Names calls_;
};

TEST_F(IconStripTest, FourTabsShareTheWidthEqually) {
  addTabs({"Stroke", "Shape", "Texture", "Dynamics"});
  ASSERT_EQ(strip_->boxes().size(), 4u);
  // The stack is inset by 5 on the left and right: 320 - 10 = 310.
  EXPECT_TRUE(CGRectEqualToRect(strip_->stack()->frame(), CGRectMake(5, 5, 310, 18))) << UIViewDump(strip_);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    CGRect box = strip_->boxes()[i]->frame();
    // Three gaps of 2 leave 304 of the 310 points, and 304 / 4 = 76. Each box therefore starts 76
    // + 2 = 78 after the one before it.
    EXPECT_EQ(box.size.width, 76);
    EXPECT_EQ(box.origin.x, 78.0 * i);
    EXPECT_EQ(box.size.height, 18);
    EXPECT_EQ(strip_->boxes()[i]->tag(), static_cast<long>(i));
    // The icon keeps its own 22 points although the box is only 18 high. The label is 1 point
    // narrower than the box on each side and ends 2 above its bottom.
    EXPECT_EQ(strip_->images()[i]->frame().size.height, 22);
    EXPECT_EQ(strip_->labels()[i]->frame().size.width, 74);
    EXPECT_EQ(CGRectGetMaxY(strip_->labels()[i]->frame()), 16);
  }
  // Names keep the caller's text; labels are localised.
  EXPECT_EQ(strip_->names().back(), "Dynamics");
  EXPECT_EQ(strip_->labels().back()->text(), "Dynamic");
  // The accent line is one device pixel high on the strip's bottom.
  auto line = strip_->subviews().back();
  // At a screen scale of 2 this is half a point.
  EXPECT_EQ(line->frame().size.height, 1 / UIScreen::mainScreen()->scale());
  EXPECT_EQ(CGRectGetMaxY(line->frame()), 24);
}

TEST_F(IconStripTest, SelectionComesFromTheFirstTabSetterAndSelectFirst) {
  // With no tabs there is nothing to select, so the call must neither fail nor report a name.
  strip_->selectFirst();
  EXPECT_TRUE(calls_.empty());
  addTabs({"Stroke", "Shape"});
  // The first tab added becomes selected by itself, without a call to the update block.
  EXPECT_EQ(strip_->selected(), "Stroke");
  EXPECT_EQ(drawnSelected(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(calls_.empty());
  // The setter stays silent too. A name that matches no tab clears the selection, so after the
  // last round neither tab is drawn selected.
  for (const char* name : {"Shape", "Nothing", ""}) strip_->setSelected(name);
  EXPECT_EQ(drawnSelected(), (std::vector<bool>{false, false}));
  EXPECT_TRUE(calls_.empty());
  strip_->selectFirst();
  // Unlike the setter, selectFirst() reports the name it selects.
  EXPECT_EQ(calls_, Names{"Stroke"});
  EXPECT_EQ(drawnSelected(), (std::vector<bool>{true, false}));
}

TEST_F(IconStripTest, TabsOfOneLabelAreSelectedTogether) {
  addTabs({"Stroke", "Shape", "Stroke"});
  // Selection goes by name, not by index, so both tabs named Stroke light up and go out together.
  EXPECT_EQ(drawnSelected(), (std::vector<bool>{true, false, true}));
  strip_->setSelected("Shape");
  EXPECT_EQ(drawnSelected(), (std::vector<bool>{false, true, false}));
}

TEST_F(IconStripTest, APressGrowsTheIconAndSelectsWhenReleasedInside) {
  addTabs({"Stroke", "Shape", "Texture", "Dynamics"});
  UITouchInjector in(window_);
  double t = clock_->now();
  // The a component of the transform is the horizontal scale, 1 when the icon is at rest.
  auto scaleOf = [&](size_t i) { return strip_->images()[i]->transform().a; };
  struct Case {
    const char* what;
    size_t tab;
    CGPoint liftOffset;  // from the tab's centre
    bool cancel;
    Names calls;
    // The rows run in order on one strip and depend on each other: the first selects Texture, and
    // the later rows expect it to stay. Pressing the selected tab again still reports it. Lifting
    // 50 points sideways passes the half width of 38 and the gap of 2, so the finger ends over tab
    // 2, yet neither tab is reported.
    std::string selected;
  } cases[] = {
      {"released inside another tab", 2, {5, 2}, false, {"Texture"}, "Texture"},
      {"released inside the selected tab", 2, {0, 0}, false, {"Texture"}, "Texture"},
      {"released outside the tab", 1, {50, 0}, false, {}, "Texture"},
      {"released above the strip", 3, {0, -30}, false, {}, "Texture"},
      {"cancelled", 0, {0, 0}, true, {}, "Texture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls_.clear();
    CGPoint p = centreOf(c.tab);
    // Event times are passed by hand and the presses lie more than a second apart, so one press is
    // not taken as a repeat of the last. The clock itself is not moved.
    in.down(1, p, t += 1);
    EXPECT_EQ(scaleOf(c.tab), IMIconStrip::kPressScale);
    CGPoint q{p.x + c.liftOffset.x, p.y + c.liftOffset.y};
    in.move(1, q, t += 0.1);
    if (c.cancel) {
      in.cancel(1, t += 0.1);
    } else {
      in.up(1, q, t += 0.1);
    }
    // The icon must shrink back however the press ends, also when it selects nothing.
    EXPECT_EQ(scaleOf(c.tab), 1);
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(strip_->selected(), c.selected);
    im_run_loop_drain();
  }
}

TEST_F(IconStripTest, AMissingImageLeavesAnEmptyIconAndALogLine) {
  // The capture has to exist before the icon is added, because the log line is written during that
  // call.
  ImLogCapture log;
  strip_->addIconWithFile("no-such-icon", "Stroke");
  strip_->addIconWithFile("shape", "Shape");
  window_->layoutIfNeeded();
  EXPECT_TRUE(log.contains("no-such-icon"));
  EXPECT_EQ(strip_->images()[0]->image(), nullptr);
  EXPECT_NE(strip_->images()[1]->image(), nullptr);
  // Selecting away and back swaps the icon of tab 0 in both directions, which must work with a
  // null image.
  strip_->setSelected("Shape");
  strip_->setSelected("Stroke");
  EXPECT_EQ(strip_->images()[0]->image(), nullptr);
  // A missing image still takes its slot, which keeps the icon lists in step with the tabs.
  EXPECT_EQ(strip_->icons().size(), 2u);
  EXPECT_EQ(strip_->iconsSelected().size(), 2u);
}

TEST_F(IconStripTest, ATapRecognizerRunsItsActionOncePerTap) {
  auto view = UIView::make(CGRectMake(20, 60, 40, 40));
  window_->addSubview(view);
  int runs = 0;
  // The inner block drops the only strong local pointer, so from there on the view alone keeps the
  // recognizer alive.
  std::weak_ptr<IMTapGestureRecognizer> weak;
  {
    auto tap = IMTapGestureRecognizer::initWithAction([&] { ++runs; });
    weak = tap;
    view->addGestureRecognizer(tap);
  }
  UITouchInjector in(window_);
  double t = clock_->now();
  for (int i = 0; i < 3; ++i) {
    in.down(1, {40, 80}, t += 1);
    // The finger lifts 1 point to the side, and that small a movement still counts as a tap.
    in.up(1, {41, 80}, t += 0.05);
    im_run_loop_drain();
  }
  in.down(1, {40, 80}, t += 1);
  // The move of 60 points also leaves the view, whose bottom edge is at y = 100.
  in.move(1, {40, 140}, t += 0.05);  // a drag is no tap
  in.up(1, {40, 140}, t += 0.05);
  EXPECT_EQ(runs, 3);
  // execute() runs the action directly, without any touch, so the count rises from 3 to 4.
  weak.lock()->execute();
  EXPECT_EQ(runs, 4);
  // The window holds the view as well, so it must let go before the reset can free the view and
  // its recognizer.
  view->removeFromSuperview();
  view.reset();
  EXPECT_TRUE(weak.expired());  // its own target holds it no longer than the view
}

}  // namespace

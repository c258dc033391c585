// The tool list on a real canvas: the blend segments with and without the
// advanced blends, which segment a canvas blend selects, taps on segments
// and rows reaching the canvas and the delegate, and where the segments sit
// on phones and pads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "toolsettings/IMToolsViewController.h"

namespace {

class ToolSpy : public ToolsDelegate {
 public:
  void toolSelected(long tool) override { tools.push_back(tool); }
  std::vector<long> tools;
};

class ToolsList : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    canvas_ = SketchView::create();
    window_ = UIWindow::make(CGRectMake(0, 0, 320, 600));
    window_->makeKeyAndVisible();
    injector_ = std::make_unique<UITouchInjector>(window_);
  }
  void TearDown() override {
    window_->setHidden(true);
    tools_.reset();
    window_.reset();
    UIApplication::setSharedApplication(nullptr);
    SketchViewTest::TearDown();
  }
  // A new list on the canvas, as the drawing screen opens it.
  void open(bool advancedBlends) {
    NSUserDefaults::standardUserDefaults()->setBool(advancedBlends, IMToolsViewController::kAdvancedBlendsKey);
    tools_ = std::make_shared<IMToolsViewController>();
    tools_->setSketchView(canvas_);
    tools_->setDelegate(spy_);
    window_->setRootViewController(tools_);
    window_->layoutIfNeeded();
  }
  void tapAt(CGPoint p) {
    injector_->down(1, p, im_clock_now());
    injector_->up(1, p, im_clock_now() + 0.05);
    turn();
  }
  void tapSegment(long index) {
    auto segment = tools_->segment();
    CGRect r = segment->convertRectToView(segment->bounds(), nullptr);
    const CGFloat w = r.size.width / CGFloat(segment->numberOfSegments());
    tapAt(CGPointMake(r.origin.x + w * (CGFloat(index) + 0.5), CGRectGetMidY(r)));
  }
  std::shared_ptr<UIWindow> window_;
  std::unique_ptr<UITouchInjector> injector_;
  std::shared_ptr<IMToolsViewController> tools_;
  std::shared_ptr<ToolSpy> spy_ = std::make_shared<ToolSpy>();
};

TEST_F(ToolsList, SegmentsFollowTheSettingAndTheCanvasBlend) {
  struct Case {
    bool advanced;
    int canvasBlend;
    size_t segments;
    long selected;
  };
  const Case cases[] = {
      {false, 0, 3, 0},  {false, 17, 3, 1}, {false, 16, 3, 2}, {false, 5, 3, -1},
      // Blends chosen while the advanced blends were on select nothing.
      {false, 2, 3, -1}, {false, 1, 3, -1}, {false, 3, 3, -1},
      {true, 2, 6, 3},   {true, 1, 6, 4},   {true, 3, 6, 5},   {true, 5, 6, -1},
  };
  for (const Case& c : cases) {
    canvas_->setToolBlend(c.canvasBlend);
    open(c.advanced);
    auto segment = tools_->segment();
    EXPECT_EQ(segment->numberOfSegments(), c.segments) << c.advanced;
    EXPECT_EQ(segment->selectedSegmentIndex(), c.selected) << "blend " << c.canvasBlend;
    // (the platform's control refuses an index past its segments)
    EXPECT_EQ(tools_->segmentForBlend(c.canvasBlend), c.selected);
  }
  open(true);
  std::vector<std::string> titles;
  for (size_t i = 0; i < tools_->segment()->numberOfSegments(); ++i)
    titles.push_back(tools_->segment()->titleForSegmentAtIndex(i));
  EXPECT_EQ(titles, (std::vector<std::string>{"Over", "On", "Erase", "Screen", "Multiply", "Overlay"}));
}

TEST_F(ToolsList, ATappedSegmentSetsTheCanvasToolBlend) {
  struct Case {
    bool advanced;
    long segment;
    int blend;
  };
  const Case cases[] = {{false, 1, 17}, {false, 2, 16}, {false, 0, 0}, {true, 4, 1}, {true, 3, 2}, {true, 5, 3}};
  for (const Case& c : cases) {
    canvas_->setToolBlend(5);
    open(c.advanced);
    tapSegment(c.segment);
    EXPECT_EQ(canvas_->toolBlend(), c.blend) << "segment " << c.segment;
  }
  // No segment selected changes nothing.
  canvas_->setToolBlend(5);
  tools_->segment()->setSelectedSegmentIndex(UISegmentedControlNoSegment);
  tools_->blendChanged();
  EXPECT_EQ(canvas_->toolBlend(), 5);
}

TEST_F(ToolsList, ATappedRowSetsTheToolAndTellsTheDelegate) {
  canvas_->setTool(SketchView::kToolFill);
  open(false);
  auto table = tools_->table();
  EXPECT_EQ(table->numberOfRowsInSection(0), 13);
  EXPECT_EQ(table->indexPathForSelectedRow()->row, SketchView::kToolFill);
  const CGRect row = table->rectForRowAtIndexPath({0, 10});
  EXPECT_EQ(row.size.height, 38);
  auto cell = table->cellForRowAtIndexPath({0, 10});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->textLabel()->text(), "Smudge");

  CGRect onWindow = table->convertRectToView(row, nullptr);
  tapAt(CGPointMake(CGRectGetMidX(onWindow), CGRectGetMidY(onWindow)));
  EXPECT_EQ(canvas_->tool(), 10);
  EXPECT_EQ(spy_->tools, std::vector<long>{10});

  // Shown again, the list follows a tool chosen elsewhere.
  canvas_->setTool(SketchView::kToolText);
  tools_->beginAppearanceTransition(false, false);
  tools_->endAppearanceTransition();
  tools_->beginAppearanceTransition(true, false);
  tools_->endAppearanceTransition();
  EXPECT_EQ(table->indexPathForSelectedRow()->row, SketchView::kToolText);
}

TEST_F(ToolsList, SegmentsEndAboveTheBottomByDevice) {
  struct Case {
    bool pad;
    const char* version;
    CGFloat gap;  // from the segments' bottom edge to the view's
  };
  const Case cases[] = {{false, "13.0", 20}, {true, "13.0", 10}, {false, "12.4", 10}};
  for (const Case& c : cases) {
    ImDeviceProfile profile = c.pad ? im_device_pad_pro() : im_device_phone();
    profile.systemVersion = c.version;
    im_device_set_profile(profile);
    open(true);
    const CGRect bounds = tools_->view()->bounds();
    const CGRect segment = tools_->segment()->frame();
    const CGRect table = tools_->table()->frame();
    SCOPED_TRACE(std::string(c.pad ? "pad " : "phone ") + c.version);
    EXPECT_EQ(bounds.size.height - CGRectGetMaxY(segment), c.gap);
    EXPECT_EQ(segment.origin.x, 10);
    EXPECT_EQ(segment.size.width, bounds.size.width - 20);
    EXPECT_TRUE(CGRectEqualToRect(table, CGRectMake(10, 0, bounds.size.width - 20, segment.origin.y)));
    EXPECT_EQ(tools_->table()->isScrollEnabled(), !c.pad);
  }
}

}  // namespace

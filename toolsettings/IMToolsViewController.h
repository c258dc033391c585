#pragma once
// The tool list: a table of the thirteen tools with their icons above a
// segmented control of tool blends. A choice goes straight to the canvas
// view (its tool, its tool blend); the delegate hears the tool the canvas
// took. The controller keeps nothing but its views: it reads the canvas's
// tool and tool blend when its view loads and each time it is shown.
//
//   auto tools = std::make_shared<IMToolsViewController>();
//   tools->setSketchView(canvas);
//   tools->setDelegate(screen);
//   tools->setTitle("Tools");
//
// The segments "Screen", "Multiply" and "Overlay" exist only when the user
// default "adv_tool_blends" is on as the view loads. Main thread only.
#include <array>
#include <memory>
#include <string>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"
#include "toolsettings/ToolsDelegate.h"

class SketchView;
class UISegmentedControl;

class IMToolsViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr CGFloat kRowHeight = 38;
  static constexpr long kToolRows = 13;
  // The tool blend of each segment, in segment order.
  static constexpr std::array<int, 6> kSegmentBlends{0, 17, 16, 2, 1, 3};
  static constexpr const char* kAdvancedBlendsKey = "adv_tool_blends";

  std::string className() const override { return "IMToolsViewController"; }

  std::shared_ptr<ToolsDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ToolsDelegate>& d) { delegate_ = d; }
  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  void setSketchView(const std::shared_ptr<SketchView>& v) { sketchView_ = v; }
  const std::shared_ptr<UISegmentedControl>& segment() const { return segment_; }
  const std::shared_ptr<UITableView>& table() const { return table_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool prefersStatusBarHidden() const override { return true; }
  // Portrait only (orientation 1).
  bool shouldAutorotateToInterfaceOrientation(long orientation) const { return orientation == 1; }

  // The segment of a tool blend; −1 for a blend without one (among the
  // segments shown: with the advanced blends off, Screen, Multiply and
  // Overlay have none).
  long segmentForBlend(int blend) const;
  // The value-changed action of the segments: sets the canvas's tool blend
  // from the selected segment; an index outside the table changes nothing.
  void blendChanged();

  long numberOfSectionsInTableView(UITableView&) override { return 1; }
  long numberOfRowsInSection(UITableView&, long) override { return kToolRows; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  // Sets the canvas's tool to the row, then tells the delegate the tool the
  // canvas reports.
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  void buildSegments();
  void selectCurrentTool();

  std::weak_ptr<ToolsDelegate> delegate_;
  std::weak_ptr<SketchView> sketchView_;
  std::shared_ptr<UISegmentedControl> segment_;
  std::shared_ptr<UITableView> table_;
};

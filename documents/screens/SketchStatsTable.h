#pragma once
// The "Sketch stats" screen: how a drawing was made, in three sections —
// "Construction" (time-lapse, reference images, brush tips), "Statistics"
// (seven figures) and "Tools used" (strokes per tool, in counter order).
//
//   auto screen = SketchStatsTable::make();
//   screen->setCanvasSize(canvas->canvasSize());
//   screen->setStats(canvas->stats());   // held weakly: the canvas owns it
//   navigation->pushViewController(screen, true);
//
// The tool list is made once, the first time the table counts rows with
// statistics given; the figures are read at every reload. Nothing is written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cg/cg_geometry.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class SketchStats;

class SketchStatsTable : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr long kConstructionSection = 0;
  static constexpr long kStatisticsSection = 1;
  static constexpr long kToolsSection = 2;
  static constexpr CGFloat kConstructionRowHeight = 84;

  SketchStatsTable() = default;
  static std::shared_ptr<SketchStatsTable> make() { return std::make_shared<SketchStatsTable>(); }
  std::string className() const override { return "SketchStatsTable"; }

  CGSize canvasSize() const { return canvasSize_; }
  void setCanvasSize(CGSize size) { canvasSize_ = size; }
  std::shared_ptr<SketchStats> stats() const { return stats_.lock(); }
  void setStats(const std::shared_ptr<SketchStats>& stats) { stats_ = stats; }
  const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
  const std::vector<std::string>& toolNames() const { return toolNames_; }
  const std::vector<uint32_t>& toolCounts() const { return toolCounts_; }

  // "89 seconds", "1 minute", "2 hours, 1 minute" (not localized).
  static std::string timeText(uint32_t seconds);
  // Undos less redos, never below 0.
  static int64_t undoCount(const SketchStats& stats);

  void viewDidLoad() override;

  long numberOfSectionsInTableView(UITableView&) override { return 3; }
  long numberOfRowsInSection(UITableView& table, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  std::string titleForHeaderInSection(UITableView& table, long section) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  CGFloat heightForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  std::shared_ptr<UIView> viewForHeaderInSection(UITableView& table, long section) override;
  void didSelectRowAtIndexPath(UITableView&, NSIndexPath) override {}

 private:
  void buildTools();
  std::shared_ptr<UITableViewCell> statCell(UITableView& table, const std::string& title, const std::string& detail);
  std::string statisticDetail(long row) const;

  std::vector<std::string> toolNames_;
  std::vector<uint32_t> toolCounts_;
  bool toolsBuilt_ = false;
  std::weak_ptr<SketchStats> stats_;
  std::shared_ptr<UITableView> tableView_;
  CGSize canvasSize_ = CGSizeZero;
};

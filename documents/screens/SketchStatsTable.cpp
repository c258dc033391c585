// The statistics screen. Figures come straight from the counters; the one
// subtraction (undos less redos) is done in signed arithmetic and shown as
// 0 when more steps were redone than undone.
#include "documents/screens/SketchStatsTable.h"

#include <algorithm>
#include <cstdio>

#include "canvas/SketchView.h"
#include "documents/screens/SketchStatsAutoWipCell.h"
#include "documents/stats/SketchStats.h"
#include "panels/IMStyle.h"
#include "panels/IMTableViewHeaderView.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/uikit/UILabel.h"

namespace {

// Counters the figures read.
constexpr int kFilters = 7;
constexpr int kImageLoads = 8;
constexpr int kRedos = 15;
constexpr int kStrokes = 20;
constexpr int kUndos = 22;
constexpr int kMostLayers = 23;
constexpr int kDrawingSeconds = 27;
// The tools' stroke counters.
constexpr int kFirstToolCounter = 32;
// Inclusive, so the range covers 15 counters for 13 tools; buildTools passes over a counter that
// no tool maps to.
constexpr int kLastToolCounter = 46;
constexpr int kToolCount = 13;
// Sizes the title array and bounds the row check, so a new figure needs this number, a title and a
// case in statisticDetail changed together.
constexpr long kStatisticsRows = 7;

const char* plural(long n) { return n == 1 ? "" : "s"; }

std::string grouped(int64_t value) {
  static const NSNumberFormatter formatter;
  return formatter.stringFromNumber(NSAny::integer(value));
}

}  // namespace

// Seconds are kept up to 89, so the minutes begin at 90 with "1 minute". Division drops the
// remainder: 119 is still "1 minute" and 3599 is "59 minutes".
std::string SketchStatsTable::timeText(uint32_t seconds) {
  char text[64];
  const long s = long(seconds);
  if (s <= 89) {
    std::snprintf(text, sizeof text, "%ld second%s", s, plural(s));
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%ld minute%s", s / 60, plural(s / 60));
  } else {
    // 7265 gives 2 hours and a rest of 65, shown as "2 hours, 1 minute"; 7230 leaves a rest of 30,
    // under a minute, and shows "2 hours".
    const long hours = s / 3600, rest = s % 3600;
    if (rest >= 60)
      std::snprintf(text, sizeof text, "%ld hour%s, %ld minute%s", hours, plural(hours), rest / 60, plural(rest / 60));
    else
      std::snprintf(text, sizeof text, "%ld hour%s", hours, plural(hours));
  }
  return text;
}

// Both counters are widened before subtracting: 3 undos and 5 redos give -2, shown as 0, where
// 32-bit unsigned arithmetic would wrap to 4294967294.
int64_t SketchStatsTable::undoCount(const SketchStats& stats) {
  return std::max<int64_t>(0, int64_t(stats.getValue(kUndos)) - int64_t(stats.getValue(kRedos)));
}

void SketchStatsTable::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  navigationItem().setTitle(NSLocalizedString("Sketch stats", ""));
  tableView_ = UITableView::make(root->bounds(), UITableViewStylePlain);
  tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  IMStyle::styleTableView(*tableView_);
  // Header height and registration come before the data source is set, so they are in place when
  // the table first asks for rows and headers.
  tableView_->setSectionHeaderHeight(IMTableViewHeaderView::height());
  IMTableViewHeaderView::registerWithTable(*tableView_);
  auto self = std::static_pointer_cast<SketchStatsTable>(shared_from_this());
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  root->addSubview(tableView_);
}

void SketchStatsTable::buildTools() {
  auto stats = stats_.lock();
  // Leaving early without statistics keeps the flag false, so a later reload tries again. Once the
  // list is built, new statistics or higher counts no longer change it.
  if (toolsBuilt_ || !stats) return;
  toolsBuilt_ = true;
  for (int index = kFirstToolCounter; index <= kLastToolCounter; ++index) {
    const uint32_t value = stats->getValue(index);
    if (value == 0) continue;
    // Looks for the tools behind a counter. There is no break, so tools that share a counter each
    // get a row with the same count.
    for (int tool = 0; tool < kToolCount; ++tool) {
      if (SketchView::brushStat(tool) != index) continue;
      // Names and counts are pushed as a pair, since a row uses one index for both.
      toolNames_.push_back(SketchView::brushLocalizedName(tool));
      toolCounts_.push_back(value);
    }
  }
}

long SketchStatsTable::numberOfRowsInSection(UITableView&, long section) {
  // Has to come first, because the size of the tools section is the length of the list built here.
  buildTools();
  switch (section) {
    case kConstructionSection: return 1;
    case kStatisticsSection: return kStatisticsRows;
    case kToolsSection: return long(toolNames_.size());
    default: return 0;
  }
}

std::string SketchStatsTable::titleForHeaderInSection(UITableView&, long section) {
  switch (section) {
    case kConstructionSection: return NSLocalizedString("Construction", "");
    case kStatisticsSection: return NSLocalizedString("Statistics", "");
    case kToolsSection: return NSLocalizedString("Tools used", "");
    default: return "";
  }
}

std::shared_ptr<UIView> SketchStatsTable::viewForHeaderInSection(UITableView& table, long section) {
  return IMTableViewHeaderView::headerViewForTable(table, section);
}

CGFloat SketchStatsTable::heightForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  return indexPath.section == kConstructionSection ? kConstructionRowHeight : table.rowHeight();
}

// The row numbers follow the order of kTitles in cellForRowAtIndexPath; moving one without the
// other puts a figure under the wrong title.
std::string SketchStatsTable::statisticDetail(long row) const {
  // The resolution comes from the canvas size held here, so it is answered before the statistics
  // are needed.
  if (row == 0) {
    char text[96];
    std::snprintf(text, sizeof text, "%0.0fx%0.0f", canvasSize_.width, canvasSize_.height);
    return text;
  }
  auto stats = stats_.lock();
  // The statistics may be gone with their owner; a fresh object takes their place so that the rows
  // below need no null case.
  if (!stats) stats = std::make_shared<SketchStats>();
  switch (row) {
    case 1: return grouped(stats->getValue(kStrokes));
    case 2: return grouped(stats->getValue(kFilters));
    case 3: return grouped(stats->getValue(kImageLoads));
    case 4: return grouped(stats->getValue(kMostLayers));
    case 5: return timeText(stats->getValue(kDrawingSeconds));
    // Row 6, the undos; the caller has already limited the row to 0 through 6.
    default: return grouped(undoCount(*stats));
  }
}

std::shared_ptr<UITableViewCell> SketchStatsTable::statCell(UITableView& table, const std::string& title,
                                                            const std::string& detail) {
  // A reused cell still carries its previous row's content, so title and detail are set on each
  // call, not just for a new cell.
  auto cell = table.dequeueReusableCellWithIdentifier("StatCell");
  if (!cell) cell = UITableViewCell::make(UITableViewCellStyleValue1, "StatCell");
  IMStyle::styleLabel(*cell->textLabel());
  cell->setBackgroundColor(nullptr);
  cell->setIndentationLevel(1);
  cell->textLabel()->setText(title);
  cell->detailTextLabel()->setText(detail);
  return cell;
}

std::shared_ptr<UITableViewCell> SketchStatsTable::cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  static const char* const kTitles[kStatisticsRows] = {"Resolution", "Brush strokes", "Filters", "Image loads",
                                                       "Layers",     "Time",          "Undos"};
  if (indexPath.section == kConstructionSection) {
    // The cell builds its views in the constructor, so a new one is made for each request instead
    // of reusing one with older pictures.
    auto cell = SketchStatsAutoWipCell::initWithStats(stats_.lock());
    cell->setBackgroundColor(nullptr);
    cell->setIndentationLevel(1);
    return cell;
  }
  if (indexPath.section == kStatisticsSection && indexPath.row >= 0 && indexPath.row < kStatisticsRows)
    return statCell(table, NSLocalizedString(kTitles[indexPath.row], ""), statisticDetail(indexPath.row));
  // A negative row would turn into a huge index here, which is why the sign is tested before the
  // index is used.
  const size_t i = size_t(indexPath.row);
  if (indexPath.section == kToolsSection && indexPath.row >= 0 && i < toolNames_.size())
    return statCell(table, toolNames_[i], grouped(toolCounts_[i]));
  // A row outside the known ranges gets a blank cell, so the table still receives a cell and not
  // null.
  return UITableViewCell::make(UITableViewCellStyleValue1, "StatCell");
}

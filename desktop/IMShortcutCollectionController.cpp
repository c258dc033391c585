// The preset grid of the shortcut editor. Filtering, order and metrics are
// the preset lists' own rules (PresetListOrder); options stay paired with
// their records through the record pointer.
#include "desktop/IMShortcutCollectionController.h"

#include <algorithm>

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "toolsettings/IMPresetCollectionCell.h"
#include "toolsettings/IMPresetHeaderCell.h"
#include "toolsettings/PresetListOrder.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

namespace {

// Shows one tool's presets in a collection view and hands the chosen option to a block. The full
// option list passes through a filter by tag and tool, then a sort, and the surviving records are
// matched back to their options, which the data source methods serve. Header choices feed back
// through the setters and rebuild or reload the grid. The tool and tag setters only store their
// value, so they take effect at the next filterAndSortPresets, which setPresets and setSort also
// run.
std::shared_ptr<ToolPresetInfo> option_info(const NSAny& option) { return option["info"].objectAs<ToolPresetInfo>(); }

}  // namespace

std::shared_ptr<IMShortcutCollectionController> IMShortcutCollectionController::make() {
  return std::make_shared<IMShortcutCollectionController>();
}

IMShortcutCollectionController::IMShortcutCollectionController()
    : UICollectionViewController(std::make_shared<UICollectionViewFlowLayout>()) {}

void IMShortcutCollectionController::viewDidLoad() {
  // The cell and header factories are registered here because the data source methods dequeue by
  // these same identifiers.
  UICollectionViewController::viewDidLoad();
  auto collection = collectionView();
  collection->setBackgroundColor(UIColor::clearColor());
  // The frame is computed by hand in viewDidLayoutSubviews, so automatic resizing must not change
  // it as well.
  collection->setAutoresizingMask(UIViewAutoresizingNone);
  collection->registerCell("Cell", [](const std::string&) { return IMPresetCollectionCell::make(); });
  collection->registerSupplementaryView(UICollectionElementKindSectionHeader, IMPresetHeaderCell::kReuseIdentifier,
                                        [](const std::string&) { return IMPresetHeaderCell::make(); });
  // Called directly so that the frame and item metrics are set before the first layout pass.
  viewDidLayoutSubviews();
}

// Pinned to the safe area on all four sides, then sized for its width.
void IMShortcutCollectionController::viewDidLayoutSubviews() {
  auto collection = collectionView();
  const UIEdgeInsets safe = view()->safeAreaInsets();
  const CGRect b = view()->bounds();
  // The clamp keeps a very small view from giving a negative size: a width of 30 with insets of 20
  // on both sides gives 0, not -10.
  collection->setFrame(CGRectMake(b.origin.x + safe.left, b.origin.y + safe.top,
                                  std::max<CGFloat>(0, b.size.width - safe.left - safe.right),
                                  std::max<CGFloat>(0, b.size.height - safe.top - safe.bottom)));
  // Must follow setFrame, since the metrics are computed from the collection's new width.
  applyMetrics();
}

void IMShortcutCollectionController::applyMetrics() {
  auto collection = collectionView();
  const auto m = PresetListOrder::metrics(collection->bounds().size.width, static_cast<int>(layout_));
  const auto& flow = collectionViewLayout();
  flow->setItemSize(m.itemSize);
  flow->setMinimumInteritemSpacing(m.interItemSpacing);
  flow->setMinimumLineSpacing(m.lineSpacing);
  flow->setHeaderReferenceSize(m.headerSize);
  collection->setCollectionViewLayout(flow);
}

void IMShortcutCollectionController::setPresets(std::vector<NSAny> options) {
  all_ = std::move(options);
  filterAndSortPresets();
}

void IMShortcutCollectionController::setLayout(int64_t layout) {
  // Compared before the assignment, which would otherwise hide the change.
  const bool changed = layout != layout_;
  layout_ = layout;
  // Before the view is loaded the value is only stored; viewDidLoad applies it later through the
  // layout pass.
  if (!isViewLoaded()) return;
  applyMetrics();
  // Cells are loaded for a particular layout, so new metrics alone would leave the visible ones in
  // the old form.
  if (changed) collectionView()->reloadData();
}

void IMShortcutCollectionController::setSort(int64_t sort) {
  sort_ = sort;
  filterAndSortPresets();
}

ToolPresetList IMShortcutCollectionController::infos() const {
  ToolPresetList list;
  // Options without a record are skipped here, and so they cannot appear in the grid or contribute
  // tags.
  for (const NSAny& option : all_)
    if (auto info = option_info(option)) list.push_back(info);
  return list;
}

void IMShortcutCollectionController::filterAndSortPresets() {
  ToolPresetList shown = PresetListOrder::filter(infos(), tag_, static_cast<int>(tool_));
  PresetListOrder::sort(shown, static_cast<int>(sort_));
  presets_.clear();
  // The outer loop follows the sorted records, which gives presets_ its order. Records are
  // compared by pointer, so an option matches only the very object it holds, not an equal copy,
  // and the first match wins.
  for (const auto& info : shown)
    for (const NSAny& option : all_)
      if (option_info(option) == info) {
        presets_.push_back(option);
        break;
      }
  if (isViewLoaded()) collectionView()->reloadData();
}

std::shared_ptr<UICollectionViewCell> IMShortcutCollectionController::cellForItemAtIndexPath(UICollectionView& view,
                                                                                              NSIndexPath ip) {
  auto cell = std::static_pointer_cast<IMPresetCollectionCell>(view.dequeueReusableCellWithReuseIdentifier("Cell", ip));
  // A recycled cell may still carry the add button or long-press block of an earlier use, so both
  // are reset before loading.
  cell->setAddButton(false);
  cell->setLongPressBlock(nullptr);
  const NSAny& option = presets_.at(static_cast<size_t>(ip.item()));
  const std::string path = option["preset"].isString() ? option["preset"].string() : std::string();
  ToolPreset::loadCell(cell, path, static_cast<int>(tool_), static_cast<int>(layout_));
  return cell;
}

std::shared_ptr<UICollectionReusableView> IMShortcutCollectionController::viewForSupplementaryElementOfKind(
    UICollectionView& view, const std::string& kind, NSIndexPath ip) {
  auto header = std::static_pointer_cast<IMPresetHeaderCell>(
      view.dequeueReusableSupplementaryViewOfKind(kind, IMPresetHeaderCell::kReuseIdentifier, ip));
  header->setSort(static_cast<int>(sort_));
  header->setLayout(static_cast<int>(layout_));
  // Tags come from the unfiltered options, so choosing one tag doesn't remove the others from the
  // header.
  header->setTags(ToolPresets::tagsForTool(static_cast<int>(tool_), infos()));
  header->setTagName(PresetListOrder::tagShowsAll(tag_) ? std::nullopt : tag_);
  // The header keeps these blocks, so they hold the controller weakly and do nothing once it is
  // gone.
  std::weak_ptr<IMShortcutCollectionController> weak = self();
  header->setLayoutBlock([weak](int layout) {
    if (auto list = weak.lock()) list->setLayout(layout);
  });
  header->setSortBlock([weak](int sort) {
    if (auto list = weak.lock()) list->setSort(sort);
  });
  header->setTagBlock([weak](const std::string& tag) {
    if (auto list = weak.lock()) {
      // setTag only stores the value; the next call is what rebuilds the list.
      list->setTag(tag);
      list->filterAndSortPresets();
    }
  });
  return header;
}

void IMShortcutCollectionController::didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) {
  // Ignores an index path that no longer fits the current presets.
  if (ip.item() < 0 || static_cast<size_t>(ip.item()) >= presets_.size()) return;
  if (block_) block_(presets_[static_cast<size_t>(ip.item())]);
}

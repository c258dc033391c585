#pragma once
// The shortcut editor's preset grid (or list): the presets of one tool as
// preset cells under the preset header, filtered by a tag ("★" the tool's
// starred presets, none or "all" every one) and ordered starred first, then
// by name (sort 0) or by last use (sort 1). Choosing a preset hands its
// option ({"tool", "preset", "info"}) to the block. The header changes sort,
// layout and tag for this list only: nothing is stored.
//
//   auto grid = IMShortcutCollectionController::make();
//   grid->setTool(0);
//   grid->setPresets(options);       // filtered and sorted
//   grid->setBlock([](const NSAny& option) { ... });
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UICollectionViewController.h"
#include "toolsettings/ToolPresetInfo.h"

class IMShortcutCollectionController : public UICollectionViewController {
 public:
  using Block = std::function<void(const NSAny& option)>;

  static std::shared_ptr<IMShortcutCollectionController> make();
  IMShortcutCollectionController();
  std::string className() const override { return "IMShortcutCollectionController"; }

  // The options shown, filtered and in order.
  const std::vector<NSAny>& presets() const { return presets_; }
  // The unfiltered options; filters and sorts.
  void setPresets(std::vector<NSAny> options);
  int64_t layout() const { return layout_; }
  // 0 grid, 1 list; a change reloads.
  void setLayout(int64_t layout);
  int64_t sort() const { return sort_; }
  void setSort(int64_t sort);
  const std::optional<std::string>& tag() const { return tag_; }
  // Stores the tag (no refiltering: a header choice refilters).
  void setTag(std::optional<std::string> tag) { tag_ = std::move(tag); }
  int64_t tool() const { return tool_; }
  void setTool(int64_t tool) { tool_ = tool; }
  void setBlock(Block block) { block_ = std::move(block); }
  void filterAndSortPresets();

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  long numberOfItemsInSection(UICollectionView&, long) override { return static_cast<long>(presets_.size()); }
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& view,
                                                                               const std::string& kind,
                                                                               NSIndexPath ip) override;
  void didSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;

 private:
  // Item size and spacings for the collection's width and the layout.
  void applyMetrics();
  ToolPresetList infos() const;
  std::shared_ptr<IMShortcutCollectionController> self() {
    return std::static_pointer_cast<IMShortcutCollectionController>(sharedController());
  }

  std::vector<NSAny> all_, presets_;
  Block block_;
  int64_t layout_ = 0, sort_ = 0, tool_ = 0;
  std::optional<std::string> tag_;
};

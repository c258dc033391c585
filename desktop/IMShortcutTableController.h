#pragma once
// A plain list of the shortcut editor: one row per option (a dictionary
// of strings: "label", and "list" for a row that opens a further list, or
// a preset's "preset" and "info"); choosing a row hands its option to the
// block. Preset options show as preset rows with their preview, the others
// as plain themed rows, with a disclosure mark when they open a list.
//
//   auto list = IMShortcutTableController::make();
//   list->setOptions({NSAny::dictionary({{"label", "Copy"}, {"command", "copy"}})});
//   list->setBlock([](const NSAny& option) { ... });
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UITableViewController.h"
#include "toolsettings/ToolPresetInfo.h"

class IMShortcutTableController : public UITableViewController {
 public:
  static constexpr const char* kCellIdentifier = "ShortcutCell";
  using Block = std::function<void(const NSAny& option)>;

  static std::shared_ptr<IMShortcutTableController> make();
  std::string className() const override { return "IMShortcutTableController"; }

  const std::vector<NSAny>& options() const { return options_; }
  void setOptions(std::vector<NSAny> options);
  void setBlock(Block block) { block_ = std::move(block); }

  void viewDidLoad() override;
  long numberOfRowsInSection(UITableView&, long) override { return static_cast<long>(options_.size()); }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath ip) override;

 private:
  std::vector<NSAny> options_;
  Block block_;
};

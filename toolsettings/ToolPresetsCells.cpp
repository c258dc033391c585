// The store's row factories for the table-based preset lists, and the
// preview hand-over into such a row.
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "panels/IMStyle.h"
#include "toolsettings/IMPresetCell.h"
#include "toolsettings/IMPresetSortCell.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

std::shared_ptr<IMPresetCell> ToolPresets::cellForPreset(const ToolPresetInfo& info, bool colorized,
                                                         UITableView& table, std::function<void()> longPress) {
  auto cell = std::dynamic_pointer_cast<IMPresetCell>(table.dequeueReusableCellWithIdentifier(IMPresetCell::kReuseIdentifier));
  if (!cell) {
    cell = IMPresetCell::make(1, IMPresetCell::kReuseIdentifier, std::move(longPress));
  } else {
    cell->setLongPressBlock(std::move(longPress));
    cell->setPresetStyle(1);
  }
  cell->setColorized(colorized);
  cell->textLabel()->setHighlightedTextColor(IMStyle::color("$btn-accent-color"));
  cell->textLabel()->setText(info.name);
  const NSAny found = ToolPreset::nameAndPreviewForPreset(info.path);
  cell->setPreviewImage(found.isNil() ? nullptr : found["preview"].objectAs<UIImage>());
  return cell;
}

std::shared_ptr<IMPresetCell> ToolPresets::cellForNewPreset(const std::string& label) {
  auto cell = IMPresetCell::make(0, "", nullptr);
  cell->textLabel()->setText(label);
  return cell;
}

std::shared_ptr<IMPresetSortCell> ToolPresets::cellForSortSection(const std::vector<std::string>& sorts, long current,
                                                                  std::function<void(long)> callback) {
  return IMPresetSortCell::make(sorts, current, std::move(callback));
}

void ToolPreset::updatePreviewForPreset(const std::string&, const std::shared_ptr<UIImage>& image,
                                        const std::shared_ptr<IMPresetCell>& cell) {
  if (!cell) return;
  cell->setPreviewImage(image);
  std::weak_ptr<IMPresetCell> weak = cell;
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto row = weak.lock();
    if (!row) return;
    row->setSelected(!row->isSelected());
    row->setSelected(!row->isSelected());
  });
}

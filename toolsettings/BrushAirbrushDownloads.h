#pragma once
// What the stamp-brush panel does with the "Add Brush" screen: opens it over
// the panel, turns its create rows into IMBrushAddCustomNotification for the
// drawing screen, and imports a finished download into the preset store,
// making it the current preset. The list panel that shows the presets
// supplies the reload and the grid selection as blocks. Made by make():
// the screen holds it weakly, so the panel keeps it.
//
//   downloads_ = BrushAirbrushDownloads::make(settings, panel);
//   downloads_->setSelectPreset([this](const std::string& path) { selectPresetByPath(path); });
//   downloads_->onPresetAdd();              // pushes "Add Brush"
#include <functional>
#include <memory>
#include <string>

#include "toolsettings/BrushDownloadScreen.h"

class BrushAirbrushSettings;
class UIViewController;

// Asks the drawing screen for a new stamp brush from an image; the object is
// {"tool": "Brush", "mode": "photo" | "selection"} ("Brush" for all three
// stamp tools).
inline constexpr const char* IMBrushAddCustomNotification = "IMBrushAddCustomNotification";

class BrushAirbrushDownloads : public BrushDownloadTableDelegate, public std::enable_shared_from_this<BrushAirbrushDownloads> {
 public:
  static constexpr const char* kTitle = "Add Brush";
  static constexpr double kWidth = 320, kHeight = 546;

  BrushAirbrushDownloads(std::shared_ptr<BrushAirbrushSettings> settings, std::weak_ptr<UIViewController> panel);
  static std::shared_ptr<BrushAirbrushDownloads> make(std::shared_ptr<BrushAirbrushSettings> settings,
                                                      std::weak_ptr<UIViewController> panel);

  // The list panel's part: reload the list without the store's cache, and
  // select a preset in the grid.
  void setReloadList(std::function<void()> block) { reloadList_ = std::move(block); }
  void setSelectPreset(std::function<void(const std::string& path)> block) { selectPreset_ = std::move(block); }

  // Pushes the screen (320 by 546, mode 0, "Add Brush") onto the panel's
  // navigation controller, animated. Returns it, or nullptr when there is no
  // screen to make or no navigation controller to push onto.
  std::shared_ptr<UIViewController> onPresetAdd();

  void brushDownloadCreateFromPhoto() override;
  void brushDownloadCreateFromSelection() override;
  // Back to the panel; the file imported under the name; the list reloaded;
  // the new preset made current and selected when the import gave one of
  // this tool's presets.
  void brushDownloadSelected(const std::string& path, const std::string& name) override;

 private:
  void postAddCustom(const char* mode) const;

  std::shared_ptr<BrushAirbrushSettings> settings_;
  std::weak_ptr<UIViewController> panel_;
  std::function<void()> reloadList_;
  std::function<void(const std::string& path)> selectPreset_;
};

#pragma once
// The selection tool's panel: a card page ("PanelSelectSettings.json")
// over the settings object's scope, whose "mode" control sets how a new
// lasso combines with the selection, and six one-shot operation buttons.
// The page edits the scope in place, so the mode lives only in memory.
#include <memory>

#include "brushes/settings/BrushSelectSettings.h"
#include "toolsettings/BrushSettingsPanel.h"

class IMDeck;

class BrushSelectSettingsPanel : public BrushSettingsPanel {
 public:
  static constexpr const char* kLayout = "PanelSelectSettings.json";

  explicit BrushSelectSettingsPanel(std::shared_ptr<BrushSelectSettings> settings);
  ~BrushSelectSettingsPanel() override;
  std::string className() const override { return "BrushSelectSettings"; }

  // 0 replace, 1 add, 2 subtract, read from the scope at the call.
  int32_t mode() const { return select_->mode(); }
  // Stores 0..2 in the scope (other numbers change nothing), then the page
  // shows the scope again; before the view loads there is no page yet.
  void setMode(int32_t mode);
  // The page, once the view has loaded.
  const std::shared_ptr<IMDeck>& deck() const { return deck_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  void fitToDeck();

  std::shared_ptr<BrushSelectSettings> select_;
  std::shared_ptr<IMDeck> deck_;
};

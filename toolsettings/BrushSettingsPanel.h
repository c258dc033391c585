#pragma once
// The view controller every tool's settings panel derives from. It edits
// one settings object (brushes/settings/BrushSettingsBase.h), which the
// tool's brush keeps and reads, and shows it in two faces that share one
// rectangle below a preview: the preset face and the edit face, flipped by
// the left bar button with a 0.2 s cross-dissolve.
//
//   auto panel = BrushSettingsPanel::initWithSettings(settings);
//   panel->navigationItem().setLeftBarButtonItem(panel->buttonForEdit());
//   panel->switchToEdit();                  // edit face; the button turns into "back"
//
// The newest panel made is the process-wide current panel, as the newest
// settings object is the current one. Main thread only.
#include <memory>
#include <string>
#include <utility>

#include "brushes/settings/BrushSettingsBase.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIViewController.h"

class UIButton;
class UIView;

class BrushSettingsPanel : public UIViewController {
 public:
  static constexpr double kSwitchDuration = 0.2;
  static constexpr const char* kEditImage = "icons_layer_edit.png";
  static constexpr const char* kBackImage = "icons_menu_back_c.png";

  explicit BrushSettingsPanel(std::shared_ptr<BrushSettingsBase> settings);
  ~BrushSettingsPanel() override;
  // A panel for the settings object (the tool's own panel where one is
  // built), made the current panel.
  static std::shared_ptr<BrushSettingsPanel> initWithSettings(std::shared_ptr<BrushSettingsBase> settings);
  // Makes a panel of a subclass and makes it the current panel (releasing
  // the previous one).
  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    auto panel = std::make_shared<T>(std::forward<Args>(args)...);
    setSharedInstance(panel);
    return panel;
  }
  // The newest panel made, or nullptr before any.
  static std::shared_ptr<BrushSettingsPanel> sharedInstance();
  std::string className() const override { return "BrushSettingsPanel"; }

  // The settings object this panel edits.
  const std::shared_ptr<BrushSettingsBase>& settings() const { return settings_; }

  // --- The faces ---
  bool isEditing() const { return editing_; }
  // Flips between the faces (see the .cpp for the steps).
  virtual void switchToEdit();
  // Whether a face switch is still running (0.2 s of the process clock).
  bool isSwitchingFaces() const { return switching_ > 0; }
  // The rectangle both faces fill: the view's frame below the preview, less
  // the bottom safe-area inset when the navigation controller holding the
  // panel is presented full screen.
  CGRect faceRect();
  // New plain bar button items running switchToEdit, with the edit and the
  // back image.
  std::shared_ptr<UIBarButtonItem> buttonForEdit();
  std::shared_ptr<UIBarButtonItem> buttonForBack();

  // Views of the faces, held weakly: the subclass (or the view tree) keeps
  // them. A new settings view takes the place and frame of the one shown.
  std::shared_ptr<UIView> presetsView() const { return presetsView_.lock(); }
  void setPresetsView(const std::shared_ptr<UIView>& v) { presetsView_ = v; }
  std::shared_ptr<UIView> previewView() const { return previewView_.lock(); }
  void setPreviewView(const std::shared_ptr<UIView>& v) { previewView_ = v; }
  std::shared_ptr<UIView> settingsView() const { return settingsView_.lock(); }
  void setSettingsView(const std::shared_ptr<UIView>& view);
  const std::string& presetsViewTitle() const { return presetsViewTitle_; }
  void setPresetsViewTitle(std::string t) { presetsViewTitle_ = std::move(t); }
  const std::string& settingsViewTitle() const { return settingsViewTitle_; }
  void setSettingsViewTitle(std::string t) { settingsViewTitle_ = std::move(t); }
  // Buttons whose titles label the opacity and size controls.
  const std::shared_ptr<UIButton>& opacityTextLabel() const { return opacityTextLabel_; }
  void setOpacityTextLabel(std::shared_ptr<UIButton> b) { opacityTextLabel_ = std::move(b); }
  const std::shared_ptr<UIButton>& sizeTextLabel() const { return sizeTextLabel_; }
  void setSizeTextLabel(std::shared_ptr<UIButton> b) { sizeTextLabel_ = std::move(b); }

  // The panel's natural size, taken at its first appearance; the drawing
  // screen sizes the panel's popover with it.
  CGSize initialSize() const { return initialSize_; }
  void setInitialSize(CGSize size) { initialSize_ = size; }

  // --- View life cycle ---
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  static void setSharedInstance(std::shared_ptr<BrushSettingsPanel> panel);
  // Whether the navigation controller holding the panel is presented full
  // screen (presentation style 0).
  bool inFullScreenNavigation() const;
  std::shared_ptr<UIBarButtonItem> faceButton(const char* image);
  void showFace(bool editing, CGRect rect);
  void setLeftButtonImage(const char* image);

  std::shared_ptr<BrushSettingsBase> settings_;
  bool editing_ = false;
  int switching_ = 0;
  std::shared_ptr<UIButton> opacityTextLabel_;
  std::shared_ptr<UIButton> sizeTextLabel_;
  std::weak_ptr<UIView> presetsView_;
  std::string presetsViewTitle_;
  std::weak_ptr<UIView> previewView_;
  std::weak_ptr<UIView> settingsView_;
  std::string settingsViewTitle_;
  CGSize initialSize_{0, 0};
};

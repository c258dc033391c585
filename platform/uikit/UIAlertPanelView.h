#pragma once
// The look shared by alert controllers and alert views: a rounded panel
// with the title, the message, text fields and one button per choice.
// Alerts centre the panel over a dimmed screen (two buttons side by side,
// more stacked); action sheets sit at the bottom with the cancel button in
// a panel of its own; in a popover the panel fills the view.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

class UIButton;
class UILabel;
class UITextField;

class UIAlertPanelView : public UIView {
 public:
  static constexpr CGFloat kAlertWidth = 270;
  static constexpr CGFloat kButtonHeight = 44;
  static constexpr CGFloat kFieldHeight = 30;

  enum class Layout { alert, sheet, popover };
  struct Choice {
    std::string title;
    bool cancel = false;
    bool destructive = false;
    bool preferred = false;
    bool enabled = true;
  };

  UIAlertPanelView(CGRect frame, Layout layout);
  std::string className() const override { return "UIAlertPanelView"; }

  // Builds the contents; `onChoice` gets the index of a tapped choice.
  void configure(const std::string& title, const std::string& message, const std::vector<Choice>& choices,
                 std::vector<std::shared_ptr<UITextField>> fields, std::function<void(size_t)> onChoice);
  const std::vector<std::shared_ptr<UIButton>>& buttons() const { return buttons_; }
  const std::vector<std::shared_ptr<UITextField>>& textFields() const { return fields_; }
  const std::shared_ptr<UIView>& panel() const { return panel_; }
  // The size the panel needs for `width` (without the separate cancel panel).
  CGSize panelSizeForWidth(CGFloat width);
  void setLayout(Layout layout);

  void layoutSubviews() override;

 private:
  // Lays the panel's contents out for `width`; returns the height used.
  CGFloat arrangePanel(CGFloat width);
  bool sideBySide() const;

  Layout layout_;
  std::shared_ptr<UIView> panel_, cancelPanel_;
  std::shared_ptr<UILabel> title_, message_;
  std::vector<std::shared_ptr<UITextField>> fields_;
  std::vector<std::shared_ptr<UIButton>> buttons_;
  std::vector<Choice> choices_;
  long cancelIndex_ = -1;  // the button moved to its own panel in sheets
};

#pragma once
// Pop-up bubbles: a passing tip at a bar button or a view (gone after 4 s)
// and a help text at a view that stays until tapped.
#include <memory>
#include <string>

class UIView;
class UIBarButtonItem;
class UIPopTip;

class IMToolTip {
 public:
  static constexpr double kTipSeconds = 4;
  IMToolTip() = delete;
  static std::shared_ptr<UIPopTip> presentTip(const std::string& text, const std::shared_ptr<UIBarButtonItem>& item,
                                              bool animated);
  static std::shared_ptr<UIPopTip> presentTip(const std::string& text, const std::shared_ptr<UIView>& target,
                                              const std::shared_ptr<UIView>& container, bool animated);
  static std::shared_ptr<UIPopTip> presentHelp(const std::string& text, const std::shared_ptr<UIView>& target,
                                               const std::shared_ptr<UIView>& container);
};

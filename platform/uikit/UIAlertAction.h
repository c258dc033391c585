#pragma once
// One choice of an alert controller.
#include <functional>
#include <memory>
#include <string>

enum UIAlertActionStyle { UIAlertActionStyleDefault, UIAlertActionStyleCancel, UIAlertActionStyleDestructive };

class UIAlertAction {
 public:
  using Handler = std::function<void(UIAlertAction&)>;
  UIAlertAction(std::string title, UIAlertActionStyle style, Handler handler)
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
  static std::shared_ptr<UIAlertAction> actionWithTitle(const std::string& title, UIAlertActionStyle style,
                                                        Handler handler = nullptr) {
    return std::make_shared<UIAlertAction>(title, style, std::move(handler));
  }
  const std::string& title() const { return title_; }
  UIAlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  const Handler& handler() const { return handler_; }

 private:
  std::string title_;
  UIAlertActionStyle style_;
  Handler handler_;
  bool enabled_ = true;
};

#pragma once
// The older alert: a view shown over the key window with a title, a
// message, optional text fields and buttons by index (the cancel button,
// when given, is index 0; the others follow in order). A tap tells the
// delegate which index was clicked, then the alert goes away.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

class UIAlertView;
class UIAlertPanelView;
class UITextField;

enum UIAlertViewStyle {
  UIAlertViewStyleDefault,
  UIAlertViewStyleSecureTextInput,
  UIAlertViewStylePlainTextInput,
  UIAlertViewStyleLoginAndPasswordInput,
};

class UIAlertViewDelegate {
 public:
  virtual ~UIAlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(UIAlertView&, long) {}
  virtual void willPresentAlertView(UIAlertView&) {}
  virtual void didPresentAlertView(UIAlertView&) {}
  virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, long) {}
  virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, long) {}
};

class UIAlertView : public UIView {
 public:
  UIAlertView(std::string title, std::string message, const std::shared_ptr<UIAlertViewDelegate>& delegate,
              const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);
  static std::shared_ptr<UIAlertView> make(const std::string& title, const std::string& message,
                                           const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                           const std::string& cancelButtonTitle,
                                           const std::vector<std::string>& otherButtonTitles = {}) {
    return std::make_shared<UIAlertView>(title, message, delegate, cancelButtonTitle, otherButtonTitles);
  }
  std::string className() const override { return "UIAlertView"; }

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIAlertViewDelegate>& d) { delegate_ = d; }
  UIAlertViewStyle alertViewStyle() const { return style_; }
  void setAlertViewStyle(UIAlertViewStyle s);
  // Adds a button; returns its index.
  long addButtonWithTitle(const std::string& title);
  long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
  std::string buttonTitleAtIndex(long index) const;
  long cancelButtonIndex() const { return cancelIndex_; }
  long firstOtherButtonIndex() const;
  std::shared_ptr<UITextField> textFieldAtIndex(long index) const;
  bool isVisible() const { return visible_; }

  // Shows the alert over the key window.
  void show();
  // Goes away without a click (the delegate hears the dismissal).
  void dismissWithClickedButtonIndex(long index, bool animated);
  // A click on a button, as from a tap: false when not showing or no such button.
  bool tapButtonAtIndex(long index);
  bool tapButtonWithTitle(const std::string& title);
  // The alerts showing now, oldest first.
  static std::vector<std::shared_ptr<UIAlertView>> visibleAlertViews();
  const std::shared_ptr<UIAlertPanelView>& panelView() const { return panel_; }

 private:
  std::string title_, message_;
  std::weak_ptr<UIAlertViewDelegate> delegate_;
  std::vector<std::string> buttons_;
  long cancelIndex_ = -1;
  UIAlertViewStyle style_ = UIAlertViewStyleDefault;
  std::vector<std::shared_ptr<UITextField>> fields_;
  std::shared_ptr<UIAlertPanelView> panel_;
  bool visible_ = false;
};

#pragma once
// A small view for choosing the file type of an e-mailed drawing: a
// segment (JPEG, PNG, PSD), a transparency switch that only PNG enables,
// and a send button that reports the choice to the delegate. The choice
// is kept in the user defaults ("eMailFileType", "eMailTransparency").
#include <memory>
#include <string>

#include "platform/uikit/UIViewController.h"

class UIButton;
class UILabel;
class UISegmentedControl;
class UISwitch;

// Format numbers: 0 JPEG, 1 PNG, 2 PNG with transparency, 3 PSD,
// 4 single-file document.
// The user default both option views keep the chosen format in.
inline constexpr const char* kEmailFileTypeKey = "eMailFileType";

class EmailOptionsDelegate {
 public:
  virtual ~EmailOptionsDelegate() = default;
  virtual void emailSendWithFormat(int format, bool transparency) = 0;
};

// The send button's look, shared by both option views: "BlackButton.png"
// and "BlackButtonSelected.png" stretched with a 14-point left cap (the
// theme's button look where the images are not installed).
void email_options_style_button(UIButton& button);

class EmailOptions : public UIViewController {
 public:
  static constexpr CGFloat kWidth = 320;
  static constexpr CGFloat kHeight = 248;
  ~EmailOptions() override;
  std::string className() const override { return "EmailOptions"; }

  std::shared_ptr<EmailOptionsDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<EmailOptionsDelegate>& d) { delegate_ = d; }
  const std::shared_ptr<UIButton>& emailButton() const { return emailButton_; }
  const std::shared_ptr<UISegmentedControl>& fileTypeSegment() const { return fileTypeSegment_; }
  const std::shared_ptr<UISwitch>& transparency() const { return transparency_; }
  const std::shared_ptr<UILabel>& transparencyLabel() const { return transparencyLabel_; }

  // Segment 0 -> 0, 1 -> 1, 2 -> 3, anything else -> 0.
  static int formatForSegment(long segment);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Stores the segment (the view is going away).
  void viewDidUnload();
  void typeChanged();
  void sendTapped();

 private:
  void storeFileType() const;

  std::weak_ptr<EmailOptionsDelegate> delegate_;
  std::shared_ptr<UIButton> emailButton_;
  std::shared_ptr<UISegmentedControl> fileTypeSegment_;
  std::shared_ptr<UISwitch> transparency_;
  std::shared_ptr<UILabel> transparencyLabel_;
};

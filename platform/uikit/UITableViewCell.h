#pragma once
// Rows of a table: a content view holding a text label, a detail label
// (subtitle: below the text; value1: right-aligned; none in the default
// style) and an image view; an accessory (checkmark, disclosure or a view)
// on the right; selected and highlighted states shown by the selected
// background view; a separator line along the bottom; and the red delete
// button a swipe reveals.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UILabel;
class UIImageView;
class UIButton;

enum UITableViewCellStyle {
  UITableViewCellStyleDefault,
  UITableViewCellStyleValue1,
  UITableViewCellStyleValue2,
  UITableViewCellStyleSubtitle,
};

enum UITableViewCellAccessoryType {
  UITableViewCellAccessoryNone,
  UITableViewCellAccessoryDisclosureIndicator,
  UITableViewCellAccessoryDetailDisclosureButton,
  UITableViewCellAccessoryCheckmark,
};

enum UITableViewCellSelectionStyle {
  UITableViewCellSelectionStyleNone,
  UITableViewCellSelectionStyleBlue,
  UITableViewCellSelectionStyleGray,
  UITableViewCellSelectionStyleDefault,
};

class UITableViewCell : public UIView {
 public:
  static constexpr CGFloat kDeleteButtonWidth = 74;

  UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);
  static std::shared_ptr<UITableViewCell> make(UITableViewCellStyle style, const std::string& reuseIdentifier) {
    return std::make_shared<UITableViewCell>(style, reuseIdentifier);
  }
  std::string className() const override { return "UITableViewCell"; }

  UITableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<UIView>& contentView() const { return content_; }
  const std::shared_ptr<UILabel>& textLabel() const { return text_; }
  // Null in the default style.
  const std::shared_ptr<UILabel>& detailTextLabel() const { return detail_; }
  const std::shared_ptr<UIImageView>& imageView() const { return image_; }

  UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(UITableViewCellAccessoryType t);
  const std::shared_ptr<UIView>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<UIView> v);
  UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(UITableViewCellSelectionStyle s) { selectionStyle_ = s; }
  const std::shared_ptr<UIView>& selectedBackgroundView() const { return selectedBackground_; }
  void setSelectedBackgroundView(std::shared_ptr<UIView> v);
  const std::shared_ptr<UIView>& backgroundView() const { return background_; }
  void setBackgroundView(std::shared_ptr<UIView> v);
  long indentationLevel() const { return indentationLevel_; }
  void setIndentationLevel(long l) { indentationLevel_ = l; setNeedsLayout(); }
  CGFloat indentationWidth() const { return indentationWidth_; }
  void setIndentationWidth(CGFloat w) { indentationWidth_ = w; setNeedsLayout(); }
  UIEdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(UIEdgeInsets i) { separatorInset_ = i; setNeedsLayout(); }
  // The table's separator look (null colour: no line).
  void setSeparatorColor(std::shared_ptr<UIColor> c);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  void setSelected(bool selected) { setSelected(selected, false); }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  // Called before the table hands the cell out again.
  virtual void prepareForReuse();

  // The delete button a swipe reveals; a tap on it runs `onDelete`.
  void showDeleteConfirmation(const std::string& title, std::function<void()> onDelete);
  void hideDeleteConfirmation();
  bool showsDeleteConfirmation() const { return deleteButton_ != nullptr; }
  // A swipe over the row in a UISwipeGestureRecognizerDirection; true when
  // the cell handled it itself (the table then shows no delete button).
  virtual bool handleSwipe(unsigned /*direction*/) { return false; }
  const std::shared_ptr<UIButton>& deleteConfirmationButton() const { return deleteButton_; }

  void layoutSubviews() override;
  void willMoveToSuperview(const std::shared_ptr<UIView>& superview) override;

 private:
  // Puts the parts made in the constructor in place (once; the cell must
  // be owned by then).
  void attachParts();
  void updateStateViews();
  void layoutLabels(CGRect area);

  UITableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<UIView> content_;
  std::shared_ptr<UILabel> text_, detail_;
  std::shared_ptr<UIImageView> image_;
  UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
  std::shared_ptr<UIView> accessoryView_;
  std::shared_ptr<UILabel> accessoryMark_;
  UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleDefault;
  std::shared_ptr<UIView> selectedBackground_, background_;
  long indentationLevel_ = 0;
  CGFloat indentationWidth_ = 10;
  UIEdgeInsets separatorInset_{0, 15, 0, 0};
  std::shared_ptr<UIView> separator_;
  bool selected_ = false, highlighted_ = false;
  std::shared_ptr<UIButton> deleteButton_;
  bool partsAttached_ = false;
};

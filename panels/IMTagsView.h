#pragma once
// A one-line editor for a list of short tags: the tags as pill buttons in a
// horizontal scroller, then a rounded input box whose field takes the next
// tag. The model is `tagsMade`; button i always shows tag i and carries i as
// its view tag. Lengths are user-perceived characters and tags compare by
// canonical equivalence, so every script edits alike. While in use the
// field holds at least a zero-width space, so that a backspace on an empty
// field still reaches the edit filter.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"

class IMTagsView;
class NSAttributedString;
class UIFont;
class UIImage;
class UIScrollView;

// Every message is optional; the first argument is always the view.
class IMTagsViewDelegate {
 public:
  virtual ~IMTagsViewDelegate() = default;
  virtual void tagWriteViewDidBeginEditingWithView(IMTagsView&) {}
  virtual void tagWriteViewDidEndEditingWithView(IMTagsView&) {}
  // The field's text as it would read after the edit; false refuses it.
  virtual bool tagWriteViewWithViewShouldChangeText(IMTagsView&, const std::string&) { return true; }
  // The field's text as it reads before the accepted edit is applied.
  virtual void tagWriteViewWithViewDidChangeText(IMTagsView&, const std::string&) {}
  virtual void tagWriteViewWithViewDidMakeTag(IMTagsView&, const std::string&) {}
  virtual void tagWriteViewWithViewDidRemoveTag(IMTagsView&, const std::string&) {}
};

class IMTagsView : public UIView, public UITextFieldDelegate {
 public:
  // The zero-width space the field holds while it would otherwise be empty.
  static constexpr const char* kMarker = "\u200B";

  explicit IMTagsView(CGRect frame = CGRectZero);
  // A view with its controls (initWithFrame).
  static std::shared_ptr<IMTagsView> initWithFrame(CGRect frame);
  // A view as an interface file makes it: no controls until awakeFromNib.
  // Settings of the controls made before then are kept and applied there.
  static std::shared_ptr<IMTagsView> initWithCoder(CGRect frame);
  void awakeFromNib();
  std::string className() const override { return "IMTagsView"; }
  void layoutSubviews() override;

  // --- Settings ---
  const std::shared_ptr<UIFont>& font() const { return font_; }
  void setFont(std::shared_ptr<UIFont> font);
  const std::shared_ptr<UIColor>& tagBackgroundColor() const { return tagBackgroundColor_; }
  void setTagBackgroundColor(std::shared_ptr<UIColor> color);
  const std::shared_ptr<UIColor>& inputTextColor() const { return inputTextColor_; }
  void setInputTextColor(std::shared_ptr<UIColor> color);
  const std::shared_ptr<UIColor>& tagForegroundColor() const { return tagForegroundColor_; }
  void setTagForegroundColor(std::shared_ptr<UIColor> color);
  int64_t maxTagLength() const { return maxTagLength_; }
  void setMaxTagLength(int64_t length) { maxTagLength_ = length; }
  double tagGap() const { return tagGap_; }
  void setTagGap(double gap) { tagGap_ = gap; }
  bool allowToUseSingleSpace() const { return allowToUseSingleSpace_; }
  void setAllowToUseSingleSpace(bool allow) { allowToUseSingleSpace_ = allow; }
  bool allowDuplication() const { return allowDuplication_; }
  void setAllowDuplication(bool allow) { allowDuplication_ = allow; }
  // Layout uses top, bottom and left (for both sides); right is kept only.
  UIEdgeInsets insetForTag() const { return insetForTag_; }
  void setInsetForTag(UIEdgeInsets insets) { insetForTag_ = insets; }
  double minimumWidthOfTag() const { return minimumWidthOfTag_; }
  void setMinimumWidthOfTag(double width) { minimumWidthOfTag_ = width; }
  const std::shared_ptr<NSAttributedString>& placeHolderForInput() const { return placeHolderForInput_; }
  void setPlaceHolderForInput(std::shared_ptr<NSAttributedString> placeholder);
  bool focusOnAddTag() const { return focusOnAddTag_; }
  // True raises the keyboard on the field, false dismisses it.
  void setFocusOnAddTag(bool focus);
  std::shared_ptr<IMTagsViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<IMTagsViewDelegate>& d) { delegate_ = d; }

  // The tags made, in order.
  std::vector<std::string> tags() const { return tagsMade_; }

  // --- Child views (null before awakeFromNib for a view from a file) ---
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<UIView>& inputBaseView() const { return inputBaseView_; }
  const std::shared_ptr<UITextField>& tagInputView() const { return tagInputView_; }
  const std::shared_ptr<UIButton>& deleteButton() const { return deleteButton_; }
  // The tag buttons, in order (button i shows tag i).
  const std::vector<std::shared_ptr<UIButton>>& tagViews() const { return tagViews_; }

  // --- Operations ---
  // Empties the tags and puts the marker in the field; no delegate message.
  void clear();
  // The field's text as given (no marker, no layout, no message).
  void setTextToInputSlotWithText(const std::string& text);
  // Appends each string not yet there (duplicates never), untrimmed; silent.
  void addTags(const std::vector<std::string>& tags);
  // Removes every tag equal to one of the strings; silent.
  void removeTags(const std::vector<std::string>& tags);
  // Makes one tag of the trimmed text unless it is empty or (without
  // duplication) already there, and reports it.
  void addTagToLast(const std::string& text, bool animated);
  // Removes the last tag equal to the text and reports the text given.
  void removeTag(const std::string& given, bool animated);
  // Makes a tag of the field's trimmed text.
  void submitInputtedTagWithAnimated(bool animated);
  void setDeleteButtonBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
  // Shows the delete button on the tapped tag, moves it there, or hides it
  // when it already shows on that tag.
  void tagButtonDidPushedWithSender(UIButton& sender);
  // Removes the tag the delete button shows on.
  void deleteButtonDidPushWithSender();

  // --- The field's delegate ---
  bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range, const std::string& text) override;
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  // Return reaches the edit filter as a newline (and is never inserted).
  bool textFieldShouldReturn(UITextField& field) override;

  // --- Flags of the edit filter (for inspection) ---
  bool readyToDelete() const { return readyToDelete_; }
  bool readyToFinishMaking() const { return readyToFinishMaking_; }

 private:
  void setUpControls();
  void appendTagView(const std::string& text, bool animated);
  void rebuildTagViews();
  std::shared_ptr<UIButton> makeTagButton(const std::string& text, CGFloat x);
  void handleBackspaceOnEmpty();
  bool isFinishingString(const std::string& text);
  void finishTyping(const std::string& fieldText, bool newline);
  void layoutInputBox();
  void removeTagView(size_t index, bool animated, std::function<void()> completion);
  CGFloat nextTagX() const;
  void scrollInputIntoView();
  CGFloat inputWidth(const std::string& text) const;
  CGFloat textWidth(const std::string& text) const;
  void hideDeleteButton();
  bool containsTag(const std::vector<std::string>& list, const std::string& tag) const;
  static void pinToSuperviewEdges(const std::shared_ptr<UIView>& view, UIEdgeInsets insets);

  std::shared_ptr<UIFont> font_;
  std::shared_ptr<UIColor> tagBackgroundColor_;
  std::shared_ptr<UIColor> inputTextColor_;
  std::shared_ptr<UIColor> tagForegroundColor_;
  int64_t maxTagLength_ = 20;
  double tagGap_ = 4;
  bool allowToUseSingleSpace_ = false;
  bool allowDuplication_ = false;
  UIEdgeInsets insetForTag_{0, 0, 0, 0};
  double minimumWidthOfTag_ = 50;
  std::shared_ptr<NSAttributedString> placeHolderForInput_;
  bool focusOnAddTag_ = false;
  std::weak_ptr<IMTagsViewDelegate> delegate_;

  std::shared_ptr<UIScrollView> scrollView_;
  std::shared_ptr<UIView> inputBaseView_;
  std::shared_ptr<UITextField> tagInputView_;
  std::shared_ptr<UIButton> deleteButton_;
  // Delete-button images set before the controls exist.
  std::vector<std::pair<std::shared_ptr<UIImage>, unsigned>> pendingDeleteImages_;

  std::vector<std::string> tagsMade_;
  std::vector<std::shared_ptr<UIButton>> tagViews_;
  bool readyToDelete_ = false;
  bool readyToFinishMaking_ = false;
};

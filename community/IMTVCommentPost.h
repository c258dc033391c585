#pragma once
// The TV's comment composer: one text view filling the sheet, typing at
// once. "Post" hands the text to the post block; the screen that made the
// composer decides whether anything is sent.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIViewController.h"

class UITextView;

class IMTVCommentPost : public UIViewController {
 public:
  using PostBlock = std::function<void(const std::string& text)>;

  static std::shared_ptr<IMTVCommentPost> make() { return std::make_shared<IMTVCommentPost>(); }
  std::string className() const override { return "IMTVCommentPost"; }

  void setPostBlock(PostBlock block) { block_ = std::move(block); }
  // Calls the post block with the text typed.
  void post();
  const std::shared_ptr<UITextView>& textView() const { return textView_; }

  void viewDidLoad() override;

 private:
  PostBlock block_;
  std::shared_ptr<UITextView> textView_;
};

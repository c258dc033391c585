// The composer keeps no text of its own: the text view holds it until Post.
#include "community/IMTVCommentPost.h"

#include "platform/uikit/UIFont.h"
#include "platform/uikit/UITextView.h"

void IMTVCommentPost::viewDidLoad() {
  textView_ = UITextView::make(view()->bounds());
  textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  textView_->setFont(UIFont::systemFontOfSize(16));
  view()->addSubview(textView_);
  textView_->becomeFirstResponder();
}

void IMTVCommentPost::post() {
  if (!block_) return;
  auto block = block_;  // the block may dismiss and drop this composer
  block(textView_ ? textView_->text() : std::string());
}

#pragma once
// The participant list of a live session, shown in a popover from the
// overlay's chat icon: the participants' names over a thumbnail of the
// canvas, with a message list and an input area that carry no messages.
// It holds one reference on the engine state for its life and gives it
// back without stopping the session's networking, so closing the list
// leaves the session connected.
#include <memory>
#include <string>

#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIViewController.h"

class SkDocument;
struct sk_state_s;

class SkChatViewController : public UIViewController, public UITableViewDataSource {
 public:
  static constexpr CGFloat kMargin = 10, kSpacing = 10, kUsersWidth = 150;
  static constexpr int kThumbnailSize = 192;

  explicit SkChatViewController(sk_state_s* state);
  ~SkChatViewController() override;
  std::string className() const override { return "SkChatViewController"; }

  const std::shared_ptr<UITableView>& chatsList() const { return chatsList_; }
  const std::shared_ptr<UITextView>& input() const { return input_; }
  const std::shared_ptr<UIView>& inputFrame() const { return inputFrame_; }
  sk_state_s* state() const { return state_; }
  const std::shared_ptr<UIImageView>& thumbImageView() const { return thumbImageView_; }
  const std::shared_ptr<UITableView>& usersList() const { return usersList_; }
  const std::shared_ptr<SkDocument>& document() const { return document_; }
  void setDocument(std::shared_ptr<SkDocument> document) { document_ = std::move(document); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

  long numberOfRowsInSection(UITableView& table, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  std::shared_ptr<UITableView> chatsList_;
  std::shared_ptr<UITextView> input_;
  std::shared_ptr<UIView> inputFrame_;
  sk_state_s* state_ = nullptr;
  std::shared_ptr<UIImageView> thumbImageView_;
  std::shared_ptr<UITableView> usersList_;
  std::shared_ptr<SkDocument> document_;
};

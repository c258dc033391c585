// The list is filled when it is shown and never refreshed while open; rows
// are new cells every time (a handful of participants, never reused).
#include "live/SkChatViewController.h"

#include "live/SkChatUserCell.h"
#include "live/SkDocument.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "sk/sk_client.h"
#include "sk/sk_state.h"

// Lays out two tables and an input box over a canvas thumbnail and fills the participant table
// straight from the engine state. Both tables use this controller as their data source, and the
// row count tells them apart. The document serves only to supply the thumbnail, so it must be set
// before the view appears, while the names need just the state.
SkChatViewController::SkChatViewController(sk_state_s* state)
    : chatsList_(UITableView::make(CGRectZero)),
      input_(std::make_shared<UITextView>()),
      inputFrame_(UIView::make()),
      thumbImageView_(UIImageView::make()),
      usersList_(UITableView::make(CGRectZero)) {
  sk_state_reference(state);
  state_ = state;
}

SkChatViewController::~SkChatViewController() { sk_state_release(state_); }

void SkChatViewController::viewDidLoad() {
  inputFrame_->layer()->setBorderColor(UIColor::colorWithWhite(0.5, 1)->CGColor());
  inputFrame_->layer()->setBorderWidth(1);
  inputFrame_->layer()->setCornerRadius(10);
  inputFrame_->addSubview(input_);
  // The thumbnail goes below the lists: the names are read over it.
  thumbImageView_->setContentMode(UIViewContentModeScaleAspectFit);
  view()->addSubview(thumbImageView_);
  view()->addSubview(inputFrame_);
  view()->addSubview(chatsList_);
  view()->addSubview(usersList_);
  for (const auto& list : {chatsList_, usersList_}) list->setBackgroundColor(UIColor::clearColor());
  // Getting a shared pointer to this controller needs an existing owner, so the tables are
  // connected here and not in the constructor.
  auto self = std::static_pointer_cast<SkChatViewController>(sharedResponder());
  chatsList_->setDataSource(self);
  usersList_->setDataSource(self);
}

void SkChatViewController::viewWillAppear(bool) {
  if (!document_) return;
  std::weak_ptr<SkChatViewController> weak = std::static_pointer_cast<SkChatViewController>(sharedResponder());
  // The image may arrive after the list has closed; the weak pointer lets the controller go in the
  // meantime, and the answer is then dropped.
  document_->thumbnail(kThumbnailSize, [weak](std::shared_ptr<UIImage> image) {
    if (auto self = weak.lock()) self->thumbImageView_->setImage(std::move(image));
  });
}

void SkChatViewController::viewWillLayoutSubviews() {
  const CGFloat m = kMargin, s = kSpacing;
  const CGSize size = view()->bounds().size;
  const CGFloat W = size.width, H = size.height, ih = inputFrame_->frame().size.height;
  // The input box keeps its own height and the lists take the rest. For a 320 x 436 view and a box
  // 40 high, the lists are 436 - 20 - 40 - 10 = 366 high, with messages from x 10 to 150 and names
  // from 160 to 310.
  const CGFloat listHeight = H - 2 * m - ih - s;
  chatsList_->setFrame(CGRectMake(m, m, W - 2 * m - kUsersWidth - s, listHeight));
  usersList_->setFrame(CGRectMake(W - m - kUsersWidth, m, kUsersWidth, listHeight));
  inputFrame_->setFrame(CGRectMake(m, H - m - ih, W - 2 * m, ih));
  thumbImageView_->setFrame(view()->bounds());
}

long SkChatViewController::numberOfRowsInSection(UITableView& table, long) {
  if (&table != usersList_.get()) return 0;
  return long(sk_state_get_client_count(state_));
}

std::shared_ptr<UITableViewCell> SkChatViewController::cellForRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  auto cell = std::make_shared<SkChatUserCell>();
  const long row = indexPath.row;
  // Participants can leave after the rows were counted, so the index is checked again; a row past
  // the end stays blank.
  if (row >= 0 && uint32_t(row) < sk_state_get_client_count(state_)) {
    cell->textLabel()->setText(sk_client_get_name(sk_state_get_client_at_index(state_, uint32_t(row))));
  }
  return cell;
}

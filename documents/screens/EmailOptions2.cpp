#include "documents/screens/EmailOptions2.h"

#include "panels/IMStyle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"

namespace {
constexpr long kTransparentPngRow = 2;
constexpr CGFloat kRowHeight = 50;

struct Row {
  const char* title;
  const char* subtitle;
};
constexpr Row kRowTexts[EmailOptions2::kRows] = {
    {".jpg", "Smallest size, lossy compression"},
    {".png", "High quality, lossless compression"},
    {".png (transparent)", "Great for single layers with transparency"},
    {".psd", "Includes all layers, very large size"},
    {".inkmoor", "Native Inkmoor file format"},
};
}  // namespace

void EmailOptions2::loadView() {
  auto root = UIView::make(CGRectMake(0, 0, kWidth, kHeight));
  root->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  const CGRect tableFrame = CGRectMake(10, 10, kWidth - 20, kRowHeight * kRows);
  tableBackground_ = UIView::make(tableFrame);
  tableBackground_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  table_ = UITableView::make(tableFrame, UITableViewStylePlain);
  table_->setRowHeight(kRowHeight);
  table_->setScrollEnabled(false);
  emailButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  emailButton_->setFrame(CGRectMake(20, kHeight - 20 - 44, kWidth - 40, 44));
  emailButton_->setTitle("Send", UIControlStateNormal);
  root->addSubview(tableBackground_);
  root->addSubview(table_);
  root->addSubview(emailButton_);
  setView(root);
}

void EmailOptions2::viewDidLoad() {
  tableBackground_->layer()->setShadowOpacity(0.5f);
  tableBackground_->layer()->setShadowOffset(CGSizeMake(0, 0));
  email_options_style_button(*emailButton_);
  IMStyle::styleTableView(*table_);
  auto self = std::static_pointer_cast<EmailOptions2>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  std::weak_ptr<EmailOptions2> weak = self;
  emailButton_->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto s = weak.lock()) s->sendTapped();
  }, UIControlEventTouchUpInside);
  const int64_t stored = NSUserDefaults::standardUserDefaults()->integerForKey(kEmailFileTypeKey);
  if (stored >= 0 && stored < kRows) table_->selectRowAtIndexPath({0, long(stored)}, false, UITableViewScrollPositionNone);
}

void EmailOptions2::viewWillAppear(bool) {
  view()->setOverrideUserInterfaceStyle(UIUserInterfaceStyleLight);
  setPreferredContentSize({kWidth, kHeight});
  if (auto parent = parentViewController()) parent->setPreferredContentSize({kWidth, kHeight});
}

std::shared_ptr<UITableViewCell> EmailOptions2::cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("EmailCell");
  if (!cell) {
    cell = UITableViewCell::make(UITableViewCellStyleSubtitle, "EmailCell");
    auto marked = UIView::make();
    marked->setBackgroundColor(IMStyle::color(kIMStyleSelection));
    cell->setSelectedBackgroundView(marked);
  }
  cell->setAccessoryType(UITableViewCellAccessoryNone);
  cell->setBackgroundColor(nullptr);
  IMStyle::styleLabel(*cell->textLabel());
  IMStyle::styleLabel(*cell->detailTextLabel(), 12);
  const Row& row = kRowTexts[size_t(std::clamp<long>(indexPath.row, 0, kRows - 1))];
  cell->textLabel()->setText(row.title);
  cell->detailTextLabel()->setText(row.subtitle);
  return cell;
}

void EmailOptions2::sendTapped() {
  const auto selected = table_->indexPathForSelectedRow();
  const long row = selected ? selected->row : 0;
  NSUserDefaults::standardUserDefaults()->setInteger(row, kEmailFileTypeKey);
  if (auto d = delegate_.lock()) d->emailSendWithFormat(int(row), row == kTransparentPngRow);
}

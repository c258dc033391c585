#include "documents/screens/EmailOptions.h"

#include "panels/IMStyle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"

namespace {
constexpr const char* kTransparencyKey = "eMailTransparency";
constexpr long kPngSegment = 1;

std::shared_ptr<UIImage> stretched(const std::string& name) {
  auto image = UIImage::imageNamed(name);
  if (!image) return nullptr;
  const CGFloat right = std::max<CGFloat>(0, image->size().width - 14 - 1);
  return image->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 14, 0, right), UIImageResizingModeStretch);
}
}  // namespace

void email_options_style_button(UIButton& button) {
  auto normal = stretched("BlackButton.png");
  if (!normal) {  // the images are not installed: the theme's button look
    IMStyle::styleButton(button);
    return;
  }
  button.setBackgroundImage(normal, UIControlStateNormal);
  button.setBackgroundImage(stretched("BlackButtonSelected.png"), UIControlStateHighlighted);
}

EmailOptions::~EmailOptions() {
  if (fileTypeSegment_) storeFileType();
  if (transparency_) NSUserDefaults::standardUserDefaults()->setBool(transparency_->isOn(), kTransparencyKey);
}

int EmailOptions::formatForSegment(long segment) {
  switch (segment) {
    case 1: return 1;
    case 2: return 3;
    default: return 0;
  }
}

void EmailOptions::loadView() {
  auto root = UIView::make(CGRectMake(0, 0, kWidth, kHeight));
  root->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  fileTypeSegment_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{"JPEG", "PNG", "PSD"});
  fileTypeSegment_->setFrame(CGRectMake(20, 24, kWidth - 40, 32));
  transparencyLabel_ = UILabel::make(CGRectMake(20, 84, 180, 31));
  transparencyLabel_->setText("Transparency");
  transparency_ = std::make_shared<UISwitch>();
  transparency_->setFrame(CGRectMake(kWidth - 20 - 51, 84, 51, 31));
  emailButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  emailButton_->setFrame(CGRectMake(20, kHeight - 24 - 44, kWidth - 40, 44));
  emailButton_->setTitle("Send", UIControlStateNormal);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{fileTypeSegment_, transparencyLabel_, transparency_,
                                                           emailButton_})
    root->addSubview(v);
  setView(root);
}

void EmailOptions::viewDidLoad() {
  email_options_style_button(*emailButton_);
  IMStyle::styleSegment(*fileTypeSegment_);
  IMStyle::styleLabel(*transparencyLabel_);
  auto defaults = NSUserDefaults::standardUserDefaults();
  fileTypeSegment_->setSelectedSegmentIndex(long(defaults->integerForKey(kEmailFileTypeKey)));
  transparency_->setOn(defaults->boolForKey(kTransparencyKey));
  std::weak_ptr<EmailOptions> weak = std::static_pointer_cast<EmailOptions>(shared_from_this());
  fileTypeSegment_->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto self = weak.lock()) self->typeChanged();
  }, UIControlEventValueChanged);
  emailButton_->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto self = weak.lock()) self->sendTapped();
  }, UIControlEventTouchUpInside);
  typeChanged();
}

void EmailOptions::viewWillAppear(bool) {
  setPreferredContentSize({kWidth, kHeight});
  if (auto parent = parentViewController()) parent->setPreferredContentSize({kWidth, kHeight});
}

void EmailOptions::viewDidUnload() { storeFileType(); }

void EmailOptions::typeChanged() {
  const bool png = fileTypeSegment_->selectedSegmentIndex() == kPngSegment;
  transparency_->setEnabled(png);
  transparencyLabel_->setEnabled(png);
}

void EmailOptions::sendTapped() {
  if (auto d = delegate_.lock())
    d->emailSendWithFormat(formatForSegment(fileTypeSegment_->selectedSegmentIndex()), transparency_->isOn());
}

void EmailOptions::storeFileType() const {
  NSUserDefaults::standardUserDefaults()->setInteger(fileTypeSegment_->selectedSegmentIndex(), kEmailFileTypeKey);
}

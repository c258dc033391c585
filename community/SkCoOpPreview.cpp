/*
 * Presents a co-op's picture, author and description in a sheet, with buttons for downloading it
 * and for opening its gallery page. The constructor creates the content views, viewDidLoad fills
 * and attaches them, and every layout pass places them again. The first pass also requests the two
 * images, since the sizes asked for come from the frames just set. Cancel and the gallery button
 * both end by dismissing the sheet.
 */
#include "community/SkCoOpPreview.h"

#include <algorithm>
#include <cmath>

#include "community/IMCommunityNotifications.h"
#include "community/IMNetwork.h"
#include "documents/SketchSaveSlots.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMAlertController.h"
#include "panels/IMButton.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/net/NSURLSession.h"
#include "platform/net/UIImageViewURL.h"
#include "platform/net/url_error.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"

namespace {

bool sheet_on_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// Replaces each "<br>" by a newline, so "a<br>b" becomes "a\nb". The search resumes one past the
// match, just after the inserted newline. Only this exact spelling is matched; "<br/>" stays in
// the text.
std::string with_line_breaks(std::string text) {
  for (size_t at = text.find("<br>"); at != std::string::npos; at = text.find("<br>", at + 1))
    text.replace(at, 4, "\n");
  return text;
}

}  // namespace

// The content views exist from construction, so their accessors return objects before the view
// loads. The progress views are left null, and the download size starts as unknown.
SkCoOpPreview::SkCoOpPreview(CoOpInfo info)
    : info_(std::move(info)),
      image_(UIImageView::make()),
      avatar_(UIImageView::make()),
      nickname_(std::make_shared<UILabel>()),
      textView_(UITextView::make()),
      buttonDownload_(IMButton::make()),
      buttonGallery_(IMButton::make()),
      downloadSize_(NSURLSessionTransferSizeUnknown) {}

std::shared_ptr<SkCoOpPreview> SkCoOpPreview::self() {
  return std::static_pointer_cast<SkCoOpPreview>(sharedController());
}

std::string SkCoOpPreview::documentAddress() const {
  return IMNetwork::urlStringWithPath("/sketch-" + info_.id + ".inkmoor");
}

std::string SkCoOpPreview::galleryAddress() const { return IMNetwork::urlStringWithPath("/e/gallery/co-op/" + info_.id); }

void SkCoOpPreview::viewDidLoad() {
  UIViewController::viewDidLoad();
  if (auto nav = navigationController()) IMStyle::styleNavigationBar(*nav->navigationBar());
  setTitle(info_.title);
  std::weak_ptr<SkCoOpPreview> weak = self();
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithTitle(NSLocalizedString("Cancel", ""), UIBarButtonItemStylePlain, [weak](auto&) {
        if (auto preview = weak.lock()) preview->handleCancel();
      }));
  // Keeps the content from extending under the navigation bar, so the top margin of 10 in
  // layoutContent is measured from below it.
  setEdgesForExtendedLayout(UIRectEdgeNone);
  view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  buildViews();
}

void SkCoOpPreview::buildViews() {
  std::weak_ptr<SkCoOpPreview> weak = self();
  // Wraps a member function as a control block that holds the sheet weakly; the buttons belong to
  // the sheet, and a strong reference would form a cycle.
  auto on = [weak](void (SkCoOpPreview::*action)()) {
    return [weak, action](UIControl&, const auto&) {
      if (auto preview = weak.lock()) (preview.get()->*action)();
    };
  };
  buttonDownload_->setTitle(NSLocalizedString("Download", ""), UIControlStateNormal);
  buttonDownload_->addTarget(nullptr, on(&SkCoOpPreview::handleDownload), UIControlEventTouchUpInside);
  buttonDownload_->setTinted(true);
  buttonGallery_->setTitle(NSLocalizedString("View Co-op Gallery", ""), UIControlStateNormal);
  buttonGallery_->addTarget(nullptr, on(&SkCoOpPreview::handleGallery), UIControlEventTouchUpInside);
  image_->setContentMode(UIViewContentModeScaleAspectFit);
  textView_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  textView_->setTextColor(IMStyle::color(kIMStyleTextColor));
  textView_->setEditable(false);
  textView_->setText(with_line_breaks(info_.description));
  nickname_->setTextColor(IMStyle::color(kIMStyleTextColor));
  nickname_->setText(info_.nickname);
  avatar_->setContentMode(UIViewContentModeScaleAspectFill);
  auto root = view();
  for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
           image_, buttonDownload_, buttonGallery_, textView_, avatar_, nickname_})
    root->addSubview(v);
}

// Order matters: requestImages reads the frames that layoutContent sets. The progress bar is
// placed only once it exists.
void SkCoOpPreview::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  const CGSize size = view()->bounds().size;
  layoutContent(size.width, size.height);
  if (progressView_) layoutProgress(size.width, size.height);
  requestImages();
}

// Works from the bottom up: buttons, text, then the author row and the picture in what remains.
// With W 400, H 600, no inset and a name 20 high, the buttons start at 546. A long text gets 175
// and starts at 361, the picture is 311 high, and the author row runs from 331 to 351.
void SkCoOpPreview::layoutContent(CGFloat W, CGFloat H) {
  nickname_->sizeToFit();
  const CGFloat nh = nickname_->bounds().size.height;
  CGFloat c = 0;
  // Outside the pad idiom, the key window's bottom safe area lifts the whole stack; on a pad, or
  // without a window, the inset stays 0.
  if (!sheet_on_pad()) {
    auto app = UIApplication::sharedApplication();
    if (auto window = app ? app->keyWindow() : nullptr) c = window->safeAreaInsets().bottom;
  }
  const CGFloat d = W - 20;
  const CGFloat e = std::floor((d - 10) * 0.5);
  const CGFloat f = H - c - 10 - 44;
  buttonDownload_->setFrame(CGRectMake(W - 10 - e, f, e, 44));
  buttonGallery_->setFrame(CGRectMake(10, f, e, 44));
  const CGFloat a = H - c - 20;
  const CGFloat g = textView_->sizeThatFits(CGSizeMake(d, a)).height;
  // The text takes its natural height, but at most about a third of the space above the buttons;
  // this leaves room for the picture.
  const CGFloat th = std::floor(std::min((a - 44 - 10) * 0.333, static_cast<double>(g)));
  textView_->setFrame(CGRectMake(10, f - 10 - th, d, th));
  image_->setFrame(CGRectMake(10, 10, d, CGRectGetMinY(textView_->frame()) - 10 - 10 - nh - 10));
  avatar_->setFrame(CGRectMake(10, CGRectGetMaxY(image_->frame()) + 10, nh, nh));
  // Half the side as corner radius makes the square avatar a circle, and clipping cuts the image
  // to it.
  avatar_->layer()->setCornerRadius(nh / 2);
  avatar_->setClipsToBounds(true);
  const CGFloat right = CGRectGetMaxX(avatar_->frame());
  nickname_->setFrame(CGRectMake(right + 5, CGRectGetMinY(avatar_->frame()), W - right - 5, nh));
}

// Centres a bar three quarters of the width, at least 2 high, with the label 10 above it. Width
// 400 gives a bar of 300 at x 50.
void SkCoOpPreview::layoutProgress(CGFloat W, CGFloat H) {
  const CGFloat bh = std::max<CGFloat>(progressView_->sizeThatFits(CGSizeMake(W, H)).height, 2);
  const CGFloat bw = W * 0.75;
  progressView_->setFrame(CGRectMake((W - bw) / 2, (H - bh) / 2, bw, bh));
  progressLabel_->sizeToFit();
  const CGSize l = progressLabel_->bounds().size;
  progressLabel_->setFrame(CGRectMake((W - l.width) / 2, CGRectGetMinY(progressView_->frame()) - 10 - l.height,
                                      l.width, l.height));
}

void SkCoOpPreview::requestImages() {
  // Layout passes repeat, so the flag limits the requests to the first one; later size changes do
  // not fetch the images again.
  if (imageDownloadKickedOff_) return;
  imageDownloadKickedOff_ = true;
  // The longer side of the frame, cut to a whole number, is the size asked for: a picture frame of
  // 380 by 311 asks for 380.
  auto largest = [](const std::shared_ptr<UIImageView>& v) {
    return static_cast<int>(std::max(v->frame().size.width, v->frame().size.height));
  };
  ::setImage(image_, IMNetwork::imageUrlSizedTo(info_.thumbnail, largest(image_)), view());
  ::setImage(avatar_, IMNetwork::imageUrlCroppedTo(info_.avatar, largest(avatar_)), view());
}

void SkCoOpPreview::handleCancel() {
  // No task exists until a download has started, so cancelling before then only closes the sheet.
  if (downloadTask_) downloadTask_->cancel();
  dismissViewControllerAnimated(true);
}

void SkCoOpPreview::handleGallery() {
  // The address travels as the notification's object, and it is posted before the sheet starts to
  // close.
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWebNavigateNotification, NSAny(galleryAddress()));
  dismissViewControllerAnimated(true);
}

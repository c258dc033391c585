// The welcome pages' screen. Pages are laid out by hand at the scroll
// view's width whenever the view lays out, so a resize re-lays every page.
#include "app/IMWelcomeViewController.h"

#include <cmath>

#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPageControl.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIVisualEffectView.h"

namespace {

struct WelcomePage {
  const char* text;
  const char* image;
};

constexpr WelcomePage kWelcomePages[] = {
    {"Create a sketch", "GalleryScreen"},
    {"Many tools to choose from", "ToolPanelScreen"},
    {"Each tool has different presets and settings", "BrushesScreen"},
    {"Explore the unique Procedural tool presets!", "ProceduralScreen"},
    {"Draw quickly with the fun Vector tool!", "VectorScreen"},
    {"When you're done, open the menu and choose back to gallery to create your next sketch",
     "BackToGalleryScreen"},
    {"Visit the community to participate in fun competitions and challenges!", "CommunityScreen"},
    {"Learn more and find tutorials in the help section. Have fun!!", "OnlineHelpScreen"},
};

constexpr double kBlurFade = 0.25;

}  // namespace

void IMWelcomeViewController::showIfAppropriate(const std::shared_ptr<UIViewController>& presenter) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->integerForKey("welcome") != 0) return;
  defaults->setObject(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"), "welcome");
  show(presenter);
}

std::shared_ptr<IMWelcomeViewController> IMWelcomeViewController::show(
    const std::shared_ptr<UIViewController>& presenter) {
  auto pages = make();
  if (!presenter) return pages;
  pages->setBlurView(IMStyle::addBlurForDialogWithParent(presenter->view()));
  pages->setPreferredContentSize(CGSizeMake(480, 480));
  pages->setModalPresentationStyle(UIModalPresentationFormSheet);
  presenter->presentViewController(pages, true);
  return pages;
}

void IMWelcomeViewController::setBlurView(std::shared_ptr<UIView> view) {
  blurView_ = std::move(view);
  if (!blurView_) return;
  blurView_->setAlpha(0);
  auto blur = blurView_;
  UIView::animateWithDuration(kBlurFade, [blur] { blur->setAlpha(1); });
}

void IMWelcomeViewController::handleCloseTapped() { dismissViewControllerAnimated(true); }

void IMWelcomeViewController::handlePageChange() {
  scrollView_->setContentOffset(CGPointMake(scrollView_->bounds().size.width * pager_->currentPage(), 0), false);
}

void IMWelcomeViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(IMStyle::color("$body-bg"));
  buildTitle();
  buildCloseIcon();
  buildScrollView();
  for (auto& page : kWelcomePages) slides_.push_back(IMWelcomeView::make(NSLocalizedString(page.text, ""), page.image));
  layoutSlides();
  buildPager();
}

void IMWelcomeViewController::buildTitle() {
  titleLabel_ = std::make_shared<UILabel>();
  titleLabel_->setText("Welcome to Inkmoor!");
  titleLabel_->setFont(UIFont::systemFontOfSize(22, 800));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setTextColor(IMStyle::color("$text-color"));
  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(titleLabel_);
  NSLayoutConstraint::activateConstraints({
      titleLabel_->leftAnchor()->constraintEqualToAnchor(view()->leftAnchor()),
      titleLabel_->rightAnchor()->constraintEqualToAnchor(view()->rightAnchor()),
      titleLabel_->topAnchor()->constraintEqualToAnchor(view()->safeAreaLayoutGuide()->topAnchor(), 10),
  });
}

void IMWelcomeViewController::buildCloseIcon() {
  auto image = UIImage::imageNamed("icons_layer_close");
  closeIcon_ = UIImageView::make();
  if (image) closeIcon_->setImage(image->imageWithTintColor(IMStyle::color("$text-color")));
  closeIcon_->setUserInteractionEnabled(true);
  std::weak_ptr<IMWelcomeViewController> weak = std::static_pointer_cast<IMWelcomeViewController>(sharedController());
  closeIcon_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(nullptr, [weak](UIGestureRecognizer&) {
    if (auto self = weak.lock()) self->handleCloseTapped();
  }));
  closeIcon_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(closeIcon_);
  auto safe = view()->safeAreaLayoutGuide();
  NSLayoutConstraint::activateConstraints({
      closeIcon_->rightAnchor()->constraintEqualToAnchor(safe->rightAnchor(), -10),
      closeIcon_->topAnchor()->constraintEqualToAnchor(safe->topAnchor(), 10),
      closeIcon_->widthAnchor()->constraintEqualToAnchor(titleLabel_->heightAnchor()),
      closeIcon_->heightAnchor()->constraintEqualToAnchor(titleLabel_->heightAnchor()),
  });
}

void IMWelcomeViewController::buildScrollView() {
  scrollView_ = std::make_shared<UIScrollView>(CGRectZero);
  scrollView_->setScrollDelegate(std::static_pointer_cast<IMWelcomeViewController>(sharedController()));
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(scrollView_);
  auto safe = view()->safeAreaLayoutGuide();
  NSLayoutConstraint::activateConstraints({
      scrollView_->leftAnchor()->constraintEqualToAnchor(safe->leftAnchor()),
      scrollView_->rightAnchor()->constraintEqualToAnchor(safe->rightAnchor()),
      scrollView_->topAnchor()->constraintEqualToAnchor(titleLabel_->bottomAnchor(), 10),
      scrollView_->bottomAnchor()->constraintEqualToAnchor(safe->bottomAnchor()),
  });
}

void IMWelcomeViewController::buildPager() {
  pager_ = UIPageControl::make();
  pager_->setNumberOfPages(static_cast<long>(slides_.size()));
  pager_->setCurrentPage(0);
  pager_->setTintColor(IMStyle::color("$text-color"));
  std::weak_ptr<IMWelcomeViewController> weak = std::static_pointer_cast<IMWelcomeViewController>(sharedController());
  pager_->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto self = weak.lock()) self->handlePageChange();
  }, UIControlEventValueChanged);
  pager_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(pager_);
  auto safe = view()->safeAreaLayoutGuide();
  NSLayoutConstraint::activateConstraints({
      pager_->leftAnchor()->constraintEqualToAnchor(safe->leftAnchor()),
      pager_->rightAnchor()->constraintEqualToAnchor(safe->rightAnchor()),
      pager_->centerXAnchor()->constraintEqualToAnchor(view()->centerXAnchor()),
      pager_->bottomAnchor()->constraintEqualToAnchor(safe->bottomAnchor()),
  });
}

void IMWelcomeViewController::layoutSlides() {
  const CGFloat w = scrollView_->frame().size.width;
  const CGFloat h = scrollView_->frame().size.height;
  scrollView_->setContentSize(CGSizeMake(w * static_cast<CGFloat>(slides_.size()), h));
  for (size_t i = 0; i < slides_.size(); ++i) {
    slides_[i]->setFrame(CGRectMake(w * static_cast<CGFloat>(i), 0, w, h));
    if (slides_[i]->superview() != scrollView_) scrollView_->addSubview(slides_[i]);
  }
}

void IMWelcomeViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  if (!scrollView_) return;
  layoutSlides();
  // The offset follows paging: the shown page stays in view at a new width.
  const CGFloat w = scrollView_->frame().size.width;
  if (pager_ && w != laidOutWidth_) handlePageChange();
  laidOutWidth_ = w;
}

void IMWelcomeViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (!blurView_) return;
  auto blur = blurView_;
  UIView::animateWithDuration(kBlurFade, [blur] { blur->setAlpha(0); },
                              [blur](bool) { blur->removeFromSuperview(); });
}

void IMWelcomeViewController::scrollViewDidScroll(UIScrollView& scrollView) {
  const CGFloat w = scrollView.frame().size.width;
  if (w == 0 || !pager_) return;
  pager_->setCurrentPage(std::lround(scrollView.contentOffset().x / w));
}

void IMWelcomeViewController::scrollViewWillEndDragging(UIScrollView& scrollView, CGPoint, CGPoint* target) {
  const CGFloat w = scrollView.frame().size.width;
  if (!target || w == 0) return;
  target->x = w * std::round(target->x / w);
}

// The viewer's views, as an interface file would give them: the strip over
// its notched background along the top, the image on the left, and the
// details in a column on the right. Frames follow the view's bounds, so a
// pushed viewer and a root viewer lay out alike.
#include <algorithm>

#include "community/IMTVAvatar.h"
#include "community/IMTVIconsView.h"
#include "community/IMTVScroller.h"
#include "community/InkmoorTV.h"
#include "platform/foundation/ns_bundle.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwipeGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/web/WKWebView.h"

namespace {

// The icons are shorter than the strip: placed at y 4 with height 84 they end at 88, inside the
// strip's 100.
constexpr CGFloat kStripHeight = 100, kIconStrip = 84, kMargin = 20;

// The frame is only a starting size; placeViews gives each icon its position.
std::shared_ptr<UIImageView> counterIcon(const std::string& name) {
  auto icon = UIImageView::make(CGRectMake(0, 0, 16, 16));
  icon->setImage(UIImage::imageNamed(name));
  icon->setContentMode(UIViewContentModeScaleAspectFit);
  return icon;
}

std::shared_ptr<UILabel> label(CGFloat size, bool bold = false) {
  auto l = UILabel::make();
  l->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
  return l;
}

}  // namespace

// The base class goes first because buildViews adds its subviews to view().
void InkmoorTV::loadView() {
  UIViewController::loadView();
  buildViews();
}

// Creates the views and attaches them, mostly without frames or colours: placeViews sets the
// former and themeViews the latter. Both dereference the members made here, as does addGestures,
// so this has to run before them.
void InkmoorTV::buildViews() {
  auto root = view();
  scroller_ = IMTVScroller::make();
  scroller_->setOpaque(false);
  iconsView_ = IMTVIconsView::initWithCoder(CGRectZero);
  iconsView_->setShowsHorizontalScrollIndicator(false);
  imageView_ = UIImageView::make();
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  titleLabel_ = label(26, true);
  creatorAvatar_ = IMTVAvatar::initWithFrame(CGRectMake(0, 0, 50, 50));
  creatorLabel_ = label(18, true);
  creatorGlopLabel_ = label(14);
  heartImage_ = counterIcon("tv_heart");
  rulesImage_ = counterIcon("tv_rules");
  viewsImage_ = counterIcon("tv_views");
  heartLabel_ = label(15);
  rulesLabel_ = label(15);
  viewsLabel_ = label(15);
  ratingSegment_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Rules", "Piggy", "Sucks"});
  descriptionView_ = WKWebView::make(CGRectZero);
  commentsWebView_ = WKWebView::make(CGRectZero);
  commentButton_ = UIButton::buttonWithType(UIButtonTypeSystem);
  commentButton_->setTitle(NSLocalizedString("Write a comment", ""), UIControlStateNormal);
  // List order is stacking order. The strip's background comes before iconsView_, so the icons are
  // drawn over it.
  for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
           scroller_, iconsView_, imageView_, titleLabel_, heartImage_, heartLabel_, rulesImage_, rulesLabel_,
           viewsImage_, viewsLabel_, creatorAvatar_, creatorLabel_, creatorGlopLabel_, ratingSegment_,
           descriptionView_, commentsWebView_, commentButton_})
    root->addSubview(v);
  // The controls live in the view tree this controller owns, so their blocks hold it weakly to
  // avoid a reference cycle.
  std::weak_ptr<InkmoorTV> weak = self();
  ratingSegment_->addTarget(
      self(), [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto me = weak.lock()) me->ratingChanged();
      },
      UIControlEventValueChanged);
  commentButton_->addTarget(
      self(), [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto me = weak.lock()) me->commentTapped();
      },
      UIControlEventTouchUpInside);
}

// Applies the style's colours to views that already exist, and also connects the comments page to
// its delegate.
void InkmoorTV::themeViews() {
  auto root = view();
  root->setBackgroundColor(IMStyle::color("$body-bg"));
  scroller_->setBackgroundColor(IMStyle::color("$btn-default-bg"));
  IMStyle::styleAllLabelsInView(root);
  IMStyle::styleAllButtonLabelsInView(root);
  IMStyle::styleSegment(*ratingSegment_);
  IMStyle::styleButton(*commentButton_);
  for (auto* web : {&descriptionView_, &commentsWebView_}) (*web)->setBackgroundColor(UIColor::whiteColor());
  // Makes didFinishNavigation run for the comments page; without it the list would stay at the top
  // after each load.
  commentsWebView_->setNavigationDelegate(std::static_pointer_cast<WKNavigationDelegate>(self()));
}

void InkmoorTV::addGestures() {
  auto target = self();
  std::weak_ptr<InkmoorTV> weak = target;
  // Turns a member function into a recognizer block that holds the viewer weakly and does nothing
  // once the viewer is gone.
  auto on = [weak](void (InkmoorTV::*handler)(UIGestureRecognizer&)) {
    return [weak, handler](UIGestureRecognizer& g) {
      if (auto me = weak.lock()) ((*me).*handler)(g);
    };
  };
  titleLongPress_ = std::make_shared<UILongPressGestureRecognizer>(target, on(&InkmoorTV::onTitleLongPress));
  // Labels and image views ignore touches by default, so a recognizer on them would not fire
  // without this. The same holds for the image and the creator's views below.
  titleLabel_->setUserInteractionEnabled(true);
  titleLabel_->addGestureRecognizer(titleLongPress_);
  imageTap_ = std::make_shared<UITapGestureRecognizer>(target, on(&InkmoorTV::onImageTapped));
  imageView_->setUserInteractionEnabled(true);
  imageView_->addGestureRecognizer(imageTap_);
  // A swipe recognizer is given one direction here, so left and right each get their own, both on
  // the root view.
  auto right = std::make_shared<UISwipeGestureRecognizer>(target, on(&InkmoorTV::onSwipeRight));
  right->setDirection(UISwipeGestureRecognizerDirectionRight);
  auto left = std::make_shared<UISwipeGestureRecognizer>(target, on(&InkmoorTV::onSwipeLeft));
  left->setDirection(UISwipeGestureRecognizerDirectionLeft);
  swipeRight_ = right;
  swipeLeft_ = left;
  view()->addGestureRecognizer(swipeRight_);
  view()->addGestureRecognizer(swipeLeft_);
  // Three recognizers share one handler because a recognizer can be attached to only one view at a
  // time; adding it to a second would take it from the first.
  avatarTap_ = std::make_shared<UITapGestureRecognizer>(target, on(&InkmoorTV::onUserTapped));
  userTap_ = std::make_shared<UITapGestureRecognizer>(target, on(&InkmoorTV::onUserTapped));
  glopsTap_ = std::make_shared<UITapGestureRecognizer>(target, on(&InkmoorTV::onUserTapped));
  const std::pair<std::shared_ptr<UIView>, std::shared_ptr<UIGestureRecognizer>> taps[] = {
      {creatorAvatar_, avatarTap_}, {creatorLabel_, userTap_}, {creatorGlopLabel_, glopsTap_}};
  for (const auto& [v, tap] : taps) {
    v->setUserInteractionEnabled(true);
    v->addGestureRecognizer(tap);
  }
}

// Computes all frames from the current bounds, so it can be run again whenever they change. In a
// view of 1024 by 768, top is 116, the image side 512, the column's x 556 and its width 448.
void InkmoorTV::placeViews() {
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  scroller_->setFrame(CGRectMake(0, 0, w, kStripHeight));
  iconsView_->setFrame(CGRectMake(0, 4, w, kIconStrip));
  const CGFloat top = kStripHeight + 16;
  // The square image takes the height left under the strip or half the width, whichever is
  // smaller: min(768 - 116 - 20, 512) is 512. A very low view would give a negative side, which is
  // raised to 0.
  const CGFloat side = std::max<CGFloat>(0, std::min(h - top - kMargin, w * 0.5));
  imageView_->setFrame(CGRectMake(kMargin, top, side, side));
  const CGFloat x = kMargin + side + 24, cw = std::max<CGFloat>(0, w - x - kMargin);
  titleLabel_->setFrame(CGRectMake(x, top, cw, 34));
  // The three icons get one and the same frame here, and the three count labels another. The call
  // to layoutRatingLabels stands last, after these starting frames are set.
  for (auto* icon : {&heartImage_, &rulesImage_, &viewsImage_}) (*icon)->setFrame(CGRectMake(x, top + 46, 16, 16));
  for (auto* l : {&heartLabel_, &rulesLabel_, &viewsLabel_}) (*l)->setFrame(CGRectMake(x, top + 44, 40, 20));
  creatorAvatar_->setFrame(CGRectMake(x, top + 78, 50, 50));
  // The offset of 62 is the avatar's width of 50 plus a gap of 12; the same amount comes off the
  // column's width.
  creatorLabel_->setFrame(CGRectMake(x + 62, top + 80, cw - 62, 24));
  creatorGlopLabel_->setFrame(CGRectMake(x + 62, top + 106, cw - 62, 20));
  // The control fills a narrow column but stops at 360, so a column of 448 leaves 88 free.
  ratingSegment_->setFrame(CGRectMake(x, top + 142, std::min<CGFloat>(cw, 360), 44));
  descriptionView_->setFrame(CGRectMake(x, top + 200, cw, 110));
  // Comments fill what is left between the description and the button, which is anchored to the
  // bottom edge. At height 768 they run from 438 to 692, 12 above the button at 704. At height 500
  // the sum is -14, so the page gets height 0.
  const CGFloat commentsTop = top + 322, buttonTop = h - kMargin - 44;
  commentsWebView_->setFrame(CGRectMake(x, commentsTop, cw, std::max<CGFloat>(0, buttonTop - 12 - commentsTop)));
  commentButton_->setFrame(CGRectMake(x, buttonTop, 200, 44));
  layoutRatingLabels();
}

// Puts a newly made control in the place of the old one, copying titles, frame and resizing mask
// and connecting ratingChanged again. The selected segment is not copied.
void InkmoorTV::replaceRatingSegment() {
  // This reference keeps the old control alive while its properties are read and until it has left
  // the view tree.
  auto old = ratingSegment_;
  std::vector<std::string> titles;
  // Titles are read from the control, not from the list in buildViews, so titles changed since
  // then carry over.
  for (size_t i = 0; i < old->numberOfSegments(); ++i) titles.push_back(old->titleForSegmentAtIndex(i));
  auto fresh = std::make_shared<UISegmentedControl>(titles);
  fresh->setFrame(old->frame());
  fresh->setAutoresizingMask(old->autoresizingMask());
  IMStyle::styleSegment(*fresh);
  std::weak_ptr<InkmoorTV> weak = self();
  fresh->addTarget(
      self(), [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto me = weak.lock()) me->ratingChanged();
      },
      UIControlEventValueChanged);
  // Inserting before removing lets the new control take the old one's place in the stacking order.
  // An old control without a superview is still replaced in the member, but nothing is added to a
  // view.
  if (auto parent = old->superview()) parent->insertSubviewAbove(fresh, old);
  old->removeFromSuperview();
  ratingSegment_ = fresh;
}

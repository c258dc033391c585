#pragma once
// The community TV's landscape screen on tablets: the icon strip along the
// top, the selected sketch's image, title, creator, counters, rating,
// description and comments, and a button to write a comment. It owns no
// data: the shared data source's notifications drive it. Rating and
// comment posts carry the sketch that was shown when the user acted, and
// a comment written for one sketch is dropped once the user moved on.
// Gestures, rating and links are in InkmoorTVActions.cpp, comments in
// InkmoorTVComments.cpp, the views' placement in InkmoorTVLayout.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_date_formatters.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIViewController.h"
#include "platform/web/WKNavigationDelegate.h"

class IMTVAvatar;
class IMTVDataSource;
class IMTVIconsView;
class IMTVScroller;
class UIBarButtonItem;
class UIButton;
class UIGestureRecognizer;
class UIImageView;
class UILabel;
class UISegmentedControl;
class UIView;
class WKWebView;

class InkmoorTV : public UIViewController, public WKNavigationDelegate {
 public:
  static constexpr uint64_t kNoIcon = 0xFFFFFFFF;

  InkmoorTV();
  ~InkmoorTV() override;
  InkmoorTV(const InkmoorTV&) = delete;
  InkmoorTV& operator=(const InkmoorTV&) = delete;
  static std::shared_ptr<InkmoorTV> make();
  std::string className() const override { return "InkmoorTV"; }

  const std::shared_ptr<IMTVDataSource>& dataSource() const { return dataSource_; }
  // Stores the data source and hands it to the icon strip.
  void setDataSource(const std::shared_ptr<IMTVDataSource>& source);
  uint64_t selectedIcon() const { return selectedIcon_; }
  // The comments shown, the device's own ones included until the service answers.
  const std::vector<NSAny>& comments() const { return comments_; }
  const NSDateFormatter& dateFormatter() const { return dateFormatter_; }

  // --- Notifications (also called directly; the argument may be nil) ---
  void onSketchesChanged(const NSNotification* note = nullptr);
  void onSketchesExtended(const NSNotification* note = nullptr);
  void onSketchDataChanged(const NSNotification* note = nullptr);

  // Shows sketch `index`: clears the details until its record arrives.
  void selectIcon(uint64_t index);

  // --- Actions ---
  void changeFeedTapped();
  void closeTapped();
  void commentTapped();
  void cancelComment();
  void ratingChanged();
  void iconTapped(UIGestureRecognizer& recognizer);
  void onImageTapped(UIGestureRecognizer& recognizer);
  void onUserTapped(UIGestureRecognizer& recognizer);
  void onSwipeLeft(UIGestureRecognizer& recognizer);
  void onSwipeRight(UIGestureRecognizer& recognizer);
  void onTitleLongPress(UIGestureRecognizer& recognizer);
  // The title's menu chose button `index` (0: "Copy link").
  void titleMenuChose(long index);

  // --- Comments and counters ---
  void postComment(const std::string& text);
  void renderHTMLComments();
  void layoutRatingLabels();
  // Places a counter's icon and label from `x`; returns where the next starts.
  float placeRating(UIView& icon, UILabel& label, float x);

  // --- View lifecycle ---
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void viewWillTransitionToSize(CGSize size) override;
  bool prefersStatusBarHidden() const override { return true; }

  // --- The comments view's navigation delegate ---
  void decidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didFinishNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>& navigation) override;

  // --- Outlets ---
  const std::shared_ptr<UIButton>& commentButton() const { return commentButton_; }
  const std::shared_ptr<WKWebView>& commentsWebView() const { return commentsWebView_; }
  const std::shared_ptr<IMTVAvatar>& creatorAvatar() const { return creatorAvatar_; }
  const std::shared_ptr<UILabel>& creatorGlopLabel() const { return creatorGlopLabel_; }
  const std::shared_ptr<UILabel>& creatorLabel() const { return creatorLabel_; }
  const std::shared_ptr<WKWebView>& descriptionView() const { return descriptionView_; }
  const std::shared_ptr<IMTVIconsView>& iconsView() const { return iconsView_; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UISegmentedControl>& ratingSegment() const { return ratingSegment_; }
  const std::shared_ptr<IMTVScroller>& scroller() const { return scroller_; }
  const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<UIImageView>& heartImage() const { return heartImage_; }
  const std::shared_ptr<UIImageView>& rulesImage() const { return rulesImage_; }
  const std::shared_ptr<UIImageView>& viewsImage() const { return viewsImage_; }
  const std::shared_ptr<UILabel>& heartLabel() const { return heartLabel_; }
  const std::shared_ptr<UILabel>& rulesLabel() const { return rulesLabel_; }
  const std::shared_ptr<UILabel>& viewsLabel() const { return viewsLabel_; }
  // The gesture recognizers, for tests that act as the user.
  const std::shared_ptr<UIGestureRecognizer>& imageTap() const { return imageTap_; }
  const std::shared_ptr<UIGestureRecognizer>& userTap() const { return userTap_; }
  const std::shared_ptr<UIGestureRecognizer>& swipeLeft() const { return swipeLeft_; }
  const std::shared_ptr<UIGestureRecognizer>& swipeRight() const { return swipeRight_; }
  const std::shared_ptr<UIGestureRecognizer>& titleLongPress() const { return titleLongPress_; }
  const std::shared_ptr<UIBarButtonItem>& changeFeedItem() const { return changeFeedItem_; }

 private:
  std::shared_ptr<InkmoorTV> self();
  // The views the interface file would make (InkmoorTVLayout.cpp).
  void buildViews();
  void themeViews();
  void addGestures();
  void placeViews();
  // A rating control in the old one's place, with no segment selected.
  void replaceRatingSegment();
  void fadeDetails(float alpha, bool withHeart);
  void showComposer();
  std::shared_ptr<UIViewController> navigationHost();

  std::vector<NSAny> comments_;
  NSDateFormatter dateFormatter_;
  uint64_t selectedIcon_ = kNoIcon;
  std::shared_ptr<IMTVDataSource> dataSource_;
  std::shared_ptr<UIButton> commentButton_;
  std::shared_ptr<WKWebView> commentsWebView_;
  std::shared_ptr<IMTVAvatar> creatorAvatar_;
  std::shared_ptr<UILabel> creatorGlopLabel_, creatorLabel_;
  std::shared_ptr<WKWebView> descriptionView_;
  std::shared_ptr<IMTVIconsView> iconsView_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UISegmentedControl> ratingSegment_;
  std::shared_ptr<IMTVScroller> scroller_;
  std::shared_ptr<UILabel> titleLabel_;
  std::shared_ptr<UIImageView> heartImage_, rulesImage_, viewsImage_;
  std::shared_ptr<UILabel> heartLabel_, rulesLabel_, viewsLabel_;
  std::shared_ptr<UIGestureRecognizer> imageTap_, userTap_, glopsTap_, avatarTap_, swipeLeft_, swipeRight_,
      titleLongPress_;
  std::shared_ptr<UIBarButtonItem> changeFeedItem_;
  std::vector<NSNotificationObserverToken> tokens_;
};

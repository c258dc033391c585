// The viewer follows the data source: a selection clears the details and
// disables rating and commenting at once; the sketch record, when it
// arrives for the sketch still selected, fills and enables them.
#include "canvas/SketchViewHost.h"
#include "community/InkmoorTV.h"

#include <cstdio>

#include "community/IMNetwork.h"
#include "community/IMTVAvatar.h"
#include "community/IMTVDataSource.h"
#include "community/IMTVIconsView.h"
#include "community/IMTVThumbsViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_url.h"
#include "platform/net/UIImageViewURL.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/web/WKWebView.h"
#include "util/html_text.h"
#include "util/json_get.h"

InkmoorTV::InkmoorTV() {
  // A fixed zone and the en_US_POSIX locale make the pattern read the same on every device; with
  // the user's own locale, the 12 or 24 hour setting or another calendar could change the result.
  dateFormatter_.setTimeZoneSecondsFromGMT(0);
  dateFormatter_.setLocaleIdentifier("en_US_POSIX");
  dateFormatter_.setDateFormat("yyyy-MM-dd HH:mm:ss");
}

InkmoorTV::~InkmoorTV() {
  // The observer is removed by its raw address, because inside the destructor no shared pointer to
  // this object can be made any more.
  NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const void*>(this));
  if (imageView_) setImage(imageView_, std::nullopt, nullptr);
}

std::shared_ptr<InkmoorTV> InkmoorTV::make() {
  // The observers are added here and not in the constructor because they need a shared pointer to
  // the finished object. Their blocks hold it weakly, so being registered does not keep a closed
  // screen alive. Notifications may arrive before the view is loaded, so the handlers check for
  // that themselves.
  auto tv = std::make_shared<InkmoorTV>();
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<InkmoorTV> weak = tv;
  center->addObserver(tv, IMTVSketchesChangedNotification, NSAny(), [weak](const NSNotification& n) {
    if (auto me = weak.lock()) me->onSketchesChanged(&n);
  });
  center->addObserver(tv, IMTVSketchesExtendedNotification, NSAny(), [weak](const NSNotification& n) {
    if (auto me = weak.lock()) me->onSketchesExtended(&n);
  });
  center->addObserver(tv, IMTVSketchDataChangedNotification, NSAny(), [weak](const NSNotification& n) {
    if (auto me = weak.lock()) me->onSketchDataChanged(&n);
  });
  return tv;
}

std::shared_ptr<InkmoorTV> InkmoorTV::self() { return std::static_pointer_cast<InkmoorTV>(sharedController()); }

void InkmoorTV::setDataSource(const std::shared_ptr<IMTVDataSource>& source) {
  dataSource_ = source;
  // The strip does not exist until the view is loaded; viewDidLoad hands over a source that was
  // set earlier.
  if (iconsView_) iconsView_->setDataSource(source);
}

// --- Lifecycle ---

void InkmoorTV::viewDidLoad() {
  SketchViewHost::logEvent("imtvLandscape");
  themeViews();
  addGestures();
  std::weak_ptr<InkmoorTV> weak = self();
  iconsView_->setDataSource(dataSource_);
  iconsView_->setSelectBlock([weak](int32_t index) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (auto me = weak.lock(); me && index >= 0) me->selectIcon(static_cast<uint64_t>(index));
  });
  changeFeedItem_ = UIBarButtonItem::itemWithTitle(NSLocalizedString("Change feed", ""), UIBarButtonItemStylePlain,
                                                   [weak](UIBarButtonItem&) {
                                                     if (auto me = weak.lock()) me->changeFeedTapped();
                                                   });
  navigationItem().setRightBarButtonItem(changeFeedItem_);
  for (auto* icon : {&heartImage_, &rulesImage_, &viewsImage_}) (*icon)->setAlpha(0);
  // With no icon selected, the stored index differs from the source's selection. That matters when
  // the source is past its first page: onSketchesChanged then selects nothing, and
  // onSketchDataChanged sees the difference and selects.
  selectedIcon_ = kNoIcon;
  onSketchesChanged();
  onSketchDataChanged();
}

void InkmoorTV::viewWillAppear(bool) {
  // The order counts: the first call may select a sketch again, which clears the details, and the
  // second fills them from the record. The other way round, the details would be left empty and
  // the rating disabled.
  onSketchesChanged();
  onSketchDataChanged();
}

void InkmoorTV::viewWillDisappear(bool) {
  if (dataSource_) dataSource_->storeFeedDefaults();
}

void InkmoorTV::viewWillLayoutSubviews() { placeViews(); }

void InkmoorTV::viewWillTransitionToSize(CGSize size) {
  auto nav = navigationController();
  // Only a pushed screen swaps itself; as the TV's root it is swapped by the TV.
  if (size.width >= size.height || !nav || nav->topViewController() != sharedController() ||
      nav->viewControllers().size() < 2)
    return;
  auto grid = IMTVThumbsViewController::make();
  // The grid takes the data source before the pop, which may release the last reference to this
  // screen; after it, only local variables are used.
  grid->setImDataSource(dataSource_);
  grid->setHidesBottomBarWhenPushed(true);
  nav->popViewControllerAnimated(false);
  nav->pushViewController(grid, false);
}

// --- What the data source tells ---

void InkmoorTV::onSketchesChanged(const NSNotification*) {
  if (!dataSource_ || !isViewLoaded()) return;
  // A feed title may be something other than a string, for instance after a user link in the
  // comments, and then the title is left empty.
  setTitle(dataSource_->feedTitle().isString() ? dataSource_->feedTitle().string() : "");
  iconsView_->reloadData();
  // Later pages only lengthen the list, so the sketch being viewed is left alone; selecting it
  // again would clear its details.
  if (dataSource_->page() < 2) selectIcon(dataSource_->selection());
}

void InkmoorTV::onSketchesExtended(const NSNotification*) {
  if (iconsView_) iconsView_->extendData();
}

void InkmoorTV::selectIcon(uint64_t index) {
  // This check covers the callers too, so a swipe may pass an index one past the end. An empty
  // list rejects index 0 as well.
  if (!dataSource_ || !isViewLoaded() || index >= dataSource_->sketches().size()) return;
  // The index is stored before the source is told. Should setSelection notify at once,
  // onSketchDataChanged finds the two equal and does not select again.
  selectedIcon_ = index;
  if (dataSource_->selection() != index) dataSource_->setSelection(index);
  iconsView_->scrollTo(index);
  // The list entry supplies the title, nickname and image straight away; the rest waits for the
  // full record.
  const NSAny& entry = dataSource_->sketches()[index];
  titleLabel_->setText(json_get_string(entry, SketchTitle, ""));
  creatorLabel_->setText(json_get_string(entry, SketchUserNickname, ""));
  creatorGlopLabel_->setText("");
  descriptionView_->loadHTMLString("", nullptr);
  commentsWebView_->loadHTMLString("", nullptr);
  ratingSegment_->setSelectedSegmentIndex(UISegmentedControlNoSegment);
  ratingSegment_->setEnabled(false);
  comments_.clear();
  commentButton_->setEnabled(false);
  for (auto* label : {&heartLabel_, &rulesLabel_, &viewsLabel_}) (*label)->setText("");
  fadeDetails(0, true);
  char size[32];
  // The suffix asks for an image of 600 points in device pixels: at scale 2 it is "=s1200".
  std::snprintf(size, sizeof size, "=s%0.0f", 600 * UIScreen::mainScreen()->scale());
  setImage(imageView_, json_get_string(entry, SketchImage, "") + size, view());
}

void InkmoorTV::fadeDetails(float alpha, bool withHeart) {
  UIView::animateWithDuration(0.25, [this, alpha, withHeart] {
    // The image is faded out here but not back in. The heart has its own flag so that a record
    // without hearts leaves it at the zero that selectIcon gave it.
    if (alpha == 0) imageView_->setAlpha(0);
    if (withHeart) {
      heartImage_->setAlpha(alpha);
      heartLabel_->setAlpha(alpha);
    }
    for (auto* v : {&rulesImage_, &viewsImage_}) (*v)->setAlpha(alpha);
    for (auto* v : {&rulesLabel_, &viewsLabel_}) (*v)->setAlpha(alpha);
  });
}

void InkmoorTV::onSketchDataChanged(const NSNotification*) {
  if (!dataSource_ || !isViewLoaded()) return;
  // The source's selection can change without this screen, so the viewer catches up before it
  // reads the record.
  if (selectedIcon_ != dataSource_->selection()) selectIcon(dataSource_->selection());
  const NSAny& data = dataSource_->sketchData();
  // The record may still be that of a sketch selected earlier. Its id must match the current one,
  // otherwise the details stay cleared and disabled until the right record comes.
  if (!data.isDictionary() || json_get_uint64(data, "id", 0) != dataSource_->sketchId()) return;
  creatorGlopLabel_->setText(NSNumberFormatter().stringFromNumber(NSAny(json_get_int(data, "creatorGlops", 0))) +
                             " glops");
  creatorLabel_->setText(html_to_plain_text(json_get_string(data, "creatorNickname", "Anonymous")));
  creatorAvatar_->setImageUrl(json_get_string(data, "creatorAvatar", IMTVDataSource::defaultAvatarUrl()));
  std::string description = dataSource_->getSyncedFileNamed("Description.html").stringValue();
  html_template_fill(description, data);
  // The base address lets relative links and images in the filled template resolve against the
  // community's server.
  descriptionView_->loadHTMLString(description, NSURL::URLWithString(IMNetwork::urlStringWithPath("")));
  const int hearts = json_get_int(data, "heartsReceived", 0);
  heartLabel_->setText(std::to_string(hearts));
  rulesLabel_->setText(std::to_string(json_get_int(data, "rateRules", 0)));
  viewsLabel_->setText(std::to_string(json_get_int(data, "viewCount", 0)));
  // The texts must be set first: the layout measures the labels and reads the heart count from its
  // label.
  layoutRatingLabels();
  fadeDetails(1, hearts != 0);
  // The words stand in segment order and must agree with ratingChanged: 0 is "rules", 1 "piggy", 2
  // "sucks". Any other word, such as the default "none", leaves no segment selected.
  static const char* const kWords[] = {"rules", "piggy", "sucks"};
  const std::string rating = json_get_string(data, "userRating", "none");
  long segment = UISegmentedControlNoSegment;
  for (long i = 0; i < 3; ++i)
    if (rating == kWords[i]) segment = i;
  if (segment != UISegmentedControlNoSegment) {
    ratingSegment_->setSelectedSegmentIndex(segment);
  } else {
    ratingSegment_->setSelectedSegmentIndex(UISegmentedControlNoSegment);
    if (UIDevice::currentDevice()->systemVersionValue() >= 13) replaceRatingSegment();
  }
  // Enabling comes after the possible replacement above, so that it reaches the control now on
  // screen.
  ratingSegment_->setEnabled(true);
  commentButton_->setEnabled(true);
  // The whole list is replaced, so comments added on the device give way to the record's.
  // Rendering comes after it.
  comments_ = json_get_array(data, "comments", NSAny::array()).arrayItems();
  renderHTMLComments();
}

// --- Counters ---

void InkmoorTV::layoutRatingLabels() {
  float x = static_cast<float>(titleLabel_->frame().origin.x);
  // A count of zero takes up no room: the next counter starts at the title's left edge instead.
  if (heartLabel_->text() != "0") x = placeRating(*heartImage_, *heartLabel_, x);
  x = placeRating(*rulesImage_, *rulesLabel_, x);
  placeRating(*viewsImage_, *viewsLabel_, x);
}

// With x = 100, an icon 16 wide and a label 20 wide, the icon is centered at 108, the label starts
// at 120 and is centered at 130, and 150 is returned. Only horizontal positions change. The label
// is sized to its text first, because its width decides where the next counter starts.
float InkmoorTV::placeRating(UIView& icon, UILabel& label, float x) {
  icon.setCenter(CGPointMake(x + 8, icon.center().y));
  const float x2 = x + static_cast<float>(icon.frame().size.width) + 4;
  label.sizeToFit();
  const float width = static_cast<float>(label.frame().size.width);
  label.setCenter(CGPointMake(x2 + width / 2, label.center().y));
  return x2 + width + 10;
}

// What the user does on the viewer besides commenting: moving between
// sketches, opening the image, the creator's sketches, copying the link,
// rating, changing the feed, and the links of the comments view, which
// never navigates in place.
#include <cstdlib>

#include "canvas/SketchViewHost.h"
#include "community/IMNetwork.h"
#include "community/IMTVDataSource.h"
#include "community/IMTVFeedsTable.h"
#include "community/IMWebViewController.h"
#include "community/InkmoorTV.h"
#include "panels/IMNavigationController.h"
#include "platform/foundation/ns_bundle.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_url.h"
#include "platform/photobrowser/PhotoPagerViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/web/WKWebView.h"
#include "util/json_get.h"

namespace {

// A recognizer can report several states for one gesture; acting on the end alone makes each
// gesture count once.
bool ended(const UIGestureRecognizer& g) { return g.state() == UIGestureRecognizerStateEnded; }

// The decimal number right after the first "/user/" of `address`.
std::optional<int32_t> user_after_marker(const std::string& address) {
  const size_t at = address.find("/user/");
  if (at == std::string::npos) return std::nullopt;
  // The 6 is the length of "/user/", so parsing starts at the first character after it.
  const char* start = address.c_str() + at + 6;
  char* end = nullptr;
  const long long n = std::strtoll(start, &end, 10);
  // No digits leave `end` at `start`. A number too long for strtoll is clamped to the limits of
  // long long, which the range test also refuses. So "/user/42/x" gives 42, while "/user/me" and
  // "/user/9999999999" give nothing.
  if (end == start || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(n);
}

}  // namespace

// --- Moving between sketches ---

void InkmoorTV::iconTapped(UIGestureRecognizer& recognizer) {
  auto icon = recognizer.view();
  // The icon's tag is its index in the list; a negative tag is refused before the cast to
  // unsigned.
  if (ended(recognizer) && icon && icon->tag() >= 0) selectIcon(static_cast<uint64_t>(icon->tag()));
}

void InkmoorTV::onSwipeLeft(UIGestureRecognizer& recognizer) {
  // The upper end is left to selectIcon: with five sketches and the last one, 4, selected, it is
  // passed 5 and returns without a change.
  if (ended(recognizer) && dataSource_) selectIcon(dataSource_->selection() + 1);
}

void InkmoorTV::onSwipeRight(UIGestureRecognizer& recognizer) {
  // The lower end is tested before subtracting, because selectIcon takes an unsigned index and
  // cannot be given -1.
  if (ended(recognizer) && dataSource_ && dataSource_->selection() > 0) selectIcon(dataSource_->selection() - 1);
}

void InkmoorTV::onImageTapped(UIGestureRecognizer& recognizer) {
  auto nav = navigationController();
  if (!ended(recognizer) || !dataSource_ || !nav) return;
  auto pager = std::make_shared<PhotoPagerViewController>(dataSource_, static_cast<long>(dataSource_->selection()));
  nav->pushViewController(pager, true);
}

void InkmoorTV::onUserTapped(UIGestureRecognizer& recognizer) {
  if (!ended(recognizer) || !dataSource_) return;
  const NSAny& data = dataSource_->sketchData();
  const uint64_t creator = json_get_uint64(data, "creator", 0);
  // The creator's number comes from the full record, not the list entry. Zero means that none is
  // known, so the tap does nothing.
  if (creator == 0) return;
  // Key and title are set before the feed, so that the source already holds the values that belong
  // to the new feed when setFeed is called. The other two places that change the feed keep the
  // same order.
  dataSource_->setFeedKey(std::to_string(creator));
  dataSource_->setFeedTitle(json_get_string(data, "creatorNickname", "Anonymous") + " sketches");
  dataSource_->setFeed(12);
}

// --- The title's menu ---

void InkmoorTV::onTitleLongPress(UIGestureRecognizer& recognizer) {
  // The menu opens as soon as the press is recognized, while the finger is still down; the later
  // states of the same press are ignored so that it is not presented twice.
  if (recognizer.state() != UIGestureRecognizerStateBegan) return;
  auto sheet = UIAlertController::alertControllerWithTitle("", "", UIAlertControllerStyleActionSheet);
  std::weak_ptr<InkmoorTV> weak = self();
  sheet->addAction(UIAlertAction::actionWithTitle(NSLocalizedString("Copy link", ""), UIAlertActionStyleDefault,
                                                  [weak](UIAlertAction&) {
                                                    if (auto me = weak.lock()) me->titleMenuChose(0);
                                                  }));
  // The popover points at the text and not at the whole label, which may be much wider. The
  // rectangle uses the label's frame origin, which is in its superview's coordinates, so the
  // superview is the source view.
  const CGSize fitting = titleLabel_->sizeThatFits(titleLabel_->bounds().size);
  if (auto popover = sheet->popoverPresentationController()) {
    popover->setSourceView(titleLabel_->superview());
    popover->setSourceRect(CGRectMake(titleLabel_->frame().origin.x, titleLabel_->frame().origin.y, fitting.width,
                                      fitting.height));
  }
  presentViewController(sheet, true);
}

void InkmoorTV::titleMenuChose(long index) {
  if (index != 0 || !dataSource_) return;
  // The sketch id is read when the button is chosen, not when the menu opened. For sketch 42 the
  // copied text is the community's base address followed by "/sketch/42".
  UIPasteboard::generalPasteboard()->setString(IMNetwork::urlStringWithPath("") + "/sketch/" +
                                               std::to_string(dataSource_->sketchId()));
}

// --- Rating ---

void InkmoorTV::ratingChanged() {
  // Without a key in string form a vote cannot be sent under an account, so nothing is posted or
  // stored.
  if (!dataSource_ || !dataSource_->apiKey().isString()) return;
  SketchViewHost::logEvent("imtvRate");
  const long segment = ratingSegment_->selectedSegmentIndex();
  // Segments 1 and 2 are named; every other value, including no selection, counts as "rules".
  const std::string word = segment == 1 ? "piggy" : segment == 2 ? "sucks" : "rules";
  const uint64_t sketch = dataSource_->sketchId();
  std::weak_ptr<InkmoorTV> weak = self();
  IMNetwork::postTo(IMNetwork::urlStringWithPath("/rate"),
                    NSAny::dictionary({{"key", dataSource_->apiKey()}, {"rating", word}, {"which", sketch}}),
                    [weak, sketch](const NSAny& reply) {
                      auto me = weak.lock();
                      // The reply may come after the user has moved on. It is used only if the
                      // sketch voted on is still the current one, or its count would appear under
                      // another sketch.
                      if (!me || !reply.isDictionary() || me->dataSource_->sketchId() != sketch) return;
                      // The nil default tells a missing count from a real one, so an answer
                      // without "rules" leaves the label as it is.
                      const NSAny rules = json_get_string(reply, "rules", nullptr);
                      if (rules.isNil()) return;
                      me->rulesLabel_->setText(rules.string());
                      // The new count may be wider or narrower, so the counters are placed again.
                      me->layoutRatingLabels();
                    });
  // The vote goes into the local record at once, without waiting for the reply, so filling the
  // details again selects the same segment. A copy is changed and then handed back through
  // setSketchData; if there is no record yet, it starts from an empty dictionary.
  NSAny data = dataSource_->sketchData().isDictionary() ? dataSource_->sketchData().mutableCopy() : NSAny::dictionary();
  data.setObject(word, "userRating");
  dataSource_->setSketchData(data);
}

// --- The feed ---

void InkmoorTV::changeFeedTapped() {
  if (!dataSource_) return;
  auto chooser = IMTVFeedsTable::make();
  chooser->setFeed(dataSource_->feed());
  // The counts from the user's record become plain flags; a missing count reads as 0 and so as
  // false.
  chooser->setUserHasSketches(json_get_int(dataSource_->userInfo(), "sketches", 0) != 0);
  chooser->setUserHasFriends(json_get_int(dataSource_->userInfo(), "fanOf", 0) != 0);
  std::weak_ptr<IMTVFeedsTable> weakChooser = chooser;
  std::weak_ptr<InkmoorTV> weak = self();
  // The chooser owns this block, so a strong reference to itself would keep it alive for good. The
  // viewer is held weakly too, and a choice made after either is gone is dropped.
  chooser->setFeedChangedBlock([weakChooser, weak] {
    auto me = weak.lock();
    auto c = weakChooser.lock();
    if (!me || !c || !me->dataSource_) return;
    // An empty title is stored as nil, which onSketchesChanged shows as an empty screen title.
    me->dataSource_->setFeedTitle(c->title().empty() ? NSAny() : NSAny(c->title()));
    me->dataSource_->setFeedKey(c->key());
    me->dataSource_->setFeed(c->feed());
    me->dismissViewControllerAnimated(true);
  });
  auto nav = IMNavigationController::make(chooser);
  nav->setModalPresentationStyle(UIModalPresentationPopover);
  nav->setPreferredContentSize(CGSizeMake(280, chooser->heightForPopover()));
  // The style must be set to popover before this is asked for, as UIKit gives a popover controller
  // only for that style. It needs an anchor before it is presented, here the button that opened
  // it.
  if (auto popover = nav->popoverPresentationController()) {
    popover->setBarButtonItem(changeFeedItem_);
    IMStyle::stylePopoverController(*popover);
  }
  presentViewController(nav, true);
}

void InkmoorTV::closeTapped() {
  if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
}

// --- Links of the comments view ---

void InkmoorTV::decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                                std::function<void(WKNavigationActionPolicy)> decisionHandler) {
  const WKNavigationType type = action.navigationType();
  // The decision is given first, because WebKit requires the handler to be called exactly once and
  // several paths below return early. Type "other" covers loads the application starts itself,
  // such as the rendered comments; everything else is cancelled and answered below.
  decisionHandler(type == WKNavigationTypeOther ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
  auto url = action.request().URL();
  if (!url) return;
  const std::string address = url->absoluteString();
  if (url->scheme() == "mailto") {
    UIApplication::sharedApplication()->openURL(address);
  } else if (auto user = user_after_marker(address)) {
    if (!dataSource_) return;
    dataSource_->setFeedKey(std::to_string(*user));
    // The link carries only the user's number, not a name, so the title is left nil.
    dataSource_->setFeedTitle(NSAny());
    dataSource_->setFeed(12);
  } else if (type == WKNavigationTypeLinkActivated) {
    auto nav = navigationController();
    if (!nav) return;
    auto page = IMWebViewController::make();
    page->setMiniMode(true);
    page->setStartPage(address);
    nav->pushViewController(page, true);
  }
}

// Comments: written in the composer, shown at once as the device's own
// comment and replaced by the service's stored one when it answers. A
// comment belongs to the sketch shown when the user began writing it: it
// is not sent after the user moved on, and an answer that comes back after
// the user moved on does not touch the next sketch's list.
#include <algorithm>

#include "canvas/SketchViewHost.h"
#include "community/IMNetwork.h"
#include "community/IMTVCommentPost.h"
#include "community/IMTVDataSource.h"
#include "community/InkmoorTV.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/web/WKWebView.h"
#include "util/html_text.h"
#include "util/json_get.h"

// Two stages: this opens the sheet, and the post block hands the text to postComment. The blocks
// hold the viewer and the composer weakly. The composer owns its bar buttons, so a strong
// reference from the Post button back to it would keep both alive after the sheet has gone.
void InkmoorTV::commentTapped() {
  if (!dataSource_) return;
  auto composer = IMTVCommentPost::make();
  composer->setTitle(NSLocalizedString("Comment", ""));
  std::weak_ptr<InkmoorTV> weak = self();
  std::weak_ptr<IMTVCommentPost> weakComposer = composer;
  composer->navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithTitle(NSLocalizedString("Cancel", ""), UIBarButtonItemStylePlain, [weak](UIBarButtonItem&) {
        if (auto me = weak.lock()) me->cancelComment();
      }));
  composer->navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithTitle(NSLocalizedString("Post", ""), UIBarButtonItemStyleDone, [weakComposer](UIBarButtonItem&) {
        if (auto c = weakComposer.lock()) c->post();
      }));
  // The sketch id is read now, while the sheet opens, and copied into the block. Reading it inside
  // the block would compare the current sketch with itself and let a late comment through.
  const uint64_t sketch = dataSource_->sketchId();
  composer->setPostBlock([weak, sketch](const std::string& text) {
    auto me = weak.lock();
    if (!me) return;
    // Dismissal comes before the checks, so the sheet closes even when the text is empty or the
    // sketch has changed; in those cases nothing is sent.
    me->dismissViewControllerAnimated(true);
    if (!text.empty() && me->dataSource_ && me->dataSource_->sketchId() == sketch) me->postComment(text);
  });
  auto sheet = UINavigationController::make(composer);
  sheet->setPreferredContentSize(CGSizeMake(492, 132));
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  presentViewController(sheet, true);
}

void InkmoorTV::cancelComment() { dismissViewControllerAnimated(true); }

// Adds a provisional entry, renders it, sends the request, then adds the comment to the data
// source's sketch data as well. Without a data source or a string API key it returns before
// anything is shown or sent.
void InkmoorTV::postComment(const std::string& text) {
  if (!dataSource_ || !dataSource_->apiKey().isString()) return;
  SketchViewHost::logEvent("imtvComment");
  // Index the provisional entry is about to take, remembered for the reply. With three comments n
  // is 3, the push puts the new one at index 3, and the answer overwrites that place.
  const size_t n = comments_.size();
  // One instant serves as both date and reference, so the label describes an age of zero.
  const NSAny now = NSDate::date();
  comments_.push_back(NSAny::dictionary({
      {"comment", text},
      {"timeago", NSRelativeDateTimeFormatter::localizedStringForDate(now, now)},
      {"userAvatar", dataSource_->userAvatar()},
      {"userId", std::to_string(dataSource_->userId())},
      {"userNickname", dataSource_->userNickname()},
  }));
  renderHTMLComments();
  const uint64_t sketch = dataSource_->sketchId();
  std::weak_ptr<InkmoorTV> weak = self();
  IMNetwork::postTo(IMNetwork::urlStringWithPath("/comment"),
                    NSAny::dictionary({{"key", dataSource_->apiKey()},
                                       {"comment", text},
                                       {"which", sketch},
                                       {"type", "sketch"}}),
                    [weak, n, sketch](const NSAny& reply) {
                      auto me = weak.lock();
                      // A reply that is not a dictionary leaves the provisional entry standing in
                      // the list.
                      if (!me || !reply.isDictionary() || !me->dataSource_ || me->dataSource_->sketchId() != sketch)
                        return;
                      // The list may have been refilled with fewer entries since the post. If n is
                      // 3 and only two are left, index 3 does not exist, so the reply is appended.
                      if (n < me->comments_.size()) {
                        me->comments_[n] = reply;
                      } else {
                        me->comments_.push_back(reply);
                      }
                      me->renderHTMLComments();
                    });
  // Sketch data is changed through a mutable copy and handed back with setSketchData; if it is not
  // a dictionary, an empty one is started. A missing "comments" array likewise starts empty.
  NSAny data = dataSource_->sketchData().isDictionary() ? dataSource_->sketchData().mutableCopy() : NSAny::dictionary();
  NSAny list = json_get_array(data, "comments", NSAny::array()).mutableCopy();
  list.addObject(NSAny::dictionary({{"comment", text},
                                    {"userAvatar", dataSource_->userAvatar()},
                                    {"userNickname", dataSource_->userNickname()}}));
  data.setObject(list, "comments");
  dataSource_->setSketchData(data);
}

// Fills Comment.html once per entry, joins the results and puts them into Comments.html, so each
// call reloads the whole page.
void InkmoorTV::renderHTMLComments() {
  if (!dataSource_ || !commentsWebView_) return;
  std::string page = dataSource_->getSyncedFileNamed("Comments.html").stringValue();
  const std::string comment = dataSource_->getSyncedFileNamed("Comment.html").stringValue();
  const NSAny now = NSDate::date();
  std::string filled;
  for (const NSAny& c : comments_) {
    std::string one = comment;
    const NSAny date = json_get_string(c, "date", nullptr);
    // An entry without a date string is filled as it stands. The provisional entry from
    // postComment has none, and so keeps the "timeago" it was given there.
    if (date.isNil()) {
      html_template_fill(one, c);
    } else {
      const std::string& text = date.string();
      // Cuts the text at the first dot to drop fractional seconds: "10:15:30.250" is read as
      // "10:15:30". With no dot, find returns npos and substr keeps the whole text.
      const NSAny when = dateFormatter_.dateFromString(std::string_view(text).substr(0, text.find('.')));
      NSAny withAgo = c.mutableCopy();
      // A date that does not read says no time.
      withAgo.setObject(when.isDate() ? NSRelativeDateTimeFormatter::localizedStringForDate(when, now) : "", "timeago");
      html_template_fill(one, withAgo);
    }
    filled += one;
  }
  html_template_fill(page, NSAny::dictionary({
                               {"currentUser.id", std::to_string(dataSource_->userId())},
                               {"currentUser.avatar", dataSource_->userAvatar()},
                               {"currentUser.nickname", dataSource_->userNickname()},
                               {"comments", filled},
                           }));
  // The service's root is the base address, against which relative links in the page resolve.
  commentsWebView_->loadHTMLString(page, NSURL::URLWithString(IMNetwork::urlStringWithPath("")));
}

void InkmoorTV::didFinishNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>&) {
  // Loads in other web views must not move the comments.
  if (&webView != commentsWebView_.get()) return;
  auto scroll = webView.scrollView();
  // Scrolls to the end, where postComment appends. Content 900 high in a view of 300 gives offset
  // 600; content of 200 would give -100, which is held at 0.
  const CGFloat bottom = std::max<CGFloat>(0, scroll->contentSize().height - webView.bounds().size.height);
  scroll->setContentOffset(CGPointMake(0, bottom), true);
}

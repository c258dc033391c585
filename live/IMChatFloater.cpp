// The stream chat floater. The record button is in the toolbar only while
// a stream runs; a clip's level meter shows in a popover from it. Sizes
// step through 1, 2, 3, 4 (0 is the narrow start size only) and are kept
// in "chat-size"; the panel keeps its nearer vertical edge when it grows.
#include "live/IMChatFloater.h"

#include <cmath>

#include "canvas/SketchView.h"
#include "community/IMNetwork.h"
#include "community/IMNetworkRequest.h"
#include "community/IMWebViewController.h"
#include "live/ChatButton.h"
#include "live/LevelMeterViewController.h"
#include "live/LiveStream.h"
#include "live/LiveStreamFormSheet.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMPopoverController.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "util/image.h"

namespace {

// Shows a web chat in a dockable panel and drives live streaming and voice recording from its
// toolbar. The page follows the stream: started and stopped notifications load the stream's chat
// or the general one and update the buttons. Recording runs through startRecording, a toggle that
// the meter, the popover, the stream stop and close also use to end a clip. Text from the chat
// button goes into the page as a script call. Setup happens in build, after a shared pointer owns
// the panel, because the callbacks take weak references to it.
constexpr const char* kChatSizeKey = "chat-size";

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

std::shared_ptr<UIImage> tinted(const char* name, const char* colorKey) {
  auto image = UIImage::imageNamed(name);
  // A missing image gives null instead of a tinted one.
  return image ? image_tinted_with_color(image, IMStyle::color(colorKey)) : nullptr;
}

SystemSoundID loadSound(const char* name) {
  // Zero stands for no sound when the resource is not in the bundle, and the destructor disposes
  // only of nonzero ids.
  SystemSoundID id = 0;
  const std::string path = NSBundle::mainBundle()->pathForResource(name, "aiff");
  if (!path.empty()) AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path), &id);
  return id;
}

void after(double seconds, std::function<void()> block) {
  // Seconds become nanoseconds: 0.25 is 250000000. The block runs on the main queue, where the
  // views may be touched.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(seconds * 1e9)), dispatch_get_main_queue(), std::move(block));
}

CGSize keyWindowSize() {
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  // Without a key window a fixed size stands in, so the layout arithmetic still has something to
  // work with.
  return window ? window->bounds().size : CGSizeMake(768, 1024);
}

}  // namespace

// --- addresses and pure rules -------------------------------------------------

std::string IMChatFloater::generalChatAddress() { return IMNetwork::urlStringWithPath("/chat/?embed=1&full=1"); }

std::string IMChatFloater::streamChatAddress(long streamId) {
  return IMNetwork::urlStringWithPath("/chat/stream-" + std::to_string(streamId) + "?embed=1&full=1");
}

int IMChatFloater::storedSize() {
  const int64_t value = NSUserDefaults::standardUserDefaults()->integerForKey(kChatSizeKey);
  // An unset key reads as 0 and takes the default, as do negatives and multiples of 5. A stored 7
  // becomes 2, so the result is from 1 to 4.
  if (value > 0 && value % 5 != 0) return int(value % 5);
  return isPad() ? 2 : 3;
}

std::string IMChatFloater::shortTitle(const std::string& title) {
  // Counted in characters (UTF-8 sequences), never cutting one apart.
  size_t at = 0;
  // Each round steps over a lead byte and then its continuation bytes, those of the form 10xxxxxx.
  // A title of 25 two-byte characters is cut at byte 48 and gets the dots; one of exactly 24 comes
  // back unchanged.
  for (int n = 0; n < 24 && at < title.size(); ++n) {
    ++at;
    while (at < title.size() && (static_cast<unsigned char>(title[at]) & 0xC0) == 0x80) ++at;
  }
  return at < title.size() ? title.substr(0, at) + "..." : title;
}

std::string IMChatFloater::chatScript(const std::string& text) {
  // A JSON string literal (the array's one element); U+2028 and U+2029 are
  // escaped too, as older script engines end a line at them.
  std::string literal = NSJSONSerialization::stringWithJSONObject(NSAny::array({NSAny::string(text)}));
  // Takes the array's brackets off, so ["hi"] leaves "hi" with its quotes. Output too short to
  // hold brackets becomes an empty string literal, which keeps the script valid.
  literal = literal.size() >= 2 ? literal.substr(1, literal.size() - 2) : "\"\"";
  for (const auto& [raw, escaped] : {std::pair<std::string, std::string>{"\xE2\x80\xA8", "\\u2028"},
                                     std::pair<std::string, std::string>{"\xE2\x80\xA9", "\\u2029"}})
    for (size_t at = literal.find(raw); at != std::string::npos; at = literal.find(raw, at + escaped.size()))
      literal.replace(at, raw.size(), escaped);
  // Quotes and backslashes in the text are escaped by the JSON step, so they cannot end the
  // literal early: say "hi" becomes window.im_chat("say \"hi\"").
  return "window.im_chat(" + literal + ")";
}

// --- building -----------------------------------------------------------------

IMChatFloater::IMChatFloater(CGRect frame) : IMDockPanel(frame) {}

IMChatFloater::~IMChatFloater() {
  // All the registrations were made under the one observer_ object, so this single call removes
  // them.
  NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
  if (blip_) AudioServicesDisposeSystemSoundID(blip_);
  if (blop_) AudioServicesDisposeSystemSoundID(blop_);
}

std::shared_ptr<IMChatFloater> IMChatFloater::self() {
  // Works only once a shared pointer owns the object, so it must not be called from the
  // constructor.
  return std::static_pointer_cast<IMChatFloater>(shared_from_this());
}

std::shared_ptr<IMChatFloater> IMChatFloater::initWithFrame(CGRect frame) {
  auto floater = std::make_shared<IMChatFloater>(frame);
  // These steps use self(), which is why they follow make_shared and are not in the constructor.
  floater->commonInit();
  floater->build();
  return floater;
}

void IMChatFloater::build() {
  // Provisional values: buildWebView needs height_ and offset_ for its first frame, and size_ is
  // replaced by the stored size further down.
  height_ = 320, offset_ = 0, size_ = 3;
  observe();
  blip_ = loadSound("RecordBlip");
  blop_ = loadSound("RecordBlop");
  buildToolbar();
  buildWebView();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMChatExpandedNotification);
  chatButton_ = ChatButton::initWithFrame(CGRectMake(0, kToolbarHeight, 44, 44));
  std::weak_ptr<IMChatFloater> weak = self();
  // The button belongs to this panel, so its block holds the panel weakly to avoid a cycle. Text
  // entered after the panel is gone is dropped.
  chatButton_->setBlock([weak](const std::string& text) {
    auto me = weak.lock();
    if (me && me->wkView_) me->wkView_->evaluateJavaScript(chatScript(text));
  });
  addSubview(chatButton_);
  size_ = storedSize();
  dock(2, false);
  // Comes after the docking because setSize reads the current frame to decide which edge stays in
  // place.
  setSize(size_, false);
}

void IMChatFloater::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<IMChatFloater> weak = self();
  auto on = [&](const char* name, void (IMChatFloater::*handler)(const NSNotification&)) {
    // The closure keeps the handler by value and the panel weakly, so the notification center does
    // not prolong the panel's life.
    center->addObserver(observer_, name, NSAny(), [weak, handler](const NSNotification& note) {
      if (auto me = weak.lock()) ((*me).*handler)(note);
    });
  };
  on(IMStreamStartedNotification, &IMChatFloater::streamStarted);
  on(IMStreamStoppedNotification, &IMChatFloater::streamStopped);
  for (const char* name : {IMStreamStartNotification, IMStreamStopNotification})
    center->addObserver(observer_, name, NSAny(), [weak](const NSNotification&) {
      // Both requests share one handler, which decides by whether a stream is running and not by
      // the notification's name.
      if (auto me = weak.lock()) me->onStreamButton();
    });
}

void IMChatFloater::buildToolbar() {
  toolbar_ = std::make_shared<UIToolbar>(CGRectMake(0, 0, 768, kToolbarHeight));
  IMStyle::styleToolbar(*toolbar_);
  std::weak_ptr<IMChatFloater> weak = self();
  // Wraps a member function as a button action that does nothing once the panel is gone.
  auto act = [weak](void (IMChatFloater::*action)()) {
    return [weak, action](UIBarButtonItem&) {
      if (auto me = weak.lock()) ((*me).*action)();
    };
  };
  // Read from the stream itself, since the panel may open in the middle of a stream, after the
  // started notification has passed. The microphone tint below is set for the same reason.
  const bool streaming = LiveStream::isStreaming();
  streamButton_ = UIBarButtonItem::itemWithImage(
      tinted("icon_broadcast", streaming ? kIMStyleAccent : kIMStyleNavbarText), UIBarButtonItemStylePlain,
      act(&IMChatFloater::onStreamButton));
  recordButton_ = UIBarButtonItem::itemWithImage(UIImage::imageNamed("icon_mic"), UIBarButtonItemStylePlain,
                                                 act(&IMChatFloater::startRecording));
  if (LiveStream::isRecording()) recordButton_->setImage(tinted("icon_mic", kIMStyleAccent));
  // Other devices have no title item. title_ stays null there, and the code that uses it tests for
  // that.
  if (isPad())
    title_ = UIBarButtonItem::itemWithTitle(NSLocalizedString("Loading...", ""), UIBarButtonItemStylePlain,
                                            act(&IMChatFloater::onTitleTapped));
  updateToolbarItems(streaming);
}

void IMChatFloater::updateToolbarItems(bool withRecordButton) {
  std::weak_ptr<IMChatFloater> weak = self();
  auto act = [weak](void (IMChatFloater::*action)()) {
    return [weak, action](UIBarButtonItem&) {
      if (auto me = weak.lock()) ((*me).*action)();
    };
  };
  auto flexible = [] { return UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr); };
  // The list is made afresh on each call, but the stream, record and title items are the same
  // objects, so their images and titles survive.
  std::vector<std::shared_ptr<UIBarButtonItem>> items{streamButton_};
  if (withRecordButton) items.push_back(recordButton_);
  // This flexible space and the one after the title share the free width, which puts the title
  // between the two groups of buttons.
  items.push_back(flexible());
  if (title_) items.push_back(title_);
  items.push_back(flexible());
  items.push_back(UIBarButtonItem::itemWithImage(UIImage::imageNamed("icons_layer_split.png"),
                                                 UIBarButtonItemStylePlain, act(&IMChatFloater::toggleSize)));
  // The menu button must stay second from the end, because onBurgerButton finds it by that
  // position.
  items.push_back(UIBarButtonItem::itemWithImage(tinted("icons_menu_burger", kIMStyleNavbarTint),
                                                 UIBarButtonItemStylePlain, act(&IMChatFloater::onBurgerButton)));
  items.push_back(UIBarButtonItem::itemWithImage(UIImage::imageNamed("close20.png"), UIBarButtonItemStylePlain,
                                                 act(&IMChatFloater::close)));
  toolbar_->setItems(items);
  addSubview(toolbar_);
}

void IMChatFloater::buildWebView() {
  wkView_ = live_stream_make_web_view(
      CGRectMake(0, kToolbarHeight, bounds().size.width, height_ + offset_ - kToolbarHeight));
  // The delegates are set before the first load so that this navigation also passes through
  // shouldLoadURL.
  wkView_->setNavigationDelegate(std::static_pointer_cast<WKNavigationDelegate>(self()));
  wkView_->setUIDelegate(std::static_pointer_cast<WKUIDelegate>(self()));
  addSubview(wkView_);
  loadAddress(LiveStream::isStreaming() ? streamChatAddress(long(LiveStream::streamId())) : generalChatAddress());
}

void IMChatFloater::layoutSubviews() {
  IMDockPanel::layoutSubviews();
  const CGSize s = bounds().size;
  // Layout may run before the children exist, so each one is tested.
  if (toolbar_) toolbar_->setFrame(CGRectMake(0, 0, s.width, kToolbarHeight));
  if (wkView_) wkView_->setFrame(CGRectMake(0, kToolbarHeight, s.width, s.height - kToolbarHeight));
  if (chatButton_) {
    // Sits in the lower right corner: in a 384 by 320 panel its origin is (340, 276). It overlaps
    // the web view and is therefore brought to the front.
    chatButton_->setFrame(CGRectMake(s.width - 44, s.height - 44, 44, 44));
    bringSubviewToFront(chatButton_);
  }
}

// --- loading --------------------------------------------------------------------

void IMChatFloater::loadAddress(const std::string& address) {
  // An address that does not parse is ignored, and the current page stays.
  if (auto url = NSURL::URLWithString(address)) navigateToUrl(url);
}

void IMChatFloater::navigateToUrl(const std::shared_ptr<NSURL>& url) {
  if (wkView_ && url) wkView_->loadRequest(NSURLRequest(url));
}

void IMChatFloater::onTitleTapped() {
  // Leads back to the chat for the present stream state after the user has followed links
  // elsewhere.
  loadAddress(LiveStream::isStreaming() ? streamChatAddress(long(LiveStream::streamId())) : generalChatAddress());
}

// --- stream ---------------------------------------------------------------------

void IMChatFloater::onStreamButton() {
  auto parent = parentViewController();
  std::weak_ptr<IMChatFloater> weak = self();
  if (LiveStream::isStreaming()) {
    IMAlertController::confirmFrom(parent, NSLocalizedString("Stop the livestream?", ""), [weak](bool ok) {
      auto me = weak.lock();
      if (!ok || !me) return;
      // A clip in progress is ended while the stream still exists. The call stops it because
      // startRecording is a toggle.
      if (LiveStream::isRecording()) me->startRecording();
      LiveStream::endStreaming();
      // The panel changes over at once after the confirmation, without waiting for the stopped
      // notification, whose handler repeats these steps.
      me->streamButton_->setTitle(NSLocalizedString("Start live stream", ""));
      me->loadAddress(generalChatAddress());
      me->updateToolbarItems(false);
    });
    return;
  }
  auto sheet = LiveStreamFormSheet::make();
  sheet->setStartBlock([weak](const NSDictionary& params) {
    auto me = weak.lock();
    if (!me) return;
    // Only the title changes here. The chat address, the record button and the tint wait for
    // streamStarted, so a stream that does not start leaves them as they were.
    me->setTitleText(NSLocalizedString("Starting stream...", ""));
    LiveStream::beginStreamingSketch(me->sketch(), params);
  });
  auto nav = UINavigationController::make(sheet);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  if (parent) parent->presentViewController(nav, true);
}

void IMChatFloater::alertViewClickedButtonAtIndex(long index) {
  // Any button other than index 1 leaves things as they are. This path starts the stream with an
  // empty dictionary, where the form sheet passes its own values.
  if (index != 1) return;
  setTitleText(NSLocalizedString("Starting stream...", ""));
  LiveStream::beginStreamingSketch(sketch(), NSAny::dictionary());
}

void IMChatFloater::setStreamButtonTint(const char* colorKey) { streamButton_->setImage(tinted("icon_broadcast", colorKey)); }

void IMChatFloater::setTitleText(const std::string& text) {
  if (!title_) return;
  title_->setTitle(text);
  toolbar_->setItems(toolbar_->items());  // the bar draws the new title
}

void IMChatFloater::streamStarted(const NSNotification& note) {
  // The id comes from the notification, so the page loaded belongs to the stream being announced.
  loadAddress(streamChatAddress(long(note.userInfo()["streamId"].integerValue())));
  streamButton_->setTitle(NSLocalizedString("Stop live stream", ""));
  updateToolbarItems(LiveStream::isStreaming());
  setStreamButtonTint(kIMStyleAccent);
}

void IMChatFloater::streamStopped(const NSNotification&) {
  streamButton_->setTitle(NSLocalizedString("Start live stream", ""));
  loadAddress(generalChatAddress());
  // Takes the record button out along with the stream, whichever way the stream ended.
  updateToolbarItems(false);
  setStreamButtonTint(kIMStyleNavbarText);
}

// --- recording ------------------------------------------------------------------

void IMChatFloater::startRecording() {
  // The second half of the toggle: with a recording running, the call ends it, restores the plain
  // icon and closes the meter. Callers that only want to stop must test isRecording() first, or
  // they would start a clip.
  if (LiveStream::isRecording()) {
    LiveStream::endRecording();
    recordButton_->setImage(UIImage::imageNamed("icon_mic"));
    if (popover_) popover_->dismissPopoverAnimated(true);
    popover_.reset();
    AudioServicesPlaySystemSound(blop_);
    return;
  }
  AudioServicesPlaySystemSound(blip_);
  std::weak_ptr<IMChatFloater> weak = self();
  // With realtime audio there is no meter, so recordBegin gets null and no popover is shown.
  if (LiveStream::realtimeAudio()) {
    after(kLiveAudioDelay, [weak] {
      if (auto me = weak.lock()) me->recordBegin(nullptr);
    });
    return;
  }
  auto meter = LevelMeterViewController::make();
  if (popover_) popover_->dismissPopoverAnimated(false);
  // Held in a member so the popover lives while it is shown and can be dismissed when the clip
  // ends.
  popover_ = std::make_shared<IMPopoverController>(meter);
  popover_->setPopoverContentSize(CGSizeMake(LevelMeterViewController::kWidth, LevelMeterViewController::kHeight));
  // As delegate, the panel hears of a dismissal and can end the clip with it.
  popover_->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  popover_->presentPopoverFromBarButtonItem(recordButton_, UIPopoverArrowDirectionDown, true);
  meter->view()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self(), [weak](UIGestureRecognizer&) {
    if (auto me = weak.lock()) me->levelMeterTapped();
  }));
  // The closure owns the meter, so it is still there after the delay even if the popover has gone.
  // The panel is held weakly, and nothing is recorded if it was released meanwhile.
  after(kClipDelay, [weak, meter] {
    if (auto me = weak.lock()) me->recordBegin(meter);
  });
}

void IMChatFloater::recordBegin(const std::shared_ptr<LevelMeterViewController>& meter) {
  // The meter gets its queue only now, because the queue to measure comes from starting the
  // recording.
  AudioQueueRef queue = LiveStream::beginRecording();
  recordButton_->setImage(tinted("icon_mic", kIMStyleAccent));
  if (meter) meter->setAudioQueue(queue);
}

void IMChatFloater::levelMeterTapped() {
  // The test matters because the meter is visible before recording begins, and a tap in that
  // interval would otherwise start another clip.
  if (LiveStream::isRecording()) startRecording();
}

bool IMChatFloater::popoverControllerShouldDismissPopover(UIPopoverController&) {
  // Closing the popover also ends its clip. Before recording has begun there is nothing to end,
  // and the popover simply closes.
  if (LiveStream::isRecording()) startRecording();
  return true;
}

// --- size, menu, close ------------------------------------------------------------

void IMChatFloater::setSize(int size, bool animated) {
  size_ = size;
  const CGSize window = keyWindowSize();
  // The insets provider is optional; without one the panel may use the whole window.
  const UIEdgeInsets insets = IMPanelHost::desktopInsets() ? IMPanelHost::desktopInsets()() : UIEdgeInsets{0, 0, 0, 0};
  // Half the window on a pad, otherwise three quarters rounded down: a width of 375 gives 281.
  const CGFloat narrow = isPad() ? window.width * 0.5f : std::floor(0.75f * window.width);
  CGRect f = frame();
  // Both distances are taken from the old frame, before its height changes, since they decide
  // which edge is kept.
  const CGFloat toTop = f.origin.y - insets.top, toBottom = window.height - insets.bottom - CGRectGetMaxY(f);
  // Sizes 2 and 4 are the tall ones; 3 and 4 span the window from its left edge. The narrow sizes
  // keep their horizontal position.
  height_ = size == 2 || size == 4 ? 640 : 320;
  if (size >= 3) {
    f.origin.x = 0;
    f.size.width = window.width;
  } else {
    f.size.width = narrow;
  }
  f.size.height = height_;
  // When the bottom is nearer, or on a tie, the bottom gap is preserved. In a 1024-point window
  // without insets, a panel at 704 of height 320 has gaps 704 and 0; growing to 640 moves it to
  // 384, so it still ends at 1024. Otherwise the top stays.
  if (toTop >= toBottom) f.origin.y = window.height - insets.bottom - toBottom - f.size.height;
  // Holds the panel strongly, so it exists until the frame has been applied.
  auto apply = [me = self(), f] { me->setFrame(f); };
  if (animated) {
    UIView::animateWithDuration(0.25, apply);
  } else {
    apply();
  }
}

void IMChatFloater::toggleSize() {
  // Steps 1, 2, 3, 4 and back to 1: from 4 the remainder is 0, which is skipped.
  int next = (size_ + 1) % 5;
  if (next == 0) next = 1;
  // Stored here and not in setSize, so only the user's own choice is remembered and the first
  // layout writes nothing.
  NSUserDefaults::standardUserDefaults()->setInteger(next, kChatSizeKey);
  setSize(next, true);
}

void IMChatFloater::onBurgerButton() {
  NSAny user = IMNetwork::currentUserInfo();
  NSAny scope = NSAny::dictionary({{"canTheme", NSAny::boolean(false)}, {"showReturn", NSAny::boolean(false)}});
  // With no user information the key is left out altogether.
  if (!user.isNil()) scope.setObject(user, "currentUser");
  auto page = IMDeckController::initWithLayout("BurgerCommunity.json", scope, 1);
  page->deck()->digest();
  std::weak_ptr<IMChatFloater> weak = self();
  page->handleCommandsWithBlock([weak](const std::string& action) {
    if (auto me = weak.lock()) me->runMenuAction(action);
  });
  const auto& items = toolbar_->items();
  // The list ends with size, menu and close, so this picks the menu button as the anchor. A
  // shorter list would give null.
  std::shared_ptr<UIBarButtonItem> burger = items.size() >= 2 ? items[items.size() - 2] : nullptr;
  page->presentFromBarButton(burger, parentViewController());
}

void IMChatFloater::runMenuAction(const std::string& action) {
  // Searching backwards from position 0 is a prefix test. Full addresses load as they are, paths
  // are resolved by IMNetwork, and any other action is ignored.
  if (action.rfind("http", 0) == 0) return loadAddress(action);
  if (action.rfind('/', 0) == 0) return navigateToUrl(IMNetwork::urlWithPath(action));
}

void IMChatFloater::close() {
  // A running clip is ended first, as its button and meter go away with the panel.
  if (LiveStream::isRecording()) startRecording();
  // The text bar lives in the key window and not in this panel, so removing the panel alone would
  // leave it on screen.
  chatButton_->resignFirstResponder();
  removeFromSuperview();
}

// --- web view ---------------------------------------------------------------------

bool IMChatFloater::shouldLoadURL(const NSURLRequest& request) {
  auto url = request.URL();
  // The general rules come first and may refuse the request. A refused request returns before the
  // chat button is touched, so it keeps matching the page still on display.
  if (!IMWebViewController::shouldLoadURL(request, self())) return false;
  if (url && IMNetworkRequest::isAuthenticationUrl(url)) {
    // Authentication addresses are answered by this call and the navigation itself is cancelled.
    live_stream_answer_authentication(url, wkView_);
    return false;
  }
  bool showChat = false;
  if (url) {
    const std::string fragment = url->fragment();
    // The button shows for /chat/stream-12 without a fragment, but not for /chat/#users, where the
    // fragment names another view. A request without an address hides it.
    showChat = url->path().find("chat") != std::string::npos &&
               (fragment.empty() || fragment.find("chat") != std::string::npos);
  }
  chatButton_->setHidden(!showChat);
  return true;
}

void IMChatFloater::decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                                    std::function<void(WKNavigationActionPolicy)> decisionHandler) {
  // The handler is called exactly once on either path, as the web view waits for an answer before
  // it navigates.
  decisionHandler(shouldLoadURL(action.request()) ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

void IMChatFloater::didFinishNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>&) {
  // Replaces the loading or starting text once the page has a title of its own.
  setTitleText(shortTitle(webView.title()));
  IMWebViewController::finishNavigationHandler(webView);
}

// When the web content process ends the view goes blank, so the page is loaded again.
void IMChatFloater::webViewWebContentProcessDidTerminate(WKWebView& webView) { webView.reload(); }

void IMChatFloater::runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                                       std::function<void()> completionHandler) {
  // The page's script stays blocked until the completion handler runs, so it is called when the
  // alert is closed.
  IMAlertController::alertWithTitle(message, "", [completionHandler] {
    if (completionHandler) completionHandler();
  });
}

void IMChatFloater::runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                                         std::function<void(bool)> completionHandler) {
  IMAlertController::confirmFrom(parentViewController(), message, [completionHandler](bool ok) {
    if (completionHandler) completionHandler(ok);
  });
}

void IMChatFloater::runJavaScriptTextInputPanelWithPrompt(
    WKWebView&, const std::string& prompt, const std::string& defaultText, const WKFrameInfo&,
    std::function<void(std::optional<std::string>)> completionHandler) {
  // Two callbacks need the same handler, so it is moved into shared storage. Accepting passes the
  // text, which may be empty; cancelling passes no value, which the page sees as null.
  auto done = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(completionHandler));
  IMAlertController::promptForTextWithTitle(
      prompt, "", defaultText, parentViewController(),
      [done](const std::string& text) {
        if (*done) (*done)(text);
      },
      [done] {
        if (*done) (*done)(std::nullopt);
      });
}

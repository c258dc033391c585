// The start sheet and the web pieces it shares with the chat floater. The
// start address is read with the community client's query parser, so its
// values arrive percent-decoded.
#include "live/LiveStreamFormSheet.h"

#include "canvas/SketchViewHost.h"
#include "community/IMNetwork.h"
#include "community/IMNetworkRequest.h"
#include "community/IMWebViewController.h"
#include "community/URLParser.h"
#include "panels/IMAlertController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/web/WKWebView.h"

namespace {

// Shows the web page on which a live stream is started and acts on the addresses it navigates to.
// viewDidLoad builds the web view and a spinner and loads sheetAddress. Each navigation then goes
// through shouldLoad, which lets it pass, takes a start address as the user's answer, or starts
// authentication. The web view factory and the authentication answer are free functions that need
// no sheet.
std::shared_ptr<UIColor> pageGround() { return UIColor::colorWithRed(0xF5 / 255.0, 0xF6 / 255.0, 0xF7 / 255.0, 1); }

std::string sheetBundleValue(const char* key) {
  return NSBundle::mainBundle()->objectForInfoDictionaryKey(key).stringValue();
}

}  // namespace

std::shared_ptr<WKWebView> live_stream_make_web_view(CGRect frame) {
  // The configuration is completed first because a web view takes it over at creation; later
  // changes to it would have no effect.
  WKWebViewConfiguration config;
  config.setMediaTypesRequiringUserActionForPlayback(WKAudiovisualMediaTypeNone);
  config.setSelectionGranularity(WKSelectionGranularityCharacter);
  config.setApplicationNameForUserAgent(IMNetwork::getUserAgent());
  auto web = WKWebView::make(frame, config);
  web->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  web->setBackgroundColor(pageGround());
  web->setAllowsBackForwardNavigationGestures(true);
  return web;
}

// The reply comes later, so the web view is held weakly: if it has gone by then, the new address
// is simply not loaded.
void live_stream_answer_authentication(const std::shared_ptr<NSURL>& url, const std::weak_ptr<WKWebView>& webView) {
  IMNetworkRequest::authenticate(
      url,
      [webView, url](const NSAny& address) {
        // A relative address is resolved against the one that asked for authentication. A reply
        // that is no string, or no valid address, falls through to the log entry and the alert.
        auto next = address.isString() ? NSURL::URLWithString(address.string(), url) : nullptr;
        if (next) {
          if (auto web = webView.lock()) web->loadRequest(NSURLRequest(next));
          return;
        }
        SketchViewHost::logError("auth_missing_redirect");
        IMAlertController::alertWithTitle(
            NSLocalizedString("Error", ""),
            NSLocalizedString("There was an error connecting to the Inkmoor servers, please try again in a bit.", ""));
      },
      true);
}

std::shared_ptr<LiveStreamFormSheet> LiveStreamFormSheet::make() { return std::make_shared<LiveStreamFormSheet>(); }

// Both values are encoded so that a space or "&" in them can't break the query.
std::string LiveStreamFormSheet::sheetAddress() {
  return IMNetwork::urlStringWithPath("/stream/sheet") + "?version=" +
         IMNetwork::urlEncode(sheetBundleValue("CFBundleShortVersionString")) +
         "&build=" + IMNetwork::urlEncode(sheetBundleValue("CFBundleVersion"));
}

void LiveStreamFormSheet::viewDidLoad() {
  UIViewController::viewDidLoad();
  setTitle(NSLocalizedString("Live Stream", ""));
  // The sheet owns the button through its navigation item, so a strong reference in the button's
  // handler would keep the sheet alive for good.
  std::weak_ptr<LiveStreamFormSheet> weak = std::static_pointer_cast<LiveStreamFormSheet>(shared_from_this());
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithTitle(NSLocalizedString("Cancel", ""), UIBarButtonItemStylePlain, [weak](UIBarButtonItem&) {
        if (auto me = weak.lock()) me->cancel();
      }));
  view()->setBackgroundColor(pageGround());
  webView_ = live_stream_make_web_view(view()->bounds());
  // shared_from_this needs a sheet already owned by a shared_ptr, which make() provides.
  auto self = std::static_pointer_cast<LiveStreamFormSheet>(shared_from_this());
  webView_->setNavigationDelegate(std::static_pointer_cast<WKNavigationDelegate>(self));
  webView_->setUIDelegate(std::static_pointer_cast<WKUIDelegate>(self));
  view()->addSubview(webView_);
  activity_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  activity_->setColor(UIColor::colorWithRed(0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0, 1));
  activity_->setCenter(CGPointMake(view()->bounds().size.width / 2, view()->bounds().size.height / 2));
  // Flexible margins on all four sides keep the spinner centred when the view changes size.
  activity_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  view()->addSubview(activity_);
  activity_->startAnimating();
  if (auto url = NSURL::URLWithString(sheetAddress())) webView_->loadRequest(NSURLRequest(url));
}

void LiveStreamFormSheet::cancel() { dismissViewControllerAnimated(true); }

// True lets the web view load the request; false means that it was dealt with here. A request
// without a URL passes.
bool LiveStreamFormSheet::shouldLoad(const NSURLRequest& request) {
  auto url = request.URL();
  if (!url) return true;
  if (url->scheme() == "im" && url->host() == "stream-start") {
    const NSDictionary params = URLParser(url->absoluteString()).parameters();
    if (startBlock_) startBlock_(params);
    dismissViewControllerAnimated(true);
    return false;
  }
  if (IMNetworkRequest::isAuthenticationUrl(url)) {
    // The navigation is cancelled, and the web view later loads the address that authentication
    // returns.
    live_stream_answer_authentication(url, webView_);
    return false;
  }
  return true;
}

void LiveStreamFormSheet::decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                                          std::function<void(WKNavigationActionPolicy)> decisionHandler) {
  // WebKit requires the handler to be called exactly once per navigation, which this single call
  // on both outcomes ensures.
  decisionHandler(shouldLoad(action.request()) ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

void LiveStreamFormSheet::didFinishNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>&) {
  IMWebViewController::finishNavigationHandler(webView);
  if (activity_) activity_->stopAnimating();
}

// When its content process ends, the web view is left blank, so the page is loaded again.
void LiveStreamFormSheet::webViewWebContentProcessDidTerminate(WKWebView& webView) { webView.reload(); }

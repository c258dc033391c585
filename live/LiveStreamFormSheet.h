#pragma once
// The sheet that starts a live stream: the community service's form in a
// web view. When the form navigates to "im://stream-start?…", its query
// (percent-decoded) becomes the stream's start parameters: the start block
// gets them, the sheet closes and the navigation is cancelled.
#include <functional>
#include <memory>

#include "platform/foundation/ns_any.h"
#include "platform/net/NSURLRequest.h"
#include "platform/uikit/UIViewController.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKUIDelegate.h"

class UIActivityIndicatorView;
class WKWebView;

class LiveStreamFormSheet : public UIViewController, public WKNavigationDelegate, public WKUIDelegate {
 public:
  static std::shared_ptr<LiveStreamFormSheet> make();
  std::string className() const override { return "LiveStreamFormSheet"; }

  const std::function<void(const NSDictionary&)>& startBlock() const { return startBlock_; }
  void setStartBlock(std::function<void(const NSDictionary&)> block) { startBlock_ = std::move(block); }
  const std::shared_ptr<WKWebView>& webView() const { return webView_; }
  const std::shared_ptr<UIActivityIndicatorView>& activity() const { return activity_; }
  // The form's address on the community service.
  static std::string sheetAddress();

  void viewDidLoad() override;
  void cancel();

  // Whether the web view may load the request (the start address and
  // device authentication are handled here instead).
  bool shouldLoad(const NSURLRequest& request);
  void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override;
  void webViewWebContentProcessDidTerminate(WKWebView&) override;

 private:
  std::function<void(const NSDictionary&)> startBlock_;
  std::shared_ptr<WKWebView> webView_;
  std::shared_ptr<UIActivityIndicatorView> activity_;
};

// Shared by the sheet and the chat floater: answers a device-authentication
// address and loads the redirect in `webView`; without a redirect, reports
// "auth_missing_redirect" and shows the connection alert.
void live_stream_answer_authentication(const std::shared_ptr<NSURL>& url, const std::weak_ptr<WKWebView>& webView);
// The web view the chat pages use: media plays by itself, the community
// client's user agent, a light grey ground, resizing with its parent.
std::shared_ptr<WKWebView> live_stream_make_web_view(CGRect frame);

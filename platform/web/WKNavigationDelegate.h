#pragma once
// A web view's navigation delegate: decides which navigations go ahead
// and hears how each load ends. Every call is on the main thread; a
// decision handler may be called later, but exactly once.
#include <functional>

#include "platform/foundation/ns_error.h"
#include "platform/web/WKNavigation.h"

class WKWebView;

class WKNavigationDelegate {
 public:
  virtual ~WKNavigationDelegate() = default;
  // Allowed unless the delegate says otherwise.
  virtual void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction&,
                                               std::function<void(WKNavigationActionPolicy)> decisionHandler) {
    decisionHandler(WKNavigationActionPolicyAllow);
  }
  virtual void decidePolicyForNavigationResponse(WKWebView&, const WKNavigationResponse&,
                                                 std::function<void(WKNavigationResponsePolicy)> decisionHandler) {
    decisionHandler(WKNavigationResponsePolicyAllow);
  }
  virtual void didStartProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) {}
  virtual void didCommitNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) {}
  virtual void didFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) {}
  // Before the page was shown (no connection, an address no page can have).
  virtual void didFailProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const NSErrorPtr&) {}
  virtual void didFailNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const NSErrorPtr&) {}
  // The page's process ended; the view is blank until it loads again.
  virtual void webViewWebContentProcessDidTerminate(WKWebView&) {}
};

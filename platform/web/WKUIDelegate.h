#pragma once
// A web view's UI delegate: shows the page's script panels. Each
// completion must be called exactly once (later calls do nothing); without
// a delegate an alert is dismissed at once, a confirmation answers false
// and a prompt answers nothing.
#include <functional>
#include <optional>
#include <string>

#include "platform/web/WKNavigation.h"

class WKWebView;

class WKUIDelegate {
 public:
  virtual ~WKUIDelegate() = default;
  virtual void runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& /*message*/, const WKFrameInfo&,
                                                  std::function<void()> completionHandler) {
    completionHandler();
  }
  virtual void runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& /*message*/, const WKFrameInfo&,
                                                    std::function<void(bool)> completionHandler) {
    completionHandler(false);
  }
  virtual void runJavaScriptTextInputPanelWithPrompt(
      WKWebView&, const std::string& /*prompt*/, const std::string& /*defaultText*/, const WKFrameInfo&,
      std::function<void(std::optional<std::string>)> completionHandler) {
    completionHandler(std::nullopt);
  }
};

#pragma once
// What a navigation delegate is asked about: the navigation itself (an
// identity that the load's reports carry), the action that starts it (the
// request and how it came about) and the reply before it is shown.
#include <cstdint>
#include <memory>

#include "platform/net/NSURLRequest.h"
#include "platform/net/NSURLResponse.h"

enum WKNavigationType : long {
  WKNavigationTypeLinkActivated = 0,
  WKNavigationTypeFormSubmitted = 1,
  WKNavigationTypeBackForward = 2,
  WKNavigationTypeReload = 3,
  WKNavigationTypeFormResubmitted = 4,
  WKNavigationTypeOther = -1,
};

enum WKNavigationActionPolicy { WKNavigationActionPolicyCancel = 0, WKNavigationActionPolicyAllow = 1 };
enum WKNavigationResponsePolicy { WKNavigationResponsePolicyCancel = 0, WKNavigationResponsePolicyAllow = 1 };

class WKNavigation {
 public:
  explicit WKNavigation(uint64_t identifier) : id_(identifier) {}
  uint64_t identifier() const { return id_; }

 private:
  uint64_t id_;
};

struct WKFrameInfo {
  bool mainFrame = true;
  bool isMainFrame() const { return mainFrame; }
};

class WKNavigationAction {
 public:
  WKNavigationAction(NSURLRequest request, WKNavigationType type) : request_(std::move(request)), type_(type) {}
  const NSURLRequest& request() const { return request_; }
  WKNavigationType navigationType() const { return type_; }
  // Every navigation here is the page's own.
  WKFrameInfo targetFrame() const { return {}; }
  WKFrameInfo sourceFrame() const { return {}; }

 private:
  NSURLRequest request_;
  WKNavigationType type_;
};

class WKNavigationResponse {
 public:
  explicit WKNavigationResponse(std::shared_ptr<NSURLResponse> response) : response_(std::move(response)) {}
  // An NSHTTPURLResponse for every load over the network.
  const std::shared_ptr<NSURLResponse>& response() const { return response_; }
  bool isForMainFrame() const { return true; }
  bool canShowMIMEType() const;

 private:
  std::shared_ptr<NSURLResponse> response_;
};

// Text of any kind and images are shown; other types (archives, brush
// files) are downloads a delegate takes over.
inline bool WKNavigationResponse::canShowMIMEType() const {
  const std::string& type = response_ ? response_->MIMEType() : std::string();
  return type.empty() || type.rfind("text/", 0) == 0 || type.rfind("image/", 0) == 0 ||
         type == "application/xhtml+xml" || type == "application/json";
}

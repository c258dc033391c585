#pragma once
// The web view's own errors (script answers, a lost page process); load
// failures are URL-loading errors (platform/net/url_error.h).
#include "platform/foundation/ns_error.h"

inline constexpr const char* WKErrorDomain = "WKErrorDomain";

enum WKErrorCode : long {
  WKErrorUnknown = 1,
  WKErrorWebContentProcessTerminated = 2,
  WKErrorWebViewInvalidated = 3,
  WKErrorJavaScriptExceptionOccurred = 4,
  WKErrorJavaScriptResultTypeIsUnsupported = 5,
};

inline NSErrorPtr wk_error(WKErrorCode code, std::string description) {
  return NSError::errorWithDomain(WKErrorDomain, code, std::move(description));
}

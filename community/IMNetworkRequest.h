#pragma once
// Requests of the community service as the device answers them: the tests
// that tell a device-authentication or sign-out address of the service
// from any other, the answer to a device-authentication challenge, and the
// push token report. (Class methods of the request class in the platform's
// naming: they share its name's prefix.)
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_url.h"

class IMNetworkRequest {
 public:
  // The address to continue with, or nil.
  using AnswerBlock = std::function<void(const NSAny& address)>;

  // The address's text contains "/deviceAuth" and its host is the app
  // host, the first older host, or ends with the second older host.
  static bool isAuthenticationUrl(const std::shared_ptr<NSURL>& url);
  // The same with "/logout".
  static bool isLogoutUrl(const std::shared_ptr<NSURL>& url);

  // Answers the challenge of a device-authentication address ("challenge"
  // and "redirect" in its query): POSTs the response with the device's
  // fields and stored credentials, keeps the identity the reply hands out,
  // and gives the address to continue with (the reply's "redirect", else
  // the query's), or nil when the address lacks either field (nothing is
  // sent) or the service gives no reply. `async` has no effect.
  static void authenticate(const std::shared_ptr<NSURL>& url, AnswerBlock block, bool async = true);

  // Stores the token in the keychain and reports it to the service with
  // the device identifier (and the stored user and code); the reply is
  // ignored.
  static void setPushToken(const std::string& token);
};

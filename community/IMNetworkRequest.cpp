// The device-authentication answer. The address's own query carries the
// challenge and where to continue; the answer goes to the API session's
// "auth", except for a challenge from the first older host, which is
// answered on that host.
#include "community/IMNetworkRequest.h"

#include "community/IMCredentials.h"
#include "community/IMDeviceIdentity.h"
#include "community/IMNetwork.h"
#include "community/IMNetworkReply.h"
#include "community/URLParser.h"
#include "platform/dispatch/dispatch.h"
#include "util/community_address.h"

namespace {

// Recognises the service's device-authentication and logout addresses and answers the challenge
// such an address carries. A match needs both the marker text in the address and a known host, so
// the marker on a foreign host is not enough. authenticate reads the query, posts the response,
// stores the identity and then tells the caller where to continue, or nil when it cannot.
// Registering a push token is a separate form post that uses the same keychain identity.
bool isServiceAddress(const std::shared_ptr<NSURL>& url, std::string_view marker) {
  if (!url || url->absoluteString().find(marker) == std::string::npos) return false;
  const std::string& host = url->host();
  const CommunityHosts hosts = community_hosts();
  // The empty checks here and below keep an unset host setting from matching an address that has
  // no host.
  if (!host.empty() && host == community_app_host()) return true;
  if (!hosts.olderHost.empty() && host == hosts.olderHost) return true;
  // Every text ends with an empty suffix, so without the check an unset setting would accept all
  // hosts. The suffix ".example.org" accepts "a.example.org" but not "example.org".
  return !hosts.olderHostSuffix.empty() && host.ends_with(hosts.olderHostSuffix);
}

}  // namespace

bool IMNetworkRequest::isAuthenticationUrl(const std::shared_ptr<NSURL>& url) {
  return isServiceAddress(url, "/deviceAuth");
}

bool IMNetworkRequest::isLogoutUrl(const std::shared_ptr<NSURL>& url) { return isServiceAddress(url, "/logout"); }

void IMNetworkRequest::authenticate(const std::shared_ptr<NSURL>& url, AnswerBlock block, bool) {
  URLParser parser(url ? url->absoluteString() : std::string());
  const NSAny challenge = parser.valueForVariable("challenge");
  const NSAny redirect = parser.valueForVariable("redirect");
  // Both are needed: one to compute the response, the other to know where to go on afterwards.
  if (challenge.isNil() || redirect.isNil()) {
    if (block) block(NSAny());
    return;
  }
  NSAny body = NSAny::dictionary({{"challenge", challenge},
                                  {"response", IMDeviceIdentity::challengeResponse(challenge.string())},
                                  {"redirect", redirect}});
  IMDeviceIdentity::addDeviceFields(body);
  IMCredentials::addStoredCredentials(body);
  auto answered = [block, redirect](const NSAny& reply) {
    if (reply.isNil()) {
      if (block) block(NSAny());
      return;
    }
    // The identity is stored before the caller hears, so a request sent again from the block
    // already finds it.
    IMCredentials::storeIdentity(reply, IMNetworkReply::mirrorsToICloud(reply));
    if (block) block(IMNetworkReply::continuation(reply, redirect));
  };
  const std::string olderHost = community_hosts().olderHost;
  std::string path = "auth";
  // The older host gets a full address with the scheme of the incoming one; "auth" alone is
  // resolved under the API base.
  if (!olderHost.empty() && url->host() == olderHost) path = url->scheme() + "://" + olderHost + "/api/v2/auth";
  IMNetwork::serverApiV2(path, body, answered);
}

void IMNetworkRequest::setPushToken(const std::string& token) {
  // The token is kept before it is sent, so it stays available to getDebugInfo even when the post
  // fails.
  IMCredentials::setKeychainString("pushToken", token);
  NSAny form = NSAny::dictionary({{"token", token}, {"device", IMDeviceIdentity::deviceIdentifier()}});
  const NSAny user = IMCredentials::keychainString("user");
  const NSAny code = IMCredentials::keychainString("code");
  // Half an identity is not sent: without both values the form carries just the token and the
  // device identifier.
  if (user.isString() && code.isString()) {
    form.setObject(user, "user");
    form.setObject(code, "code");
  }
  // No block is given, so the outcome of this post is not reported to the caller.
  IMNetwork::postTo(IMNetwork::urlStringWithPath("/api/updatePushToken"), form, nullptr);
}

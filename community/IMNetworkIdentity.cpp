// The exchanges that create or change the device's community identity.
// Each keeps a new identity only when the reply holds both "user" and
// "code" (IMCredentials::storeIdentity): a short reply never signs the
// device out of its account.
#include "community/IMCredentials.h"
#include "community/IMDeviceIdentity.h"
#include "community/IMNetwork.h"
#include "community/IMNetworkReply.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"
#include "util/json_get.h"

namespace {

// Sends the requests that sign the device in or out or link an Apple ID, and gathers the identity
// for diagnostics. Exchanges that can yield a new identity pass the reply to IMCredentials before
// the caller's block runs, so follow-up work in the block comes after that step. A nil reply
// stores nothing. Linking stores no identity; it needs a user id first, and both of its routes, id
// known or fetched, end in sendLink.
void sendLink(const std::string& appleId, const NSAny& email, uint64_t user, IMNetwork::JsonBlock block) {
  // The path is the one signInWithAppleId uses, but this body carries "linkTo" and no device
  // fields or stored credentials.
  NSAny body = NSAny::dictionary({{"appleId", appleId}, {"linkTo", NSAny::unsignedInteger(user)}});
  if (!email.isNil()) body.setObject(email, "email");
  IMNetwork::serverApiV2("authAppleId", body, [block](const NSAny& reply) {
    // A reply that is an array or nil has no "msg" to read, so the caller gets nil.
    if (block) block(reply.isDictionary() ? reply["msg"] : NSAny());
  });
}

}  // namespace

void IMNetwork::authenticateWithChallenge(const std::string& challenge,
                                          std::function<void(const NSAny& user, const NSAny& code)> block) {
  NSAny body = NSAny::dictionary({{"challenge", challenge},
                                  {"response", IMDeviceIdentity::challengeResponse(challenge)}});
  IMDeviceIdentity::addDeviceFields(body);
  IMCredentials::addStoredCredentials(body);
  serverApiV2("auth", body, [block](const NSAny& reply) {
    if (reply.isNil()) {
      if (block) block(NSAny(), NSAny());
      return;
    }
    IMCredentials::storeIdentity(reply, IMNetworkReply::mirrorsToICloud(reply));
    // A value missing from the reply arrives as nil, so a non-nil reply does not guarantee a user
    // and a code.
    if (block) block(json_get_string(reply, "user", nullptr), json_get_string(reply, "code", nullptr));
  });
}

void IMNetwork::signInWithAppleId(const std::string& appleId, const NSAny& email,
                                  std::function<void(bool success, bool isNew)> block) {
  NSAny body = NSAny::dictionary({{"appleId", appleId}});
  if (!email.isNil()) body.setObject(email, "email");
  IMDeviceIdentity::addDeviceFields(body);
  IMCredentials::addStoredCredentials(body);
  serverApiV2("authAppleId", body, [block, appleId](const NSAny& reply) {
    if (reply.isNil()) {
      if (block) block(false, false);
      return;
    }
    // The Apple ID is captured for this call alone: it comes from the request, not from the reply.
    IMCredentials::storeIdentity(reply, IMNetworkReply::mirrorsToICloud(reply), NSAny(appleId));
    // Any non-nil reply counts as success, and one without "new" is reported as an existing
    // account.
    if (block) block(true, json_get_bool(reply, "new", false));
  });
}

void IMNetwork::linkToAppleId(const std::string& appleId, const NSAny& email, JsonBlock block) {
  // An id of 0 stands for no user. The id is read from memory only, so it can be 0 although the
  // service knows the device.
  if (uint64_t user = currentUserId()) return sendLink(appleId, email, user, std::move(block));
  // No user yet in this process: ask the service who the device is first.
  fetchUserInfo([appleId, email, block](const NSAny&, bool) {
    // Read again, because the fetch has just replaced the user information; the check above saw
    // the old state.
    const uint64_t user = currentUserId();
    if (user == 0) {
      if (block) block(NSAny());
      return;
    }
    sendLink(appleId, email, user, block);
  });
}

void IMNetwork::logout(std::function<void()> block) {
  postTo(urlStringWithPath("/logout?format=json"), NSAny::dictionary(), [block](const NSAny& reply) {
    if (reply.isNil()) {
      im_log("Logout failed.");
      return;
    }
    // The second argument is the mirroring choice that other exchanges take from the reply; here
    // it is fixed to no iCloud mirroring.
    IMCredentials::storeIdentity(reply, false);
    // Cookies go only after a successful reply, so a failed logout leaves both the identity and
    // the web session as they were.
    NSFileManager::defaultManager()->removeItemAtPath(
        NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true)[0] + "/Cookies");
    if (block) block();
  });
}

void IMNetwork::loginWithFacebookToken(const std::string& token, std::function<void()> block) {
  postTo(urlStringWithPath("/facebook/login"), NSAny::dictionary({{"token", token}, {"mode", "panel"}}),
         [block, token](const NSAny& reply) {
           if (reply.isNil()) {
             im_log("Login with Facebook token %s failed.", token.c_str());
             return;
           }
           IMCredentials::storeIdentity(reply, false);
           if (block) block();
         });
}

std::string IMNetwork::getDebugInfo() {
  NSAny info = NSAny::dictionary({{"data", IMDeviceIdentity::deviceIdentifier()}});
  const NSAny user = IMCredentials::keychainString("user");
  const NSAny code = IMCredentials::keychainString("code");
  // User and code are reported as a pair or not at all, and "source" appears only along with them.
  if (user.isString() && code.isString()) {
    info.setObject(user, "user");
    info.setObject(code, "code");
    info.setObject("keychain", "source");
  }
  const NSAny token = IMCredentials::keychainString("pushToken");
  if (token.isString()) info.setObject(token, "pushToken");
  info.setObject(currentUserInfo(), "userInfo");
  return NSJSONSerialization::stringWithJSONObject(info, NSJSONWritingPrettyPrinted);
}

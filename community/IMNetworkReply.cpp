// Field reads go through the typed JSON getters (util/json_get.h): a wrong
// type or NSNull reads as the default, never as a failure.
#include "community/IMNetworkReply.h"

#include "platform/foundation/ns_json.h"
#include "util/json_get.h"

// Turns raw reply bytes into values the exchanges can use without further type checks. parse comes
// first and reduces unusable bodies to nil; the other methods read single fields from its result
// and fall back to defaults. No state is kept, and the caller's reply is not changed.
NSAny IMNetworkReply::parse(const NSAny& data) {
  if (!data.isData() || data.bytes().empty()) return NSAny();
  NSAny reply = NSJSONSerialization::JSONObjectWithData(data);
  return reply.isDictionary() || reply.isArray() ? reply : NSAny();
}

std::optional<std::pair<std::string, std::string>> IMNetworkReply::identity(const NSAny& reply) {
  const NSAny user = json_get_string(reply, "user", nullptr);
  const NSAny code = json_get_string(reply, "code", nullptr);
  if (!user.isString() || !code.isString()) return std::nullopt;
  return std::make_pair(user.string(), code.string());
}

bool IMNetworkReply::mirrorsToICloud(const NSAny& reply) {
  return json_get_string(reply, "store", "icloud") == "icloud";
}

NSAny IMNetworkReply::continuation(const NSAny& reply, const NSAny& queryRedirect) {
  const NSAny own = reply.isDictionary() ? reply["redirect"] : NSAny();
  // A JSON null counts as no redirect, just like a missing key.
  return own.isNil() || own.isNull() ? queryRedirect : own;
}

NSAny IMNetworkReply::userInfo(const NSAny& reply) {
  // The flags are written into a copy, so the reply passed in stays as it was received.
  NSAny info = reply.isDictionary() ? reply.mutableCopy() : NSAny::dictionary();
  const bool anonymous = json_get_string(info, "nickname", "Anonymous") == "Anonymous";
  // Missing fields count as anonymous with 0 glops, so an empty reply gives "canLogin" true and
  // "canLogout" false. An anonymous user with 49 glops may log in; one with 50 may not.
  info.setObject(anonymous && json_get_int(info, "glops", 0) < 50, "canLogin");
  bool named = false;
  for (const char* key : {"email", "facebook", "google"}) named = named || json_get_string(info, key, nullptr).isString();
  info.setObject(named, "canLogout");
  return info;
}

#pragma once
// How the client reads the service's replies, every one of them outside
// data: the body parsed once (a dictionary or an array, else nil), the
// identity a reply hands out (both "user" and "code", or nothing), the
// address a device-authentication answer continues with, and the user
// information with the two flags the screens offer "log in" and "log out"
// by. None of them fails on any input.
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/ns_any.h"

class IMNetworkReply {
 public:
  // The parsed body; nil for an empty body, one that is not JSON, or JSON
  // whose root is neither a dictionary nor an array.
  static NSAny parse(const NSAny& data);
  // "user" and "code" (strings, or numbers as their text), only when both
  // are there.
  static std::optional<std::pair<std::string, std::string>> identity(const NSAny& reply);
  // Whether the reply asks for the identity to be mirrored to iCloud
  // ("store", "icloud" unless given).
  static bool mirrorsToICloud(const NSAny& reply);
  // The reply's "redirect" when it has one, else `queryRedirect`.
  static NSAny continuation(const NSAny& reply, const NSAny& queryRedirect);
  // A mutable copy of a "/me" reply (an empty dictionary for anything but
  // a dictionary) with "canLogin" (nickname "Anonymous" and fewer than 50
  // glops) and "canLogout" (any of "email", "facebook", "google").
  static NSAny userInfo(const NSAny& reply);
};

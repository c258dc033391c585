#pragma once
// The records of the session list: one live session as the community
// service lists it, and one session file saved on this device. A listed
// session is read leniently from its JSON object: a missing key, or a value
// of another type (or a number outside the field's range), leaves the
// field's empty value; nothing else is checked.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class SkSession {
 public:
  std::string avatar;     // "avatar": the host's avatar address
  std::string ipAddress;  // "ip"
  std::string nickname;   // "nickname"
  int64_t port = 0;       // "port"
  uint64_t protocolVersion = 0;  // "protocol"
  std::string roomKey;    // "room_key"
  std::string thumbnail;  // "thumbnail": address of the canvas preview
  int64_t userCount = 0;  // "count"

  static std::shared_ptr<SkSession> fromJson(const NSAny& object);
  // The sessions of a list reply, in reply order: the objects of its
  // "items" array (other elements skipped); none for a reply that is no
  // object or has no "items" array.
  static std::vector<std::shared_ptr<SkSession>> listFromReply(const NSAny& reply);
};

class SkSavedSession {
 public:
  std::optional<std::string> fileUrl;
};

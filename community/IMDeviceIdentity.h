#pragma once
// How the device proves itself to the community service: the response to
// a challenge (the MD5 text of the challenge, "-" and a salt built into the
// client), the device identifier (two chained MD5 texts of the Wi-Fi
// interface's hardware address, 65 characters) and the device fields that
// go with every answer. Everything is computed on each use.
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

class IMDeviceIdentity {
 public:
  // Upper-case hexadecimal of the MD5 digest of the text's UTF-8 bytes.
  static std::string md5Text(std::string_view text);
  // The response to `challenge`: 32 upper-case hexadecimal digits.
  static std::string challengeResponse(const std::string& challenge);
  // "H1,H2" from the Wi-Fi interface's hardware address; "" when there is
  // no such interface or it has no hardware address.
  static std::string deviceIdentifier();
  // Adds "model", "systemName", "systemVersion", "machine" and "data" (the
  // device identifier).
  static void addDeviceFields(NSAny& fields);
};

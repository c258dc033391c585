// The hardware address is written "%02X:%02X:..." (upper case, colons)
// before it is hashed, so the identifier is what any device with that
// address computes.
#include "community/IMDeviceIdentity.h"

#include <cstdio>

#include "platform/foundation/ns_md5.h"
#include "platform/net/net_interfaces.h"
#include "platform/uikit/UIDevice.h"
#include "util/device.h"

namespace {

// Derives the texts that accompany the device's identity exchanges and holds no state between
// calls. Hashing goes through md5Text, so challenge responses and identifiers share one upper-case
// format. The salts are part of the result: changing one changes the response or identifier for
// the same input.
constexpr const char* kChallengeSalt = "Qm7TzeWpL2hvGs9B";
constexpr const char* kIdentifierSaltA = "Hy4wQn&Z";
constexpr const char* kIdentifierSaltB = "Lr8mVd%K";

}  // namespace

std::string IMDeviceIdentity::md5Text(std::string_view text) { return ns_md5_hex_upper(text.data(), text.size()); }

std::string IMDeviceIdentity::challengeResponse(const std::string& challenge) {
  return md5Text(challenge + "-" + kChallengeSalt);
}

std::string IMDeviceIdentity::deviceIdentifier() {
  const std::string name = net_wifi_interface();
  if (name.empty()) return "";
  const auto mac = net_interface_hardware_address(name);
  if (!mac) return "";
  // Six pairs of digits, five colons and the terminating null make 12 + 5 + 1 = 18 bytes.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", (*mac)[0], (*mac)[1], (*mac)[2], (*mac)[3],
                (*mac)[4], (*mac)[5]);
  const std::string h1 = md5Text(std::string(text) + "-" + kIdentifierSaltA);
  // The second hash takes the hexadecimal text of the first, not its raw digest, so the letter
  // case affects the result.
  const std::string h2 = md5Text(h1 + "-" + kIdentifierSaltB);
  return h1 + "," + h2;
}

void IMDeviceIdentity::addDeviceFields(NSAny& fields) {
  auto device = UIDevice::currentDevice();
  fields.setObject(device->model(), "model");
  fields.setObject(device->systemName(), "systemName");
  fields.setObject(device->systemVersion(), "systemVersion");
  fields.setObject(device_machine_string(), "machine");
  // An empty identifier is passed on as it is, so a device without a Wi-Fi address still sends its
  // other fields.
  fields.setObject(deviceIdentifier(), "data");
}

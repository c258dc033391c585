#include "platform/foundation/ns_uuid.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <cstring>

#include "platform/base/im_assert.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_hyphen_position(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

NSUUID::NSUUID() {
  if (RAND_bytes(bytes_.data(), static_cast<int>(bytes_.size())) != 1) {
    IM_ASSERT(getrandom(bytes_.data(), bytes_.size(), 0) == static_cast<ssize_t>(bytes_.size()));
  }
  bytes_[6] = static_cast<uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

bool NSUUID::isValidUUIDString(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_hyphen_position(i) ? text[i] != '-' : hex_value(text[i]) < 0) return false;
  }
  return true;
}

std::shared_ptr<NSUUID> NSUUID::initWithUUIDString(std::string_view text) {
  if (!isValidUUIDString(text)) return nullptr;
  Bytes bytes{};
  size_t b = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (is_hyphen_position(i)) ++i;
    bytes[b++] = static_cast<uint8_t>(hex_value(text[i]) << 4 | hex_value(text[i + 1]));
  }
  return std::make_shared<NSUUID>(bytes);
}

std::string NSUUID::UUIDString() const {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes_[i] >> 4];
    out += kHex[bytes_[i] & 0xF];
  }
  return out;
}

void NSUUID::getUUIDBytes(uint8_t out[16]) const { std::memcpy(out, bytes_.data(), bytes_.size()); }

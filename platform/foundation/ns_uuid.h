#pragma once
// NSUUID: random (version 4) identifiers and their canonical text.
//
//   std::string id = NSUUID::UUID()->UUIDString();    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
//   auto parsed = NSUUID::initWithUUIDString(text);    // nullptr when the text is not a UUID
//   std::array<uint8_t, 16> raw = parsed->bytes();
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class NSUUID {
 public:
  using Bytes = std::array<uint8_t, 16>;

  NSUUID();  // a new random identifier
  explicit NSUUID(const Bytes& bytes) : bytes_(bytes) {}

  static std::shared_ptr<NSUUID> UUID() { return std::make_shared<NSUUID>(); }
  // Accepts the 36-character form with hyphens, in either case.
  static std::shared_ptr<NSUUID> initWithUUIDString(std::string_view text);
  static bool isValidUUIDString(std::string_view text);

  // 36 characters, upper-case hexadecimal with hyphens (8-4-4-4-12).
  std::string UUIDString() const;
  const Bytes& bytes() const { return bytes_; }
  void getUUIDBytes(uint8_t out[16]) const;
  bool operator==(const NSUUID& other) const { return bytes_ == other.bytes_; }

 private:
  Bytes bytes_{};
};

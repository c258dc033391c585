#pragma once
// A 64-bit fingerprint of some bytes, for comparing pixels and files
// between states: zlib's CRC-32 and Adler-32 side by side. The checksums
// run in zlib's optimised code; a byte loop in test code, which is compiled
// without optimisation, would cost more than the states it compares.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace inkmoor_test {

inline uint64_t contentHash(const void* bytes, size_t length) {
  const auto* p = static_cast<const Bytef*>(bytes);
  const uint64_t crc = crc32_z(0, p, length), adler = adler32_z(1, p, length);
  return crc << 32 | adler;
}

}  // namespace inkmoor_test

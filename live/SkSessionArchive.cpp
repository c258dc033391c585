// Stored zip members: local header, the bytes, then one central directory
// record per member and the end record. Times are fixed (1980-01-01) so that
// the same entries always give the same file.
#include "live/SkSessionArchive.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/ns_file_wrapper.h"

namespace {

constexpr uint32_t kLocalMagic = 0x04034b50, kCentralMagic = 0x02014b50, kEndMagic = 0x06054b50;
constexpr uint16_t kVersion = 20, kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint64_t kZipLimit = 0xffffffffull;

struct ArchiveMember {
  std::string name;
  NSAny contents;
  uint32_t crc;
  uint32_t offset;
};

void put16(NSBytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void put32(NSBytes& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// The fields a local header and a central record share, from "version
// needed" to the name length.
void putCommon(NSBytes& out, const ArchiveMember& m) {
  put16(out, kVersion);
  put16(out, 0x0800);  // names are UTF-8
  put16(out, 0);       // stored
  put16(out, 0);       // time
  put16(out, kDosDate);
  put32(out, m.crc);
  put32(out, uint32_t(m.contents.bytes().size()));
  put32(out, uint32_t(m.contents.bytes().size()));
  put16(out, uint32_t(m.name.size()));
}

void putCentral(NSBytes& out, const ArchiveMember& m) {
  put32(out, kCentralMagic);
  put16(out, kVersion);
  putCommon(out, m);
  put16(out, 0);  // extra
  put16(out, 0);  // comment
  put16(out, 0);  // disk
  put16(out, 0);  // internal attributes
  put32(out, 0);  // external attributes
  put32(out, m.offset);
  out.insert(out.end(), m.name.begin(), m.name.end());
}

uint32_t crcOf(const NSBytes& bytes) {
  uLong crc = crc32(0, nullptr, 0);
  const uint8_t* p = bytes.data();
  for (size_t left = bytes.size(); left > 0;) {
    const uInt part = uInt(std::min<size_t>(left, 1u << 30));
    crc = crc32(crc, p, part);
    p += part;
    left -= part;
  }
  return uint32_t(crc);
}

}  // namespace

NSAny sk_session_archive(const NSFileWrapper& directory) {
  if (!directory.isDirectory()) return NSAny();
  std::vector<ArchiveMember> members;
  uint64_t total = 22;
  for (const auto& [name, child] : directory.fileWrappers()) {
    if (!child->isRegularFile() || name.size() > 0xffff) continue;
    NSAny contents = child->regularFileContents();
    if (!contents.isData()) continue;
    members.push_back({name, std::move(contents), 0, 0});
    total += 30 + 46 + 2 * name.size() + members.back().contents.bytes().size();
  }
  if (members.size() > 0xffff || total > kZipLimit) return NSAny();
  NSBytes out;
  out.reserve(size_t(total));
  for (auto& m : members) {
    m.crc = crcOf(m.contents.bytes());
    m.offset = uint32_t(out.size());
    put32(out, kLocalMagic);
    putCommon(out, m);
    put16(out, 0);  // extra
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), m.contents.bytes().begin(), m.contents.bytes().end());
  }
  const uint32_t directoryStart = uint32_t(out.size());
  for (const auto& m : members) putCentral(out, m);
  const uint32_t directorySize = uint32_t(out.size() - directoryStart);
  put32(out, kEndMagic);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint32_t(members.size()));
  put16(out, uint32_t(members.size()));
  put32(out, directorySize);
  put32(out, directoryStart);
  put16(out, 0);
  return NSAny::data(std::move(out));
}

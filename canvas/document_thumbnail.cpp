/*
 * Both entry points wrap their source in a RawRead, hand it to a Stream and run one parser over
 * it. The parser takes the magic, a zero word, the directory type and the count, then the table of
 * names, then the table of lengths, and then the records in that same order. The stream only moves
 * forward, so a record must be used up to exactly its declared length before the next can be read.
 * start() comes before the first read because it chooses between plain and inflated bytes.
 */
#include "canvas/document_thumbnail.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kTypeFile = 1;
constexpr uint32_t kTypeLink = 2;
constexpr uint32_t kTypeDirectory = 3;
constexpr uint32_t kLongName = 0x80000000u;
constexpr uint32_t kMaxEntries = 1u << 16;
constexpr uint32_t kMaxNameBytes = 4096;
constexpr uint32_t kMaxPadding = 1u << 16;

// Raw bytes from wherever they come; 0 at the end or on an error.
using RawRead = std::function<size_t(uint8_t* out, size_t n)>;

// The document's bytes, inflated when they start like gzip or zlib data,
// and never more than `limit` of them.
class Stream {
 public:
  Stream(RawRead raw, uint64_t limit) : raw_(std::move(raw)), limit_(limit) {}
  ~Stream() {
    if (inflating_) inflateEnd(&z_);
  }
  bool start() {
    // These two bytes are already taken from the source, so plain() hands them out again first, to
    // the parser or to the inflater.
    head_.resize(2);
    head_.resize(raw_(head_.data(), 2));
    const bool gzip = head_.size() == 2 && head_[0] == 0x1f && head_[1] == 0x8b;
    // A zlib header's two bytes form a multiple of 31: 0x78 0x9c is 30876 = 31 * 996. The plain
    // magic's 'r' is 0x72, whose low nibble is 2, so it never matches.
    const bool zlib = head_.size() == 2 && (head_[0] & 0x0f) == 8 && ((head_[0] << 8) | head_[1]) % 31 == 0;
    if (!gzip && !zlib) return true;
    inflating_ = inflateInit2(&z_, 15 + 32) == Z_OK;
    return inflating_;
  }
  // Exactly n bytes, or false.
  bool read(uint8_t* out, size_t n) {
    // Counts bytes after inflation. produced_ never passes limit_, so the subtraction cannot wrap;
    // with a limit of 10 and 8 produced, a read of 3 fails without consuming anything.
    if (n > limit_ - produced_) return false;
    const size_t got = inflating_ ? inflated(out, n) : plain(out, n);
    produced_ += got;
    return got == n;
  }
  bool read32(uint32_t& v) {
    uint8_t b[4];
    if (!read(b, 4)) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  // Goes through read(), so skipped bytes are still inflated and count against the limit.
  bool skip(uint64_t n) {
    uint8_t scratch[16384];
    while (n > 0) {
      const size_t step = size_t(std::min<uint64_t>(n, sizeof scratch));
      if (!read(scratch, step)) return false;
      n -= step;
    }
    return true;
  }

 private:
  size_t plain(uint8_t* out, size_t n) {
    size_t got = 0;
    const size_t held = std::min(n, head_.size() - headUsed_);
    if (held) std::memcpy(out, head_.data() + headUsed_, held);
    headUsed_ += held;
    got += held;
    while (got < n) {
      const size_t more = raw_(out + got, n - got);
      if (more == 0) break;
      got += more;
    }
    return got;
  }
  size_t inflated(uint8_t* out, size_t n) {
    z_.next_out = out;
    z_.avail_out = uInt(n);
    while (z_.avail_out > 0 && !ended_) {
      // Input left over from the last call is used first; refilling earlier would overwrite it.
      if (z_.avail_in == 0) {
        const size_t got = plain(input_, sizeof input_);
        if (got == 0) break;
        z_.next_in = input_;
        z_.avail_in = uInt(got);
      }
      const int status = inflate(&z_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) ended_ = true;
      else if (status != Z_OK) break;
    }
    return n - z_.avail_out;
  }

  RawRead raw_;
  uint64_t limit_, produced_ = 0;
  std::vector<uint8_t> head_;
  size_t headUsed_ = 0;
  z_stream z_{};
  bool inflating_ = false, ended_ = false;
  // z_.next_in points in here between reads, so a Stream must not be copied or moved once
  // inflating.
  uint8_t input_[16384];
};

bool read_name(Stream& in, std::string& name) {
  uint32_t word = 0;
  if (!in.read32(word)) return false;
  // With the top bit set, a padding count and the padding come before the name: 0x80000005, then
  // 3, means skip 3 bytes and read a 5-byte name.
  if (word & kLongName) {
    uint32_t padding = 0;
    if (!in.read32(padding) || padding > kMaxPadding || !in.skip(padding)) return false;
    word &= ~kLongName;
  }
  if (word == 0 || word > kMaxNameBytes) return false;
  name.resize(word);
  return in.read(reinterpret_cast<uint8_t*>(name.data()), word);
}

enum class Record { File, Folder, Link, Bad };

// A record of exactly `length` bytes: a file's contents are read, a folder
// or a link is skipped.
Record read_record(Stream& in, uint32_t length, NSBytes& contents) {
  uint32_t type = 0, size = 0;
  if (length < 4 || !in.read32(type)) return Record::Bad;
  if (type == kTypeDirectory || type == kTypeLink)
    return in.skip(length - 4) ? (type == kTypeLink ? Record::Link : Record::Folder) : Record::Bad;
  if (type != kTypeFile || length < 8 || !in.read32(size)) return Record::Bad;
  // The length covers the type and size words too, so a record of 108 bytes must declare 100.
  // Checked before the resize, so a false size allocates nothing.
  if (size != length - 8 || size > kDocumentThumbnailMaxMember) return Record::Bad;
  contents.resize(size);
  return in.read(contents.data(), size) ? Record::File : Record::Bad;
}

NSBytes read_thumbnail(Stream& in) {
  char magic[4];
  uint32_t zero = 1, type = 0, count = 0;
  if (!in.start() || !in.read(reinterpret_cast<uint8_t*>(magic), 4) || std::memcmp(magic, "rtfd", 4) != 0)
    return {};
  if (!in.read32(zero) || zero != 0 || !in.read32(type) || type != kTypeDirectory) return {};
  if (!in.read32(count) || count > kMaxEntries) return {};
  std::vector<std::string> names(count);
  for (auto& name : names)
    if (!read_name(in, name)) return {};
  std::vector<uint32_t> lengths(count);
  for (auto& length : lengths)
    if (!in.read32(length)) return {};
  NSBytes png, jpg;
  bool seenPng = false, seenJpg = false;
  for (uint32_t i = 0; i < count && !(seenPng && seenJpg); ++i) {
    // The first of a repeated name counts (links do not), as when the
    // document is opened.
    const bool isPng = names[i] == "thumbnail.png" && !seenPng, isJpg = names[i] == "thumbnail.jpg" && !seenJpg;
    if (!isPng && !isJpg) {
      // A failed skip ends the search but keeps a thumbnail already read.
      if (!in.skip(lengths[i])) break;
      continue;
    }
    NSBytes& into = isPng ? png : jpg;
    const Record record = read_record(in, lengths[i], into);
    if (record == Record::Bad) {
      // Drops partly read bytes, so that the other thumbnail can still be returned.
      into.clear();
      break;
    }
    // The name stays unseen, so a later entry with it can still count. A folder does mark it seen,
    // with no bytes.
    if (record == Record::Link) continue;
    (isPng ? seenPng : seenJpg) = true;
  }
  return !png.empty() ? png : jpg;
}

uint64_t stream_limit(uint64_t maxStream) { return maxStream ? maxStream : kDocumentThumbnailMaxStream; }

}  // namespace

NSBytes document_thumbnail_read_file(const std::string& path, uint64_t maxStream) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return {};
  FILE* f = file.get();
  Stream in([f](uint8_t* out, size_t n) { return std::fread(out, 1, n, f); }, stream_limit(maxStream));
  return read_thumbnail(in);
}

NSBytes document_thumbnail_read_bytes(const uint8_t* data, size_t size, uint64_t maxStream) {
  size_t at = 0;
  Stream in(
      [&](uint8_t* out, size_t n) {
        // Gives 0 once all is handed out, which Stream takes as the end.
        const size_t step = std::min(n, size - at);
        if (step) std::memcpy(out, data + at, step);
        at += step;
        return step;
      },
      stream_limit(maxStream));
  return read_thumbnail(in);
}

// Directory file wrappers and their serialized form. The writer sizes every
// record first so that it can emit the record lengths ahead of the records
// in one pass; the parser reads from a bounded slice per record and checks
// that each record ends exactly where its length says.
#include "platform/foundation/ns_file_wrapper.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr char kMagic[4] = {'r', 't', 'f', 'd'};
constexpr uint32_t kTypeFile = 1;
constexpr uint32_t kTypeLink = 2;
constexpr uint32_t kTypeDirectory = 3;
constexpr uint32_t kLongName = 0x80000000u;
constexpr std::string_view kPreferredName = "__@PreferredName@__";
constexpr std::string_view kUTF8PreferredName = "__@UTF8PreferredName@__";

void putBytes(NSBytes& out, const void* p, size_t n) {
  if (n == 0) return;
  const size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, p, n);
}

void put32(NSBytes& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  putBytes(out, b, 4);
}

// A bounded view of the input; every read checks what is left.
struct Slice {
  const uint8_t* p;
  size_t left;

  bool read32(uint32_t& v) {
    if (left < 4) return false;
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    left -= 4;
    return true;
  }
  bool take(size_t n, Slice& part) {
    if (n > left) return false;
    part = {p, n};
    p += n;
    left -= n;
    return true;
  }
};

}  // namespace

// Writing and parsing; a friend of the wrapper so it can fill children.
class NSFileWrapperCodec {
 public:
  using Ptr = std::shared_ptr<NSFileWrapper>;

  static uint64_t recordSize(const NSFileWrapper& w) {
    if (!w.directory_) return 8 + w.contents_.length();
    uint64_t size = 8;
    const bool named = !w.preferredName_.empty();
    if (named) size += 2 * (4 + 4 + 8 + w.preferredName_.size()) + kPreferredName.size() + kUTF8PreferredName.size();
    for (const auto& [name, child] : w.children_) size += 4 + name.size() + 4 + recordSize(*child);
    return size;
  }

  static void writeRecord(NSBytes& out, const NSFileWrapper& w) {
    if (!w.directory_) {
      put32(out, kTypeFile);
      writeString(out, w.contents_.bytes().data(), w.contents_.length());
      return;
    }
    put32(out, kTypeDirectory);
    const bool named = !w.preferredName_.empty();
    put32(out, uint32_t(w.children_.size() + (named ? 2 : 0)));
    if (named) {
      writeString(out, kPreferredName.data(), kPreferredName.size());
      writeString(out, kUTF8PreferredName.data(), kUTF8PreferredName.size());
    }
    for (const auto& entry : w.children_) writeString(out, entry.first.data(), entry.first.size());
    if (named) {
      put32(out, uint32_t(8 + w.preferredName_.size()));
      put32(out, uint32_t(8 + w.preferredName_.size()));
    }
    for (const auto& entry : w.children_) put32(out, uint32_t(recordSize(*entry.second)));
    if (named) {
      for (int i = 0; i < 2; ++i) {
        put32(out, kTypeFile);
        writeString(out, w.preferredName_.data(), w.preferredName_.size());
      }
    }
    for (const auto& entry : w.children_) writeRecord(out, *entry.second);
  }

  // A record of exactly `in.left` bytes; nullptr when malformed. A link
  // record gives a null wrapper with `skipped` set.
  static Ptr parseRecord(Slice in, int depth, bool& skipped) {
    skipped = false;
    uint32_t type = 0;
    if (!in.read32(type)) return nullptr;
    if (type == kTypeFile) {
      Slice body{};
      if (!readString(in, body) || in.left != 0) return nullptr;
      return std::make_shared<NSFileWrapper>(false, NSAny::data(body.p, body.left));
    }
    if (type == kTypeLink) {
      skipped = true;
      return nullptr;
    }
    if (type != kTypeDirectory || depth > NSFileWrapper::kMaxDepth) return nullptr;
    return parseDirectory(in, depth);
  }

 private:
  static void writeString(NSBytes& out, const void* p, size_t n) {
    put32(out, uint32_t(n));
    putBytes(out, p, n);
  }

  static bool readString(Slice& in, Slice& out) {
    uint32_t n = 0;
    return in.read32(n) && in.take(n, out);
  }

  // A name in the short or the long form.
  static bool readName(Slice& in, std::string& name) {
    uint32_t word = 0;
    if (!in.read32(word)) return false;
    Slice bytes{};
    if (word & kLongName) {
      uint32_t padding = 0;
      Slice pad{};
      if (!in.read32(padding) || !in.take(padding, pad)) return false;
      word &= ~kLongName;
    }
    if (!in.take(word, bytes) || word == 0) return false;
    name.assign(reinterpret_cast<const char*>(bytes.p), bytes.left);
    return true;
  }

  static Ptr parseDirectory(Slice in, int depth) {
    uint32_t count = 0;
    if (!in.read32(count) || count > in.left / 8) return nullptr;  // each entry needs a name and a length
    std::vector<std::string> names(count);
    for (std::string& name : names)
      if (!readName(in, name)) return nullptr;
    std::vector<uint32_t> lengths(count);
    for (uint32_t& length : lengths)
      if (!in.read32(length)) return nullptr;
    auto dir = std::make_shared<NSFileWrapper>(true, NSAny());
    for (uint32_t i = 0; i < count; ++i) {
      Slice body{};
      if (!in.take(lengths[i], body)) return nullptr;
      bool skipped = false;
      Ptr child = parseRecord(body, depth + 1, skipped);
      if (skipped) continue;
      if (!child) return nullptr;
      if (!place(*dir, names[i], std::move(child))) return nullptr;
    }
    return in.left == 0 ? dir : nullptr;
  }

  static bool place(NSFileWrapper& dir, const std::string& name, Ptr child) {
    const bool preferred = name == kPreferredName, utf8 = name == kUTF8PreferredName;
    if (preferred || utf8) {
      if (child->directory_) return false;
      const NSBytes& b = child->contents_.bytes();
      if (utf8 || dir.preferredName_.empty()) dir.preferredName_.assign(b.begin(), b.end());
      return true;
    }
    if (name == ".") return true;
    child->preferredName_ = name;
    dir.children_.emplace(name, std::move(child));  // the first of a repeated name stays
    return true;
  }
};

std::shared_ptr<NSFileWrapper> NSFileWrapper::initRegularFileWithContents(NSAny data) {
  return std::make_shared<NSFileWrapper>(false, data.isData() ? std::move(data) : NSAny::data());
}

std::shared_ptr<NSFileWrapper> NSFileWrapper::initDirectoryWithFileWrappers(Children children) {
  auto dir = std::make_shared<NSFileWrapper>(true, NSAny());
  for (auto& [name, child] : children) {
    if (!child) continue;
    child->preferredName_ = name;
    dir->children_.emplace(name, child);
  }
  return dir;
}

std::shared_ptr<NSFileWrapper> NSFileWrapper::initWithSerializedRepresentation(const NSAny& data) {
  if (!data.isData()) return nullptr;
  const NSBytes& bytes = data.bytes();
  Slice in{bytes.data(), bytes.size()};
  Slice magic{};
  uint32_t zero = 1;
  if (!in.take(4, magic) || std::memcmp(magic.p, kMagic, 4) != 0 || !in.read32(zero) || zero != 0) return nullptr;
  bool skipped = false;
  auto root = NSFileWrapperCodec::parseRecord(in, 1, skipped);
  return root && root->isDirectory() ? root : nullptr;
}

std::string NSFileWrapper::addRegularFileWithContents(NSAny data, const std::string& name) {
  auto child = initRegularFileWithContents(std::move(data));
  child->preferredName_ = name;
  return addFileWrapper(std::move(child));
}

std::string NSFileWrapper::addFileWrapper(std::shared_ptr<NSFileWrapper> child) {
  if (!directory_ || !child || child->preferredName_.empty()) return {};
  const std::string name = child->preferredName_;
  children_[name] = std::move(child);
  return name;
}

NSAny NSFileWrapper::serializedRepresentation() const {
  if (!directory_) return NSAny();
  const uint64_t size = 8 + NSFileWrapperCodec::recordSize(*this);
  // Every length field is 32 bits wide.
  if (size > UINT32_MAX) return NSAny();
  NSBytes out;
  out.reserve(size_t(size));
  putBytes(out, kMagic, 4);
  put32(out, 0);
  NSFileWrapperCodec::writeRecord(out, *this);
  return NSAny::data(std::move(out));
}

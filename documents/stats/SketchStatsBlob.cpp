// The "saks" blob of SketchStats: header, salted digest, (code, value)
// pairs, then tagged chunks in one fixed order, all little-endian. The
// reader computes every end in 64 bits and checks each chunk and record
// against the end of its body: a chunk running past the blob ends the
// reading, a record running past its chunk is dropped with the rest of it.
#include <algorithm>
#include <cstring>

#include "documents/stats/SketchStats.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_md5.h"
#include "platform/foundation/ns_uuid.h"

namespace {

// Magic (4 bytes), a zero word (4), the digest (16, at offset 8) and the pair count (4, at offset
// 24).
constexpr size_t kHeaderSize = 28;
constexpr uint8_t kMagic[4] = {'s', 'a', 'k', 's'};

// Chunk tags as 32-bit values ("hsrb" on disk is the value 'brsh').
enum ChunkTag : uint32_t {
  kBrsh = 0x62727368,
  kImag = 0x696d6167,
  kSnap = 0x736e6170,
  // User ids in 32 bits each. This form is read but not written; saveToData uses kUid6 with 64-bit
  // ids.
  kUids = 0x75696473,
  kUuid = 0x75756964,
  kUid6 = 0x75696436,
  kPrnt = 0x70726e74,
};
// loadChunks only moves forward through this list, so saveToData must write its chunks in the same
// order, or the reader stops at the first one out of place.
constexpr ChunkTag kChunkOrder[] = {kBrsh, kImag, kSnap, kUids, kUuid, kUid6, kPrnt};

// Assembling single bytes works at any alignment and on any host byte order. The caller must have
// made sure that four bytes are there.
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

void put32(NSBytes& out, uint32_t v) {
  // Lowest byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put64(NSBytes& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

void putChunk(NSBytes& out, uint32_t tag, const NSBytes& body) {
  put32(out, tag);
  // The length covers the body only, not the 8 bytes of tag and length before it.
  put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// Bytes left from p to term (0 when p is past it).
size_t left(const uint8_t* p, const uint8_t* term) { return p < term ? static_cast<size_t>(term - p) : 0; }

// The salted digest of the counter values. The last values digested on
// this thread and their digest are kept: a save between two changes of the
// counters digests the same values again.
void digest(const uint8_t* values, size_t length, uint8_t out[16]) {
  // Being per thread, the remembered values need no lock. An empty list means nothing is
  // remembered yet.
  thread_local NSBytes lastValues;
  thread_local uint8_t lastDigest[16];
  if (!lastValues.empty() && lastValues.size() == length && std::memcmp(lastValues.data(), values, length) == 0) {
    std::memcpy(out, lastDigest, 16);
    return;
  }
  CC_MD5_CTX ctx;
  CC_MD5_Init(&ctx);
  // The values go in before the salt. Changing this order or the salt would make existing blobs
  // fail their check.
  CC_MD5_Update(&ctx, values, static_cast<CC_LONG>(length));
  CC_MD5_Update(&ctx, kSketchStatsSalt.data(), static_cast<CC_LONG>(kSketchStatsSalt.size()));
  CC_MD5_Final(out, &ctx);
  lastValues.assign(values, values + length);
  std::memcpy(lastDigest, out, 16);
}

// Writes a 12-byte head and then the JPEG. The MD5 key is not stored, since loadImagesChunk
// recomputes it from the bytes.
void putEmbed(NSBytes& out, const SketchStatJPG& jpg) {
  put32(out, jpg.width);
  put32(out, jpg.height);
  put32(out, static_cast<uint32_t>(jpg.data.size()));
  out.insert(out.end(), jpg.data.begin(), jpg.data.end());
}

}  // namespace

NSBytes SketchStats::saveImagesChunk(const SketchStatEmbeds& embeds) const {
  NSBytes body;
  put32(body, static_cast<uint32_t>(embeds.size()));
  for (const auto& entry : embeds) putEmbed(body, entry.second);
  return body;
}

// snapEmbeds_ must hold a map, which saveToData checks first. The key in front of each embed makes
// the record head 16 bytes, against 12 in the image chunks.
NSBytes SketchStats::saveSnapshotsChunk() const {
  NSBytes body;
  put32(body, static_cast<uint32_t>(snapEmbeds_->size()));
  for (const auto& [key, jpg] : *snapEmbeds_) {
    put32(body, key);
    putEmbed(body, jpg);
  }
  return body;
}

// Identifiers that are not UUIDs are skipped; the count says what follows.
NSBytes SketchStats::saveUuidChunk() const {
  // The count leads; it is known only once the ids are in.
  NSBytes body(4);
  uint32_t count = 0;
  for (const std::string& text : uuids_) {
    const auto uuid = NSUUID::initWithUUIDString(text);
    if (!uuid) continue;
    // Each identifier is stored as its 16 raw bytes, not as text.
    body.insert(body.end(), uuid->bytes().begin(), uuid->bytes().end());
    ++count;
  }
  // Fills in the four bytes reserved at the start. Of three identifiers with one not a UUID, the
  // count is 2 and the body 36 bytes long.
  for (int i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(count >> (8 * i));
  return body;
}

NSBytes SketchStats::saveUsers64Chunk() const {
  NSBytes body;
  uint32_t count = 0;
  // Adds 1 for each slot in use, so the count matches the ids written below; free slots hold 0.
  for (uint64_t id : userIds_) count += id != 0;
  put32(body, count);
  for (uint64_t id : userIds_)
    if (id != 0) put64(body, id);
  return body;
}

NSBytes SketchStats::saveToData() const {
  NSBytes out(kMagic, kMagic + 4);
  // loadFromData refuses a blob in which this word is not 0.
  put32(out, 0);
  NSBytes values;
  // The digest covers only the values, in the order of the pairs below; the codes are not part of
  // it.
  for (uint32_t v : counter_) put32(values, v);
  uint8_t md[16];
  digest(values.data(), values.size(), md);
  out.insert(out.end(), md, md + 16);
  // With 47 pairs of 8 bytes after the 28-byte header, the first chunk starts at offset 404.
  put32(out, kCounterCount);
  for (int i = 0; i < kCounterCount; ++i) {
    put32(out, kCodes[i]);
    put32(out, counter_[i]);
  }
  // A set that exists but is empty is still written, with a count of 0, so it loads again as an
  // existing empty set.
  if (brushEmbeds_) putChunk(out, kBrsh, saveImagesChunk(*brushEmbeds_));
  if (imageEmbeds_) putChunk(out, kImag, saveImagesChunk(*imageEmbeds_));
  if (snapEmbeds_) putChunk(out, kSnap, saveSnapshotsChunk());
  if (!uuids_.empty()) putChunk(out, kUuid, saveUuidChunk());
  // Written even without users, unlike the other chunks.
  putChunk(out, kUid6, saveUsers64Chunk());
  if (parentSketchId_ != 0) {
    NSBytes body;
    put64(body, parentSketchId_);
    putChunk(out, kPrnt, body);
  }
  return out;
}

bool SketchStats::save(const std::string& path) const { return ns_data_write_to_file(saveToData(), path, true); }

// The result of loadFromData is dropped, so the caller cannot tell a missing file from a damaged
// one; a file that cannot be read leaves the statistics cleared.
void SketchStats::load(const std::string& path) {
  clear();
  const NSAny data = ns_data_with_contents_of_file(path);
  if (data) loadFromData(data.bytes());
}

bool SketchStats::loadFromData(const NSBytes& data) {
  clear();
  if (data.size() < kHeaderSize) return true;
  if (std::memcmp(data.data(), kMagic, 4) != 0 || get32(data.data() + 4) != 0) return false;
  const uint32_t count = get32(data.data() + 24);
  // The product is taken in 64 bits: a count of 0xffffffff times 8 would wrap in 32 bits and pass
  // the check below.
  const uint64_t pairsEnd = kHeaderSize + uint64_t(count) * 8;
  if (pairsEnd > data.size()) return false;
  loadPairs(data, count);
  NSBytes values;
  values.reserve(size_t(count) * 4);
  // The digest is taken over the values as they stand in the blob, including those under unknown
  // codes, so a list with other codes or another length can still match.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* v = data.data() + kHeaderSize + size_t(i) * 8 + 4;
    values.insert(values.end(), v, v + 4);
  }
  uint8_t md[16];
  digest(values.data(), values.size(), md);
  const bool intact = std::memcmp(md, data.data() + 8, 16) == 0;
  // This drops the counters that loadPairs has already set. It has to come before loadChunks,
  // because clear would also wipe what the chunks bring in.
  if (!intact) clear();
  loadChunks(data, static_cast<size_t>(pairsEnd));
  return intact;
}

// The caller must have checked that all pairs lie inside the data. Codes may come in any order,
// unknown ones are skipped, and a repeated code keeps its last value.
void SketchStats::loadPairs(const NSBytes& data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* pair = data.data() + kHeaderSize + size_t(i) * 8;
    const uint32_t code = get32(pair);
    for (int c = 0; c < kCounterCount; ++c)
      if (kCodes[c] == code) counter_[c] = get32(pair + 4);
  }
}

void SketchStats::loadChunks(const NSBytes& data, size_t pos) {
  size_t next = 0;  // index in kChunkOrder of the first tag still allowed
  // pos never passes the end, so the subtraction cannot wrap. Fewer than 8 bytes at the end cannot
  // hold a chunk head and are ignored.
  while (data.size() - pos >= 8) {
    const uint8_t* p = data.data() + pos;
    const uint32_t tag = get32(p);
    const uint64_t length = get32(p + 4);
    if (length > data.size() - pos - 8) return;  // runs past the blob
    // Searching from next lets optional chunks be absent, while a repeated or earlier tag runs off
    // the end of the list.
    size_t t = next;
    while (t < std::size(kChunkOrder) && kChunkOrder[t] != tag) ++t;
    if (t == std::size(kChunkOrder)) return;  // unknown or out of order
    const uint8_t* body = p + 8;
    const uint8_t* term = body + length;
    switch (kChunkOrder[t]) {
      case kBrsh: loadImagesChunk(brushEmbeds_, _brushEmbedBytes, body, term); break;
      case kImag: loadImagesChunk(imageEmbeds_, _imageEmbedBytes, body, term); break;
      case kSnap: loadSnapshotsChunk(body, term); break;
      // If a kUid6 chunk follows, its ids overwrite these from the first slot on.
      case kUids: loadUsersChunk(body, term); break;
      case kUuid: loadUuidsChunk(body, term); break;
      case kUid6: loadUsers64Chunk(body, term); break;
      case kPrnt: loadParentChunk(body, term); break;
    }
    next = t + 1;
    pos += 8 + static_cast<size_t>(length);
  }
}

void SketchStats::loadImagesChunk(std::optional<SketchStatEmbeds>& embeds, uint32_t& total, const uint8_t* body,
                                  const uint8_t* term) {
  // The set exists from here on, even when the body is too short to hold a count.
  embeds.emplace();
  total = 0;
  if (left(body, term) < 4) return;
  const uint32_t count = get32(body);
  const uint8_t* p = body + 4;
  for (uint32_t i = 0; i < count && left(p, term) >= 12; ++i) {
    const uint32_t n = get32(p + 8);
    // The loop condition guarantees at least 12 bytes, so the subtraction cannot wrap; adding 12
    // to n in 32 bits could.
    if (n > left(p, term) - 12) return;  // record runs past the chunk
    SketchStatJPG jpg{get32(p), get32(p + 4), NSBytes(p + 12, p + 12 + n)};
    std::string key = ns_md5_hex_upper(jpg.data.data(), jpg.data.size());
    auto same = std::find_if(embeds->begin(), embeds->end(), [&](const auto& e) { return e.first == key; });
    if (same == embeds->end()) {
      // Only entries that are kept count toward the total. The budget is not applied here but by
      // trimEmbeds after the next new image.
      total += n;
      embeds->push_back({std::move(key), std::move(jpg)});
    }
    p += 12 + size_t(n);
  }
}

void SketchStats::loadSnapshotsChunk(const uint8_t* body, const uint8_t* term) {
  snapEmbeds_.emplace();
  _snapEmbedBytes = 0;
  if (left(body, term) < 4) return;
  const uint32_t count = get32(body);
  const uint8_t* p = body + 4;
  for (uint32_t i = 0; i < count && left(p, term) >= 16; ++i) {
    const uint32_t n = get32(p + 12);
    if (n > left(p, term) - 16) return;
    SketchStatJPG& slot = (*snapEmbeds_)[get32(p)];
    // A repeated key replaces its entry, so the old length comes off first; it is 0 for a new
    // slot. Replacing 1000 bytes with 1200 raises the total by 200.
    _snapEmbedBytes = _snapEmbedBytes - static_cast<uint32_t>(slot.data.size()) + n;
    slot = {get32(p + 4), get32(p + 8), NSBytes(p + 16, p + 16 + n)};
    p += 16 + size_t(n);
  }
}

void SketchStats::loadUsersChunk(const uint8_t* body, const uint8_t* term) {
  if (left(body, term) < 4) return;
  const uint32_t count = get32(body);
  const uint8_t* p = body + 4;
  // Ids beyond the eighth are passed over.
  for (uint32_t i = 0; i < count && left(p, term) >= 4; ++i, p += 4)
    if (i < kUserIdCount) userIds_[i] = get32(p);
}

void SketchStats::loadUsers64Chunk(const uint8_t* body, const uint8_t* term) {
  if (left(body, term) < 4) return;
  const uint32_t count = get32(body);
  const uint8_t* p = body + 4;
  // Stops at eight ids, the size of userIds_, whatever count the chunk gives.
  for (uint32_t i = 0; i < count && i < kUserIdCount && left(p, term) >= 8; ++i, p += 8) userIds_[i] = get64(p);
}

void SketchStats::loadUuidsChunk(const uint8_t* body, const uint8_t* term) {
  if (left(body, term) < 4) return;
  const uint32_t count = get32(body);
  const uint8_t* p = body + 4;
  for (uint32_t i = 0; i < count && left(p, term) >= 16; ++i, p += 16) {
    NSUUID::Bytes raw;
    std::memcpy(raw.data(), p, 16);
    // Going through addContentUuid merges duplicates, and the list holds the text form that NSUUID
    // produces.
    addContentUuid(NSUUID(raw).UUIDString());
  }
}

void SketchStats::loadParentChunk(const uint8_t* body, const uint8_t* term) {
  // Any length other than exactly 8 leaves the parent at 0.
  if (left(body, term) == 8) parentSketchId_ = get64(body);
}

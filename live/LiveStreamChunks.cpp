// Chunk framing and MessagePack maps for the stream server; the buffer grows
// once per chunk and the payload is appended without another copy.
#include "live/LiveStreamChunks.h"

#include <msgpack.h>

#include <cstring>

// Builds the bytes sent to the stream server. This function adds an 8-byte header and the payload
// behind whatever the buffer already holds, so several chunks can share one buffer; a 3-byte
// payload adds 11 bytes. stream_msgpack encodes a value separately, with packValue walking nested
// arrays and dictionaries.
void stream_chunk_append(std::vector<uint8_t>& out, uint32_t kind, const uint8_t* payload, size_t length) {
  const uint32_t len = static_cast<uint32_t>(length);
  const size_t at = out.size();
  out.resize(at + 8 + length);
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<uint8_t>(kind >> (8 * i));
    out[at + 4 + i] = static_cast<uint8_t>(len >> (8 * i));
  }
  // With no payload the pointer isn't touched and may be null.
  if (length) std::memcpy(out.data() + at + 8, payload, length);
}

namespace {
void packValue(msgpack_packer& pk, const NSAny& v) {
  switch (v.kind()) {
    case NSAny::Kind::Bool:
      v.boolValue() ? msgpack_pack_true(&pk) : msgpack_pack_false(&pk);
      break;
    case NSAny::Kind::Integer:
      // Unsigned values have their own branch because those above the signed 64-bit maximum would
      // turn negative in the other.
      if (v.isUnsignedInteger())
        msgpack_pack_uint64(&pk, v.unsignedLongLongValue());
      else
        msgpack_pack_int64(&pk, v.longLongValue());
      break;
    case NSAny::Kind::Float:
      msgpack_pack_double(&pk, v.doubleValue());
      break;
    case NSAny::Kind::String:
      msgpack_pack_str_with_body(&pk, v.string().data(), v.string().size());
      break;
    case NSAny::Kind::Data:
      msgpack_pack_bin_with_body(&pk, v.bytes().data(), v.bytes().size());
      break;
    case NSAny::Kind::Array:
      msgpack_pack_array(&pk, v.arrayItems().size());
      for (const NSAny& item : v.arrayItems()) packValue(pk, item);
      break;
    case NSAny::Kind::Dictionary:
      msgpack_pack_map(&pk, v.count());
      for (auto& [key, value] : v.dictionaryItems()) {
        msgpack_pack_str_with_body(&pk, key.data(), key.size());
        packValue(pk, value);
      }
      break;
    // Something must be written even here: the enclosing array or map has already announced its
    // count, and a skipped value would shift all that follow.
    default:
      msgpack_pack_nil(&pk);
  }
}
}  // namespace

std::vector<uint8_t> stream_msgpack(const NSAny& value) {
  msgpack_sbuffer sbuf;
  msgpack_sbuffer_init(&sbuf);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
  packValue(pk, value);
  // Copied before the destroy call, which frees the packer's memory.
  std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(sbuf.data), reinterpret_cast<uint8_t*>(sbuf.data) + sbuf.size);
  msgpack_sbuffer_destroy(&sbuf);
  return out;
}

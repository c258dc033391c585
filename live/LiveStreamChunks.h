#pragma once
// The stream server's wire format: chunks of (kind, length, payload), both
// little-endian u32, the kind being a four-character code read as a
// big-endian constant (so "jpgr" travels as the bytes r g p j), and the
// MessagePack header maps. Values keep their kinds: strings, integers,
// doubles, booleans; a value with no MessagePack form travels as nil.
#include <cstdint>
#include <vector>

#include "platform/foundation/ns_any.h"

constexpr uint32_t stream_chunk_kind(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}
inline constexpr uint32_t kStreamChunkInit = stream_chunk_kind("init");
inline constexpr uint32_t kStreamChunkFrame = stream_chunk_kind("jpgr");
inline constexpr uint32_t kStreamChunkAudioPiece = stream_chunk_kind("aufr");
inline constexpr uint32_t kStreamChunkAudioClip = stream_chunk_kind("aucl");
inline constexpr uint32_t kStreamChunkData = stream_chunk_kind("data");
inline constexpr uint32_t kStreamChunkAudio = stream_chunk_kind("audi");

void stream_chunk_append(std::vector<uint8_t>& out, uint32_t kind, const uint8_t* payload, size_t length);
// The MessagePack encoding of a value (a dictionary for header maps).
std::vector<uint8_t> stream_msgpack(const NSAny& value);

#pragma once
// Byte formats of the network: a record (u24 payload length, a history state
// byte, one sk::Message), a frame (records back to back, then a u16 frame
// number) and a packet (a flag byte, the u24 frame length, the frame as one
// zstd frame). Readers check every length before they read; a frame or
// packet that breaks the format is refused whole. The encoder puts the frame
// number alone in the zstd frame's last block, raw: the packet of the same
// records under another number is the same bytes up to its last two.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr uint32_t sk_frame_max = 0xffffff;  // the largest length a header carries

// Appends one record; the payload must not exceed sk_frame_max bytes.
void add_msg(std::vector<uint8_t>& buf, uint32_t length, const uint8_t* payload, uint8_t state);
void sk__frame_add_number(std::vector<uint8_t>& buf, uint16_t number);

using sk_record_fn = std::function<bool(uint32_t length, const uint8_t* payload, uint8_t state)>;
// Walks the records of a frame in order; false when the frame is malformed
// (shorter than its number, or a record that runs past the number) or the
// callback returns false. Records before a fault have been reported; callers
// that must refuse a frame whole check it with sk__frame_check first.
bool sk__msg_stream_read(const uint8_t* frame, size_t size, const sk_record_fn& fn);
bool sk__frame_check(const uint8_t* frame, size_t size);
uint16_t sk__frame_number(const std::vector<uint8_t>& frame);  // the frame must hold >= 2 bytes

// Packet bodies. Encoding fails only on a zstd error; decoding fails (with
// the reason in `error`) on a bad flag, a short header, a zstd error or a
// length that differs from the header's. The frame grows only as its bytes
// come out of the decompressor, never to what the header claims up front
// beyond a small multiple of the packet's own length.
// With `check`, the frame must be made of records, and each is handed to
// `check` as soon as it is whole: a record that runs past the frame, or that
// `check` refuses, ends the decoding there, so a packet of a few hundred
// bytes that unpacks to 16 MiB of garbage costs one step of output.
bool sk__packet_encode_bytes(ZSTD_CCtx* cctx, const std::vector<uint8_t>& frame, std::vector<uint8_t>& out,
                             std::string& error);
// The same into storage of the caller's: `out` holds at least
// sk__packet_bound(n) bytes; returns the packet's length, or 0 on a zstd
// error. A frame holds at least its number (n >= 2).
size_t sk__packet_bound(size_t n);
size_t sk__packet_encode_into(ZSTD_CCtx* cctx, const uint8_t* frame, size_t n, uint8_t* out, std::string& error);
// Sets the frame number of a packet the encoder made: it is then the packet
// of the frame under that number.
void sk__packet_renumber(uint8_t* packet, size_t size, uint16_t number);
bool sk__packet_decode_bytes(ZSTD_DCtx* dctx, const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                             std::string& error, const sk_record_fn* check = nullptr);

// Collects records into frames of at most sk_frame_max bytes, each closed with
// the same frame number, so any amount of records can be sent in order.
struct sk_frame_writer {
  explicit sk_frame_writer(uint16_t number) : number(number) {}
  uint16_t number;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> current;
  size_t records = 0;  // in the current frame

  // Whether a record of this payload length fits in a frame at all.
  static bool fits(uint32_t length) { return length <= sk_frame_max - 6; }
  void add(uint32_t length, const uint8_t* payload, uint8_t state);
  // Room in the current frame for records of `bytes` in all (headers
  // included), at most a frame's worth: a frame built from records whose
  // lengths are known is not grown by doubling and copying.
  void reserve(size_t bytes);
  // Closes the current frame, if it holds a record: the next record starts
  // a new one.
  void cut();
  // Closes the last frame (an empty one when nothing was added) and hands
  // all of them over.
  std::vector<std::vector<uint8_t>> finish();
};

// Records, frames and packets of the network (see sk_frame.h).
// The packet encoder writes a zstd frame block by block (the bufferless
// API, which comes with the static-linking declarations).
#define ZSTD_STATIC_LINKING_ONLY
#include "sk/sk_frame.h"

#include <algorithm>
#include <iterator>

#include "platform/base/im_assert.h"

void add_msg(std::vector<uint8_t>& buf, uint32_t length, const uint8_t* payload, uint8_t state) {
  IM_ASSERT(length <= sk_frame_max);
  uint8_t header[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                       static_cast<uint8_t>(length >> 16), state};
  buf.insert(buf.end(), header, header + 4);
  buf.insert(buf.end(), payload, payload + length);
}

void sk__frame_add_number(std::vector<uint8_t>& buf, uint16_t number) {
  buf.push_back(static_cast<uint8_t>(number));
  buf.push_back(static_cast<uint8_t>(number >> 8));
}

bool sk__msg_stream_read(const uint8_t* frame, size_t size, const sk_record_fn& fn) {
  if (size < 2) return false;
  const size_t end = size - 2;
  size_t at = 0;
  while (at < end) {
    if (end - at < 4) return false;
    uint32_t length = frame[at] | (frame[at + 1] << 8) | (frame[at + 2] << 16);
    uint8_t state = frame[at + 3];
    if (end - at - 4 < length) return false;
    if (fn && !fn(length, frame + at + 4, state)) return false;
    at += 4 + length;
  }
  return true;
}

bool sk__frame_check(const uint8_t* frame, size_t size) {
  return size <= sk_frame_max && sk__msg_stream_read(frame, size, nullptr);
}

uint16_t sk__frame_number(const std::vector<uint8_t>& frame) {
  IM_ASSERT(frame.size() >= 2);
  return static_cast<uint16_t>(frame[frame.size() - 2] | (frame[frame.size() - 1] << 8));
}

namespace {

// The header of a zstd block that is the frame's last (bit 0), raw (type 0,
// bits 1-2) and 2 bytes long (bits 3-23).
constexpr uint8_t number_block_header[3] = {1 | 2 << 3, 0, 0};
constexpr size_t number_block_size = sizeof number_block_header + 2;

}  // namespace

// The compressed records take at most ZSTD_compressBound(n) bytes.
size_t sk__packet_bound(size_t n) { return 4 + ZSTD_compressBound(n) + number_block_size; }

void sk__packet_renumber(uint8_t* packet, size_t size, uint16_t number) {
  IM_ASSERT(size >= 4 + number_block_size &&
            std::equal(packet + size - number_block_size, packet + size - 2, number_block_header));
  packet[size - 2] = static_cast<uint8_t>(number);
  packet[size - 1] = static_cast<uint8_t>(number >> 8);
}

size_t sk__packet_encode_into(ZSTD_CCtx* cctx, const uint8_t* frame, size_t n, uint8_t* out, std::string& error) {
  IM_ASSERT(n >= 2 && n <= sk_frame_max);
  out[0] = 1;
  out[1] = static_cast<uint8_t>(n);
  out[2] = static_cast<uint8_t>(n >> 8);
  out[3] = static_cast<uint8_t>(n >> 16);
  // The records as ZSTD_compressCCtx would compress them at level 9 (the
  // same parameters, for a frame of n bytes), the number after them in a
  // raw last block of its own. The call is marked deprecated in favour of
  // parameters set on the context, which the bufferless calls do not read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  size_t r = ZSTD_compressBegin_advanced(cctx, nullptr, 0, ZSTD_getParams(9, n, 0), n);
#pragma GCC diagnostic pop
  if (!ZSTD_isError(r)) r = ZSTD_compressContinue(cctx, out + 4, ZSTD_compressBound(n), frame, n - 2);
  if (ZSTD_isError(r)) {
    error = ZSTD_getErrorName(r);
    return 0;
  }
  uint8_t* last = std::copy(std::begin(number_block_header), std::end(number_block_header), out + 4 + r);
  std::copy(frame + n - 2, frame + n, last);
  return 4 + r + number_block_size;
}

bool sk__packet_encode_bytes(ZSTD_CCtx* cctx, const std::vector<uint8_t>& frame, std::vector<uint8_t>& out,
                             std::string& error) {
  IM_ASSERT(frame.size() <= sk_frame_max);
  out.resize(sk__packet_bound(frame.size()));
  size_t length = sk__packet_encode_into(cctx, frame.data(), frame.size(), out.data(), error);
  out.resize(length);
  return length != 0;
}

namespace {

// Walks the records of a frame as its bytes arrive: `have` bytes of a frame
// of `total` are there; records wholly inside them are checked once (a frame
// that passes is well formed).
struct record_walk {
  size_t total, at = 0;
  const sk_record_fn* check;

  // False when a record runs past the frame or its check fails.
  bool advance(const uint8_t* frame, size_t have, std::string& error) {
    const size_t end = total - 2;  // the frame number follows the records
    while (at < end && have - at >= 4) {
      uint32_t length = frame[at] | (frame[at + 1] << 8) | (frame[at + 2] << 16);
      if (end - at - 4 < length) return error = "a record runs past its frame", false;
      if (have - at - 4 < length) break;
      if (!(*check)(length, frame + at + 4, frame[at + 3])) return error = "a record fails its check", false;
      at += 4 + length;
    }
    return true;
  }
};

constexpr size_t decode_step = 64 * 1024;  // output bytes per decompression step
// The first step may give the whole frame room when it is at most this many
// times the packet: zstd then decodes it in one pass, straight into the
// frame, where a frame of a few hundred bytes that claims megabytes still
// gets one ordinary step.
constexpr size_t decode_first_ratio = 32;

}  // namespace

bool sk__packet_decode_bytes(ZSTD_DCtx* dctx, const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                             std::string& error, const sk_record_fn* check) {
  out.clear();
  if (size < 4) return error = "packet shorter than its header", false;
  if (!(data[0] & 1)) return error = "packet not compressed", false;
  const size_t n = data[1] | (data[2] << 8) | (data[3] << 16);
  if (n < 2) return error = "a frame shorter than its number", false;
  ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only);
  // A frame never needs a window beyond its largest length (2^24 bytes).
  ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, 24);
  ZSTD_inBuffer in{data + 4, size - 4, 0};
  record_walk walk{n, 0, check};
  size_t have = 0;
  bool ended = false;
  auto fail = [&](const std::string& why) {
    out.clear();
    out.shrink_to_fit();
    error = why;
    return false;
  };
  size_t step = std::max(decode_step, decode_first_ratio * size);
  while (!ended) {
    // One byte past the header's length shows a frame that is longer.
    size_t room = std::min(n + 1 - have, step);
    step = decode_step;
    out.resize(have + room);
    ZSTD_outBuffer o{out.data(), have + room, have};
    size_t r = ZSTD_decompressStream(dctx, &o, &in);
    if (ZSTD_isError(r)) return fail(ZSTD_getErrorName(r));
    have = o.pos;
    out.resize(have);
    if (have > n) return fail("decompressed length differs from the header");
    if (check && !walk.advance(out.data(), have, error)) return fail(error);
    ended = r == 0;
    if (!ended && in.pos == in.size && o.pos < o.size) return fail("truncated packet");
  }
  if (have != n || in.pos != in.size) return fail("decompressed length differs from the header");
  if (check && walk.at != n - 2) return fail("a record runs past its frame");
  return true;
}

void sk_frame_writer::add(uint32_t length, const uint8_t* payload, uint8_t state) {
  IM_ASSERT(fits(length));
  if (current.size() + 4 + length + 2 > sk_frame_max) cut();
  add_msg(current, length, payload, state);
  records++;
}

void sk_frame_writer::reserve(size_t bytes) { current.reserve(std::min<size_t>(current.size() + bytes + 2, sk_frame_max)); }

void sk_frame_writer::cut() {
  if (!records) return;
  sk__frame_add_number(current, number);
  frames.push_back(std::move(current));
  current.clear();
  records = 0;
}

std::vector<std::vector<uint8_t>> sk_frame_writer::finish() {
  sk__frame_add_number(current, number);
  frames.push_back(std::move(current));
  current.clear();
  records = 0;
  return std::move(frames);
}

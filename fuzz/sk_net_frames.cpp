// Bytes from a peer: as a packet (decoded, then checked as a frame), as a
// client frame reaching a host, and as host frames reaching a joining
// device. The first input byte picks the road. Nothing may assert, crash or
// read out of bounds, whatever the peer sends.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sk/sk_frame.h"
#include "sk/sk_history.h"
#include "sk/sk_msg.h"
#include "sk/sk_net.h"
#include "sk/sk_net_shapes.h"
#include "sk/sk_state.h"

namespace {

// A link that is never started: what the handlers queue for the net thread
// is thrown away.
sk_net_s* attach(sk_state_s* s) {
  auto* net = new sk_net_s();
  net->state = s;
  s->net = net;
  return net;
}

void detach(sk_state_s* s) {
  s->net->jobs.clear();
  release(s->net);
  s->net = nullptr;
}

// A copy of `n` bytes at an 8-byte aligned address.
std::vector<uint64_t> aligned_copy(const uint8_t* p, size_t n) {
  std::vector<uint64_t> copy(n / 8 + 1);
  std::memcpy(copy.data(), p, n);
  return copy;
}

// The layout check of a history's commands answers as the whole check does,
// command after command (each one passed may be remembered for the next).
void check_shapes(const std::vector<uint8_t>& frame) {
  sk_net_shapes shapes;
  sk__msg_stream_read(frame.data(), frame.size(), [&](uint32_t length, const uint8_t* p, uint8_t) {
    std::vector<uint64_t> record = aligned_copy(p, length);
    const auto* r = reinterpret_cast<const uint8_t*>(record.data());
    if (!sk__msg_verify(r, length)) return true;
    const sk::history* chunk = sk::GetMessage(r)->data_as_history();
    if (!chunk || !chunk->bytes()) return true;
    const uint8_t* at = chunk->bytes()->data();
    const uint8_t* end = at + chunk->bytes()->size();
    while (end - at >= 4) {
      uint32_t n;
      std::memcpy(&n, at, 4);
      at += 4;
      if (static_cast<size_t>(end - at) < n) break;
      std::vector<uint64_t> command = aligned_copy(at, n);
      const auto* c = reinterpret_cast<const uint8_t*>(command.data());
      bool whole = sk__msg_verify(c, n) && sk__history_may_hold(c);
      if (shapes.verify(c, n) != whole) __builtin_trap();
      at += n;
    }
    return true;
  });
}

// The rest of the input as frames: u16 little-endian length, then the bytes.
std::vector<sk_net_frame> frames_of(const uint8_t* data, size_t size, sk_client_id_t from) {
  std::vector<sk_net_frame> frames;
  size_t at = 0;
  while (at + 2 <= size) {
    size_t n = data[at] | size_t{data[at + 1]} << 8;
    at += 2;
    if (n > size - at) n = size - at;
    sk_net_frame f{from, std::vector<uint8_t>(data + at, data + at + n)};
    // As the net thread marks a host's frame whose records all verify.
    const sk_record_fn verify = [](uint32_t length, const uint8_t* p, uint8_t) { return sk__msg_verify(p, length); };
    if (from == 0 && sk__msg_stream_read(f.bytes.data(), f.bytes.size(), verify)) sk__net_frame_prepare(f);
    if (from == 0) check_shapes(f.bytes);
    frames.push_back(std::move(f));
    at += n;
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t road = data[0] % 3;
  data++, size--;
  if (road == 0) {
    // Decoded plain, then as the net thread does, each record verified as
    // it comes out of the decompressor; the two agree on what they accept.
    ZSTD_DCtx* d = ZSTD_createDCtx();
    std::vector<uint8_t> frame, checked;
    std::string error;
    bool plain = sk__packet_decode_bytes(d, data, size, frame, error);
    const sk_record_fn verify = [](uint32_t n, const uint8_t* p, uint8_t) { return sk__msg_verify(p, n); };
    bool streamed = sk__packet_decode_bytes(d, data, size, checked, error, &verify);
    bool records = plain && sk__msg_stream_read(frame.data(), frame.size(), verify);
    if (streamed != records || (streamed && checked != frame)) __builtin_trap();
    // As a joining device decodes: the same answer, and aligned copies of
    // exactly the frame's records.
    sk_net_records copies;
    std::vector<uint8_t> copied;
    if (sk__packet_decode_records(d, data, size, copied, copies, error) != streamed) __builtin_trap();
    if (streamed) {
      if (copied != frame) __builtin_trap();
      size_t i = 0;
      sk__msg_stream_read(frame.data(), frame.size(), [&](uint32_t n, const uint8_t* p, uint8_t state) {
        if (i == copies.list.size()) __builtin_trap();
        const sk_net_records::record& r = copies.list[i++];
        if (r.length != n || r.state != state || reinterpret_cast<uintptr_t>(r.words) % 8 != 0 ||
            std::memcmp(r.bytes(), p, n) != 0)
          __builtin_trap();
        return true;
      });
      if (i != copies.list.size()) __builtin_trap();
    }
    ZSTD_freeDCtx(d);
    return 0;
  }
  sk_state_s* s = sk_state_create(512, 512);
  attach(s);
  std::vector<sk_net_frame> frames;
  if (road == 1) {
    sk__state_net_join(s, 1);  // participant 1 joins, then sends the input
    frames = frames_of(data, size, 1);
  } else {
    s->local_id = static_cast<sk_client_id_t>(-1);
    release(s->history);
    s->history = sk_history_create(s);
    frames = frames_of(data, size, 0);
  }
  if (!frames.empty()) {
    if (road == 1)
      sk__state_net_server_frame(s, frames);
    else
      sk__state_net_client_frame(s, frames);
  }
  detach(s);
  sk_state_destroy(s);
  return 0;
}

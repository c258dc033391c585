// Records, frames and packets: what readers accept and refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sk/sk_frame.h"
#include "sk/sk_msg.h"
#include "sk/sk_net.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Frame, RecordsRoundTripAndMalformedFramesAreRefused) {
  Bytes frame;
  Bytes a = {1, 2, 3}, b(70000, 9);
  add_msg(frame, 3, a.data(), 2);
  add_msg(frame, static_cast<uint32_t>(b.size()), b.data(), 0);
  sk__frame_add_number(frame, 0xbeef);
  EXPECT_EQ(frame[0], 3);
  EXPECT_EQ(frame[3], 2);
  EXPECT_EQ(sk__frame_number(frame), 0xbeef);
  std::vector<std::pair<uint32_t, uint8_t>> seen;
  EXPECT_TRUE(sk__msg_stream_read(frame.data(), frame.size(), [&](uint32_t n, const uint8_t*, uint8_t st) {
    seen.push_back({n, st});
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint8_t>>{{3, 2}, {70000, 0}}));

  struct Case {
    const char* what;
    Bytes frame;
    bool ok;
  } cases[] = {
      {"only the number", {7, 0}, true},
      {"empty", {}, false},
      {"one byte", {1}, false},
      {"header cut short", {1, 0, 0, 7, 0}, false},
      {"record runs into the number", {2, 0, 0, 0, 9, 7, 0}, false},
      {"record ends at the number", {1, 0, 0, 0, 9, 7, 0}, true},
      {"length near 2^24", {0xff, 0xff, 0xff, 0, 7, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sk__frame_check(c.frame.data(), c.frame.size()), c.ok) << c.what;
}

TEST(Frame, WriterSplitsAtTheSizeLimitAndKeepsOrder) {
  sk_frame_writer w(5);
  Bytes big(6 * 1024 * 1024, 1);
  for (int i = 0; i < 5; ++i) {
    big[0] = static_cast<uint8_t>(i);
    w.add(static_cast<uint32_t>(big.size()), big.data(), 0);
  }
  auto frames = w.finish();
  ASSERT_EQ(frames.size(), 3u);  // two records fit in one frame
  int next = 0;
  for (const auto& f : frames) {
    EXPECT_LE(f.size(), sk_frame_max);
    EXPECT_EQ(sk__frame_number(f), 5);
    EXPECT_TRUE(sk__msg_stream_read(f.data(), f.size(), [&](uint32_t, const uint8_t* p, uint8_t) {
      return p[0] == next++;
    }));
  }
  EXPECT_EQ(next, 5);
  EXPECT_EQ(sk_frame_writer(1).finish().size(), 1u);  // an empty frame still carries its number
}

TEST(Packet, DecodesOnlyWhatTheEncoderWrites) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_DCtx* d = ZSTD_createDCtx();
  Bytes frame(100000);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 / 13);
  Bytes packet, out;
  std::string error;
  ASSERT_TRUE(sk__packet_encode_bytes(c, frame, packet, error));
  EXPECT_EQ(packet[0], 1);
  EXPECT_EQ(packet[1] | packet[2] << 8 | packet[3] << 16, 100000);
  ASSERT_TRUE(sk__packet_decode_bytes(d, packet.data(), packet.size(), out, error));
  EXPECT_EQ(out, frame);

  auto altered = [&](const std::function<void(Bytes&)>& f) {
    Bytes p = packet;
    f(p);
    return p;
  };
  struct Case {
    const char* what;
    Bytes packet;
  } cases[] = {
      {"short header", {1, 0, 0}},
      {"flag clear", altered([](Bytes& p) { p[0] = 0; })},
      {"zstd garbage", {1, 4, 0, 0, 9, 9, 9, 9, 9, 9}},
      {"length larger than the frame", altered([](Bytes& p) { p[1]++; })},
      {"length smaller than the frame", altered([](Bytes& p) { p[1]--; })},
      {"truncated body", altered([](Bytes& p) { p.resize(p.size() > 5 ? p.size() - 5 : 0); })},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(sk__packet_decode_bytes(d, k.packet.data(), k.packet.size(), out, error)) << k.what;
    EXPECT_TRUE(out.empty()) << k.what;
  }
  ZSTD_freeCCtx(c);
  ZSTD_freeDCtx(d);
}

// With a check, records are checked as their bytes come out of the
// decompressor: decoding stops at the first refused or overrunning record,
// after one step of output however long the frame claims to be.
TEST(Packet, RecordsAreCheckedAsTheyArrive) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_DCtx* d = ZSTD_createDCtx();
  auto packet = [&](const Bytes& frame) {
    Bytes p;
    std::string error;
    sk__packet_encode_bytes(c, frame, p, error);
    return p;
  };
  Bytes good;
  for (uint8_t i = 0; i < 200; ++i) add_msg(good, 3, Bytes{i, i, i}.data(), 0);
  sk__frame_add_number(good, 7);
  size_t seen = 0;
  sk_record_fn count = [&](uint32_t n, const uint8_t* p, uint8_t) { return ++seen, n == 3 && p[0] == p[2]; };
  Bytes out;
  std::string error;
  Bytes p = packet(good);
  ASSERT_TRUE(sk__packet_decode_bytes(d, p.data(), p.size(), out, error, &count));
  EXPECT_EQ(out, good);
  EXPECT_EQ(seen, 200u);

  Bytes overrun = {9, 0, 0, 0, 1, 2, 3, 0, 0};  // a record of 9 bytes in a frame of 9
  Bytes short_header = {3, 0, 0, 0, 1, 2, 1, 4, 0, 0};  // then 1 byte where a record header starts
  Bytes zeros(sk_frame_max);                    // empty records, refused at the first
  for (const Bytes& frame : {overrun, short_header, zeros}) {
    seen = 0;
    p = packet(frame);
    EXPECT_FALSE(sk__packet_decode_bytes(d, p.data(), p.size(), out, error, &count));
    EXPECT_TRUE(out.empty() && out.capacity() == 0);
    EXPECT_LE(seen, 1u);
  }
  ZSTD_freeCCtx(c);
  ZSTD_freeDCtx(d);
}

// A chat line of `n` characters as a finished message.
Bytes chat_message(size_t n) {
  flatbuffers::FlatBufferBuilder b;
  std::string line(n, 'x');
  auto chat = sk::CreatechatDirect(b, line.c_str());
  sk__msg_finish(b, 3, sk::MessageData_chat, chat.Union(), 0, 0);
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// A joining device decodes a packet and copies each record once, into the
// block it reads from, verifying it there: the copies hold exactly the
// frame's records, each 8-byte aligned, however many and however long (the
// block grows past what it reserved up front), and a record that fails
// verification fails the packet.
TEST(Packet, JoiningDeviceReadsEachRecordFromOneAlignedCopy) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_DCtx* d = ZSTD_createDCtx();
  auto frame_of = [](const std::vector<size_t>& chats, uint8_t state) {
    Bytes frame;
    for (size_t n : chats) {
      Bytes m = chat_message(n);
      add_msg(frame, static_cast<uint32_t>(m.size()), m.data(), state);
    }
    sk__frame_add_number(frame, 5);
    return frame;
  };
  std::vector<size_t> tiny(3000, 1), mixed, large(7, 20000);
  for (size_t n = 0; n < 40; ++n) mixed.push_back(n * 3);
  struct Case {
    const char* what;
    Bytes frame;
    bool ok;
  } cases[] = {
      {"no records", frame_of({}, 0), true},
      {"one record", frame_of({5}, 2), true},
      {"lengths 0 to 117", frame_of(mixed, 1), true},
      {"3,000 small records", frame_of(tiny, 0), true},
      {"7 records of 20 KB", frame_of(large, 3), true},
      {"a record that is no message", [&] {
         Bytes f = frame_of(mixed, 0);
         f[4] = f[5] = 0xff;  // the first record's root offset
         return f;
       }(), false},
  };
  for (const Case& k : cases) {
    Bytes packet, out;
    std::string error;
    ASSERT_TRUE(sk__packet_encode_bytes(c, k.frame, packet, error));
    sk_net_records records;
    const bool ok = sk__packet_decode_records(d, packet.data(), packet.size(), out, records, error);
    const sk_record_fn verify = [](uint32_t n, const uint8_t* p, uint8_t) { return sk__msg_verify(p, n); };
    ASSERT_EQ(sk__msg_stream_read(k.frame.data(), k.frame.size(), verify), k.ok) << k.what;
    EXPECT_EQ(ok, k.ok) << k.what;
    if (!ok) continue;
    EXPECT_EQ(out, k.frame) << k.what;
    size_t i = 0;
    sk__msg_stream_read(k.frame.data(), k.frame.size(), [&](uint32_t n, const uint8_t* p, uint8_t state) {
      if (i++ >= records.list.size()) return true;
      const auto& r = records.list[i - 1];
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r.words) % 8, 0u) << k.what;
      EXPECT_EQ(r.length, n) << k.what << " record " << i;
      EXPECT_EQ(r.state, state) << k.what << " record " << i;
      EXPECT_EQ(std::memcmp(r.bytes(), p, n), 0) << k.what << " record " << i;
      return true;
    });
    EXPECT_EQ(records.list.size(), i) << k.what;
  }
  ZSTD_freeCCtx(c);
  ZSTD_freeDCtx(d);
}

}  // namespace

// Frames of live commands as a joined device's net thread hands them over:
// each record copied and verified while the packet was decoded, and run by
// the main thread from that copy without a second copy or verification. A
// device taking its frames so must end where one that reads and verifies
// the frames' bytes itself ends, and where the host ends.
#include <gtest/gtest.h>
#include <zstd.h>

#include <string>

#include "sk/sk_frame.h"
#include "tests/sk/net/sk_loop_fixture.h"

namespace sk_live_frames_test {

using namespace sk_loop_test;

// `n` commands of a device: fills, alpha and blend changes, and chat lines
// short and long (kept inside a history entry and beside it); then an undo
// of its last undoable command.
void commands(sk_state_s* s, int n) {
  for (int i = 0; i < n; ++i) {
    s->builder.Clear();
    if (i % 40 == 0) {
      sk::Color4 color(static_cast<float>(i % 7) / 7, 0.5f, 1 - static_cast<float>(i % 5) / 5, 1);
      sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &color).Union());
    } else if (i % 3 == 0) {
      std::string line(i % 2 ? 300 : 12, static_cast<char>('a' + i % 26));
      sk__state_run(s, sk::MessageData_chat, sk::CreatechatDirect(s->builder, line.c_str()).Union());
    } else if (i % 3 == 1) {
      sk__state_run(s, sk::MessageData_canvasLayerSetAlpha,
                    sk::CreatecanvasLayerSetAlpha(s->builder, 0, static_cast<float>(i % 90 + 10) / 100).Union());
    } else {
      sk__state_run(s, sk::MessageData_canvasLayerSetBlend,
                    sk::CreatecanvasLayerSetBlend(s->builder, 0, static_cast<uint8_t>(i % 16)).Union());
    }
  }
  EXPECT_TRUE(sk_state_undo(s));
}

// The frames waiting for the device as its net thread would hand them over.
void as_received(Device& d) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_DCtx* z = ZSTD_createDCtx();
  for (sk_net_frame& f : d.inbox) {
    Bytes packet;
    std::string error;
    ASSERT_TRUE(sk__packet_encode_bytes(c, f.bytes, packet, error)) << error;
    sk_net_frame received;
    received.from = f.from;
    ASSERT_TRUE(sk__packet_decode_records(z, packet.data(), packet.size(), received.bytes, received.records, error))
        << error;
    ASSERT_FALSE(received.records.list.empty());
    received.records_verified = true;
    sk__net_frame_prepare(received);
    f = std::move(received);
  }
  ZSTD_freeCCtx(c);
  ZSTD_freeDCtx(z);
}

// The frames waiting for the device as its net thread hands them over,
// each decoded into the storage of an earlier, larger frame the device ran
// (as the net thread takes it from sk__net_received_frames and
// sk_net_records::spare, given back once the main thread has run it): that
// frame is the same one with its records twice, so every word of the
// storage held a record before.
void as_received_in_used_storage(Device& d) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_DCtx* z = ZSTD_createDCtx();
  sk_net_frame_pool& frames = sk__net_received_frames();
  for (sk_net_frame& f : d.inbox) {
    // Nothing kept but the storage of the earlier frame.
    while (frames.spare()) frames.take();
    while (sk_net_records::spare(0).capacity) {
    }
    Bytes twice(f.bytes.begin(), f.bytes.end() - 2);
    twice.insert(twice.end(), f.bytes.begin(), f.bytes.end());
    Bytes packet;
    std::string error;
    ASSERT_TRUE(sk__packet_encode_bytes(c, twice, packet, error)) << error;
    sk_net_frame earlier;
    ASSERT_TRUE(sk__packet_decode_records(z, packet.data(), packet.size(), earlier.bytes, earlier.records, error));
    const uint64_t* block = earlier.records.storage.get();
    const uint8_t* bytes = earlier.bytes.data();
    frames.give(std::move(earlier.bytes));
    sk_net_records::keep(std::move(earlier.records));

    ASSERT_TRUE(sk__packet_encode_bytes(c, f.bytes, packet, error)) << error;
    sk_net_frame received;
    received.from = f.from;
    received.bytes = frames.take(f.bytes.size());
    received.records = sk_net_records::spare(f.bytes.size() / 8);
    ASSERT_EQ(received.bytes.data(), bytes);
    ASSERT_EQ(received.records.storage.get(), block);
    ASSERT_TRUE(sk__packet_decode_records(z, packet.data(), packet.size(), received.bytes, received.records, error))
        << error;
    ASSERT_EQ(received.records.storage.get(), block);
    ASSERT_TRUE(received.bytes == f.bytes);
    received.records_verified = true;
    sk__net_frame_prepare(received);
    f = std::move(received);
  }
  ZSTD_freeCCtx(c);
  ZSTD_freeDCtx(z);
}

// Device a takes every frame as its net thread hands it over, b as bytes:
// the host's own commands, a client's relayed by the host, undos among them
// (each a rollback), over several batches.
void run_records_against_bytes(bool used_storage);

// Then the same with a's frames decoded into the storage of larger ones it
// ran before.
TEST(LiveFrames, RecordsTheNetThreadVerifiedRunAsTheFramesBytesDo) {
  for (bool used_storage : {false, true}) {
    SCOPED_TRACE(used_storage ? "in used storage" : "in fresh storage");
    ASSERT_NO_FATAL_FAILURE(run_records_against_bytes(used_storage));
  }
}

void run_records_against_bytes(bool used_storage) {
  Loop loop(true, 512, 512);
  Device& h = loop.host();
  Device& a = loop.join("a");
  Device& b = loop.join("b");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    commands(h.s, 150 + round);
    commands(b.s, 70 + round);
    loop.flush(h);
    loop.flush(b);
    loop.deliver(h);  // relays b's commands to a, acknowledges them to b
    ASSERT_EQ(a.inbox.size(), 2u);
    if (used_storage)
      ASSERT_NO_FATAL_FAILURE(as_received_in_used_storage(a));
    else
      ASSERT_NO_FATAL_FAILURE(as_received(a));
    loop.deliver(a);
    loop.deliver(b);
    loop.update();
  }
  MTLWaitUntilIdle();
  const Bytes history = committed(h.s);
  const auto pixels = tiles(h.s);
  EXPECT_GT(h.s->history->committed.size(), 3 * 220u);
  for (Device* d : {&a, &b}) {
    EXPECT_FALSE(d->left) << d->s->user_name;
    EXPECT_TRUE(d->s->history->pending.empty()) << d->s->user_name;
    EXPECT_TRUE(committed(d->s) == history) << d->s->user_name << "\n" << differences(h.s, d->s);
    EXPECT_TRUE(tiles(d->s) == pixels) << d->s->user_name;
  }
}

// The storage of a frame comes back for the next frame only once its last
// holder (the net thread, sending it) has dropped it: a frame built in it
// while the net thread still read the last one would change the bytes that
// go out. Storage past the limit goes back to the system.
TEST(LiveFrames, AFramesStorageIsTakenAgainOnlyOnceNothingHoldsIt) {
  auto pool = std::make_shared<sk_net_frame_pool>();
  Bytes first(1000, 7);
  const uint8_t* storage = first.data();
  std::shared_ptr<const Bytes> queued = pool->share(std::move(first));
  std::shared_ptr<const Bytes> sending = queued;  // the net thread's
  queued.reset();
  EXPECT_EQ(pool->take().capacity(), 0u);
  EXPECT_EQ(sending->size(), 1000u);
  EXPECT_EQ((*sending)[999], 7);
  sending.reset();
  Bytes next = pool->take();
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(next.data(), storage);
  EXPECT_GE(next.capacity(), 1000u);
  EXPECT_EQ(pool->spare(), 0u);

  pool->share(Bytes(sk_net_frame_pool::kept_bytes + 1));
  EXPECT_EQ(pool->spare(), 0u);
  for (size_t i = 0; i < sk_net_frame_pool::kept_buffers + 2; ++i) pool->share(Bytes(100));
  EXPECT_EQ(pool->spare(), sk_net_frame_pool::kept_buffers);
}

// A frame is decoded into the spare storage that holds it, the smallest such
// (or the largest spare when none does): storage too small moves as the
// frame grows, and a frame's storage then goes back to the system.
TEST(LiveFrames, AFrameTakesTheSpareStorageThatHoldsIt) {
  struct Case {
    size_t bytes, taken;
  };
  const Case cases[] = {{0, 100}, {100, 100}, {101, 1000}, {1000, 1000}, {1001, 5000}, {5000, 5000}, {9000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    sk_net_frame_pool pool(3);
    for (size_t n : {1000, 100, 5000}) {
      Bytes b;
      b.reserve(n);
      pool.give(std::move(b));
    }
    EXPECT_EQ(pool.take(c.bytes).capacity(), c.taken);
    EXPECT_EQ(pool.spare(), 2u);
  }
}

}  // namespace sk_live_frames_test

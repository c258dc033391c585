// The frames a host sends a joining device: the history in several frames
// must leave the device as one frame of the same records would (that is how
// a device of an earlier release sends it, and how its records are read),
// and the packets kept for the next join are the bytes a fresh compression
// makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "platform/base/im_clock.h"
#include "sk/sk_frame.h"
#include "sk/sk_history.h"
#include "sk/sk_net.h"
#include "sk/sk_thread.h"
#include "tests/sk/net/sk_loop_fixture.h"

namespace sk_join_frames_test {

using namespace sk_loop_test;

sk_state_s* joining_state(const char* name) {
  sk_state_s* s = sk_state_create(256, 256);
  s->user_name = name;
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  return s;
}

// `n` commands committed as a device alone commits them: a fill every 50th,
// alpha changes and chat lines of `chat_bytes` between.
void history_of(sk_state_s* s, int n, size_t chat_bytes) {
  for (int i = 0; i < n; ++i) {
    s->builder.Clear();
    if (i % 50 == 0) {
      sk::Color4 color(static_cast<float>(i % 7) / 7, 0.5f, 1 - static_cast<float>(i % 5) / 5, 1);
      sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &color).Union());
    } else if (i % 2) {
      std::string line(chat_bytes, static_cast<char>('a' + i % 26));
      sk__state_run(s, sk::MessageData_chat, sk::CreatechatDirect(s->builder, line.c_str()).Union());
    } else {
      sk__state_run(s, sk::MessageData_canvasLayerSetAlpha,
                    sk::CreatecanvasLayerSetAlpha(s->builder, 0, static_cast<float>(i % 90 + 10) / 100).Union());
    }
    if (s->history->pending.size() > 100) sk_state_update(s);
  }
  sk_history_s* h = s->history;
  while (!h->pending.empty()) sk__history_move_pendings(h, h->pending.front().sequence);
  sk_state_update(s);
}

// The records of `frames` in one frame with the first one's number.
Bytes one_frame(const std::vector<Bytes>& frames) {
  Bytes out;
  for (const Bytes& f : frames) out.insert(out.end(), f.begin(), f.end() - 2);
  out.insert(out.end(), frames.front().end() - 2, frames.front().end());
  return out;
}

// `prepared`: each frame's records copied and its history commands made
// into entries as the net thread does.
void take(sk_state_s* s, std::vector<Bytes> frames, bool prepared = false) {
  std::vector<sk_net_frame> batch;
  for (Bytes& f : frames) {
    batch.push_back({0, std::move(f)});
    if (prepared) sk__net_frame_prepare(batch.back());
  }
  sk__state_net_client_frame(s, batch);
}

struct JoinCase {
  int commands;
  size_t chat_bytes;
  size_t min_frames;  // the welcome's and the history's
};

class JoinFrames : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinFrames, AHistoryInSeveralFramesEndsAsItDoesInOne) {
  const JoinCase c = GetParam();
  sk_state_s* host = joining_state("host");
  history_of(host, c.commands, c.chat_bytes);
  std::vector<Bytes> frames;
  sk__state_net_loopback(host, true, [&](sk_client_id_t to, Bytes f) {
    EXPECT_EQ(to, 1);
    frames.push_back(std::move(f));
  });
  sk__state_net_join(host, 1);
  ASSERT_GE(frames.size(), c.min_frames);
  for (const Bytes& f : frames) {
    EXPECT_EQ(sk__frame_number(f), sk__frame_number(frames.front()));
  }

  // Each frame as its own batch, all in one batch, and the records in one
  // frame; then the first and the last way with the commands split by the
  // net thread (in one frame, the welcome's record comes before the chunks).
  std::vector<std::vector<std::vector<Bytes>>> ways(5);
  for (const Bytes& f : frames) ways[0].push_back({f});
  ways[1].push_back(frames);
  ways[2].push_back({one_frame(frames)});
  ways[3] = ways[0];
  ways[4] = ways[2];
  Bytes history = committed(host);
  auto pixels = tiles(host);
  for (size_t k = 0; k < ways.size(); ++k) {
    sk_state_s* device = joining_state("joiner");
    sk__state_net_loopback(device, false, [](sk_client_id_t, Bytes) {});
    for (auto& batch : ways[k]) take(device, batch, k >= 3);
    sk_state_update(device);
    MTLWaitUntilIdle();
    EXPECT_EQ(device->local_id, 1) << "way " << k;
    EXPECT_FALSE(device->syncing) << "way " << k;
    EXPECT_TRUE(committed(device) == history) << "way " << k << "\n" << differences(host, device);
    EXPECT_TRUE(tiles(device) == pixels) << "way " << k;
    sk_state_net_stop(device);
    sk_state_destroy(device);
  }
  sk_state_net_stop(host);
  sk_state_destroy(host);
}

INSTANTIATE_TEST_SUITE_P(Sizes, JoinFrames,
                         ::testing::Values(JoinCase{0, 8, 2}, JoinCase{1, 8, 2}, JoinCase{255, 8, 2},
                                           JoinCase{4000, 8, 3}, JoinCase{600, 2000, 4}));

// Plays a joining device's net thread through the device's intake: holds
// every frame from the start and hands them over `per_hand_over` at a time,
// each hand-over once the main thread waits for it, until all are handed
// or `stop` is set (then the rest are dropped). With `main_prepares`, the
// frames go as the net thread leaves them to a main thread that has caught
// up: unprepared (sk_net_frame::prepare).
class StandInNetThread {
 public:
  StandInNetThread(sk_state_s* device, std::vector<Bytes> frames, size_t per_hand_over, bool main_prepares)
      : device_(device), frames_(std::move(frames)), per_(per_hand_over), main_prepares_(main_prepares) {
    device_->net->intake.took(frames_.size());
    thread_ = std::thread([this] { run(); });
  }
  ~StandInNetThread() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    sk_net_intake& intake = device_->net->intake;
    for (size_t at = 0; at < frames_.size();) {
      while (!intake.waiting() && !stop_) std::this_thread::yield();
      if (stop_) return intake.dropped(frames_.size() - at);
      auto batch = std::make_shared<std::vector<sk_net_frame>>();
      for (size_t end = std::min(frames_.size(), at + per_); at < end; ++at) {
        batch->push_back({0, std::move(frames_[at])});
        batch->back().prepare = main_prepares_;
        if (!main_prepares_) sk__net_frame_prepare(batch->back());
      }
      sk_state_s* s = device_;
      const size_t n = batch->size();
      sk_thread_run([s, batch] { sk__state_net_client_frame(s, *batch); });
      intake.handed(n);
    }
  }

  sk_state_s* device_;
  std::vector<Bytes> frames_;
  size_t per_;
  bool main_prepares_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A joining device's update does not end while its net thread holds frames
// of the join: it waits for each and runs it, so the frames that came in
// together are applied in one update, whatever batches they are handed over
// in, and the device ends with the host's history and pixels, whether the
// net thread or the main thread prepared the history's entries.
TEST(JoinFrames, AnUpdateTakesInEveryFrameTheNetThreadHolds) {
  sk_state_s* host = joining_state("host");
  history_of(host, 600, 2000);
  std::vector<Bytes> frames;
  sk__state_net_loopback(host, true, [&](sk_client_id_t, Bytes f) { frames.push_back(std::move(f)); });
  sk__state_net_join(host, 1);
  ASSERT_GE(frames.size(), 4u);
  const Bytes history = committed(host);
  const auto pixels = tiles(host);
  struct Case {
    size_t per;
    bool main_prepares;
  };
  const Case cases[] = {{1, false}, {2, false}, {frames.size(), false}, {1, true}, {frames.size(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.per << " a hand-over, main thread prepares: " << c.main_prepares);
    sk_state_s* device = joining_state("joiner");
    sk__state_net_loopback(device, false, [](sk_client_id_t, Bytes) {});
    device->net->join_wait = std::chrono::minutes(1);  // however slow the sanitizers make the frames
    {
      StandInNetThread net(device, frames, c.per, c.main_prepares);
      sk_state_update(device);
    }
    MTLWaitUntilIdle();
    EXPECT_EQ(device->local_id, 1);
    EXPECT_FALSE(device->syncing);
    EXPECT_EQ(device->net->intake.in_hand(), 0u);
    EXPECT_TRUE(committed(device) == history) << differences(host, device);
    EXPECT_TRUE(tiles(device) == pixels);
    sk_thread_run_flush();  // nothing of a stopped stand-in is left queued
    sk_state_net_stop(device);
    sk_state_destroy(device);
  }
  sk_state_net_stop(host);
  sk_state_destroy(host);
}

void undo_first_undoable(sk_state_s* s) {
  const auto& committed = s->history->committed;
  for (uint32_t i = 0; i < committed.size(); ++i)
    if (sk::GetMessage(committed[i].bytes.data())->undoId()) {
      sk_history_set_undo_state(s->history, i, sk_undo_state_undone);
      return;
    }
  FAIL() << "no undoable command";
}

// The frames a host sends a second joining device, after `between` changed
// its state: a host that sends again the frames it built for the first one
// (under its new number when its frame number moved) sends the bytes of a
// host that builds them all afresh, and reuses them only while they hold the
// same records.
TEST(JoinFrames, ASecondJoinIsSentTheFramesAFreshBuildMakes) {
  auto clock = std::make_shared<ImVirtualClock>(1000.0);  // both hosts stamp the same times
  im_clock_set(clock);
  // `reused`: the first frame goes again as the same object; `tail`: so
  // does the frame before the final chunk.
  struct Between {
    const char* what;
    std::function<void(sk_state_s*)> change;
    bool reused, tail;
  };
  const Between cases[] = {
      {"nothing", [](sk_state_s*) {}, true, true},
      {"a command added", [](sk_state_s* s) { history_of(s, 1, 8); }, true, true},
      {"commands added past the final chunk", [](sk_state_s* s) { history_of(s, 200, 8); }, true, false},
      {"commands added", [](sk_state_s* s) { history_of(s, 700, 8); }, true, false},
      {"an early command undone", [](sk_state_s* s) { undo_first_undoable(s); }, false, false},
      {"the frame number moved", [](sk_state_s* s) { s->frame++; }, true, true},  // sent under the new number
  };
  for (const Between& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> second[2];
    for (int fresh = 0; fresh < 2; ++fresh) {
      sk_state_s* host = joining_state("host");
      history_of(host, 6000, 8);
      std::vector<Bytes> frames;
      sk__state_net_loopback(host, true, [&](sk_client_id_t, Bytes f) { frames.push_back(std::move(f)); });
      sk__state_net_join(host, 1);
      ASSERT_GE(host->net->join_frames.frames.size(), 2u);
      auto first = host->net->join_frames.frames.front();
      auto tail = host->net->join_frames.tail;
      ASSERT_TRUE(tail);
      c.change(host);
      if (fresh) host->net->join_frames = sk_net_join_frames{};
      frames.clear();
      sk__state_net_join(host, 2);
      second[fresh] = frames;
      if (!fresh) {
        EXPECT_EQ(host->net->join_frames.frames.front() == first, c.reused);
        EXPECT_EQ(host->net->join_frames.tail == tail, c.tail);
      }
      sk_state_net_stop(host);
      sk_state_destroy(host);
    }
    ASSERT_GE(second[0].size(), 4u);
    EXPECT_TRUE(second[0] == second[1]);
  }
  im_clock_set(nullptr);
}

// The history's final chunk, which every join changes (the new device's
// clientAdd lands in it), travels alone in the last frame; the frames before
// it come out the same at the next join, so their packets are reused.
TEST(JoinFrames, OnlyTheLastFrameChangesFromOneJoinToTheNext) {
  const JoinCase cases[] = {{6000, 8, 0}, {600, 2000, 0}, {300, 8, 0}};
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.commands);
    sk_state_s* host = joining_state("host");
    history_of(host, c.commands, c.chat_bytes);
    std::vector<Bytes> joins[2];
    sk__state_net_loopback(host, true, [&](sk_client_id_t to, Bytes f) { joins[to - 1].push_back(std::move(f)); });
    sk__state_net_join(host, 1);
    const size_t sent = joins[0].size();
    sk__state_net_join(host, 2);  // first sends the first device its clientAdd
    joins[0].resize(sent);
    ASSERT_EQ(joins[0].size(), joins[1].size());
    ASSERT_GE(joins[0].size(), 3u);
    for (size_t i = 1; i + 1 < joins[0].size(); ++i) {
      EXPECT_TRUE(joins[0][i] == joins[1][i]) << "frame " << i;
    }
    int records = 0;
    sk__msg_stream_read(joins[1].back().data(), joins[1].back().size(), [&](uint32_t, const uint8_t*, uint8_t) {
      records++;
      return true;
    });
    EXPECT_EQ(records, 1);
    EXPECT_FALSE(joins[0].back() == joins[1].back());
    sk_state_net_stop(host);
    sk_state_destroy(host);
  }
}

// A frame of one history chunk holding these commands (each with its
// length) and state bytes (all 0 when null), or of one chat line when
// `commands` is null.
Bytes chunk_frame(const std::vector<Bytes>* commands, const Bytes* chunk_states = nullptr) {
  flatbuffers::FlatBufferBuilder b;
  if (commands) {
    Bytes bytes, states;
    for (const Bytes& c : *commands) {
      uint32_t n = static_cast<uint32_t>(c.size());
      bytes.insert(bytes.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
      bytes.insert(bytes.end(), c.begin(), c.end());
      states.push_back(0);
    }
    if (chunk_states) states = *chunk_states;
    auto t = sk::Createhistory(b, b.CreateVector(bytes), b.CreateVector(states), true);
    sk__msg_finish(b, 0, sk::MessageData_history, t.Union(), 0, 0);
  } else {
    sk__msg_finish(b, 0, sk::MessageData_chat, sk::CreatechatDirect(b, "hello").Union(), 0, 0);
  }
  Bytes frame;
  add_msg(frame, b.GetSize(), b.GetBufferPointer(), 0);
  sk__frame_add_number(frame, 3);
  return frame;
}

// The net thread's checks of the commands inside a joining device's history
// chunks, which let the main thread skip its own: only a frame of chunks
// whose every command verifies and may stand in a history, with one known
// state byte per command, passes.
TEST(JoinFrames, TheNetThreadPassesOnlyChunksOfVerifiedCommands) {
  flatbuffers::FlatBufferBuilder b;
  sk__msg_finish(b, 0, sk::MessageData_canvasLayerSetAlpha, sk::CreatecanvasLayerSetAlpha(b, 0, 0.5f).Union(), 1,
                 uint64_t{1} << 32 | 1);
  const Bytes good(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  Bytes bad_root = good;
  bad_root[0] = 0xf0;  // the root table lies past the end
  Bytes short_one(good.begin(), good.begin() + 3);
  b.Clear();
  sk__msg_finish(b, 0, sk::MessageData_welcome, sk::Createwelcome(b, 2, 64, 64, 0).Union(), 1, 0);
  const Bytes welcome(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  struct Case {
    const char* what;
    std::vector<Bytes> commands;
    bool chunk;
    bool verified;
    Bytes states = {};  // 0 for each command when empty
  };
  const Case cases[] = {
      {"good commands", {good, good, good}, true, true},
      {"good commands in every state", {good, good, good, good}, true, true, {0, 1, 2, 3}},
      {"an empty last chunk", {}, true, true},
      {"a command whose root lies past its end", {good, bad_root, good}, true, false},
      {"a command shorter than an offset", {good, short_one}, true, false},
      {"a welcome among the commands", {good, welcome}, true, false},
      {"a state byte short", {good, good}, true, false, {0}},
      {"an unknown state", {good, good}, true, false, {0, 4}},
      {"no chunk", {}, false, false},
      {"more commands than a net thread prepares", std::vector<Bytes>(sk_net_prepared_commands + 1, good), true, false},
  };
  for (const Case& c : cases) {
    Bytes frame = chunk_frame(c.chunk ? &c.commands : nullptr, c.states.empty() ? nullptr : &c.states);
    EXPECT_EQ(sk__net_history_commands_verified(frame), c.verified) << c.what;
    std::vector<std::vector<sk_history_entry>> entries;
    ASSERT_EQ(sk__net_history_prepare(frame, entries), c.verified) << c.what;
    if (!c.verified) {
      EXPECT_TRUE(entries.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(entries.size(), 1u) << c.what;
    ASSERT_EQ(entries[0].size(), c.commands.size()) << c.what;
    for (size_t i = 0; i < c.commands.size(); ++i) {
      EXPECT_TRUE(Bytes(entries[0][i].bytes.begin(), entries[0][i].bytes.end()) == c.commands[i]) << c.what;
      EXPECT_EQ(entries[0][i].state, c.states.empty() ? 0u : c.states[i]) << c.what;
    }
  }
  // The first command's length made to run past the chunk's bytes (the
  // record stays a verified message: its bytes are opaque to it).
  Bytes frame = chunk_frame(&cases[0].commands);
  std::vector<uint64_t> record((frame.size() + 7) / 8);
  std::memcpy(record.data(), frame.data() + 4, frame.size() - 6);  // after the record header
  const auto* base = reinterpret_cast<const uint8_t*>(record.data());
  size_t at = 4 + static_cast<size_t>(sk::GetMessage(base)->data_as_history()->bytes()->data() - base);
  ASSERT_EQ(frame[at], good.size());
  frame[at + 1] = 0x10;
  ASSERT_TRUE(sk__msg_verify(frame.data() + 4, frame.size() - 6));
  EXPECT_FALSE(sk__net_history_commands_verified(frame));
}

Bytes packet_of(sk_net_s* net, const Bytes& frame, uint32_t join) {
  ENetPacket* p = sk__net_packet_encode_kept(net, std::make_shared<const Bytes>(frame), join);
  Bytes out(p->data, p->data + p->dataLength);
  enet_packet_destroy(p);
  return out;
}

TEST(KeptPackets, AreTheBytesOfAFreshCompressionAndOnlyTheLastJoinsAreKept) {
  Bytes a;
  for (int i = 0; i < 300000; ++i) a.push_back(static_cast<uint8_t>(i * 7 % 251 + (i >> 12)));
  Bytes a_renumbered = a, b(a.begin(), a.begin() + 100000), c(1000, 7), d(a.begin() + 1000, a.begin() + 201000);
  a_renumbered.back() ^= 1;
  auto* net = new sk_net_s();
  ZSTD_CCtx* fresh = ZSTD_createCCtx();
  struct Step {
    const Bytes* frame;
    uint32_t join;
    size_t kept;  // packets kept after it
  };
  // Join 4 drops what join 3 did not send; `d` then passes the limit, and the
  // packet sent longest ago (`a`) goes.
  const size_t limit = d.size() + 50000;
  for (Step step : {Step{&a, 1, 1}, Step{&a, 2, 1}, Step{&a_renumbered, 2, 2}, Step{&b, 2, 3}, Step{&a, 3, 3},
                    Step{&c, 4, 2}, Step{&d, 4, 2}}) {
    if (step.frame == &d) net->kept_limit = limit;
    Bytes expected;
    std::string error;
    ASSERT_TRUE(sk__packet_encode_bytes(fresh, *step.frame, expected, error));
    EXPECT_TRUE(packet_of(net, *step.frame, step.join) == expected);
    EXPECT_EQ(net->kept.size(), step.kept);
  }
  EXPECT_LE(net->kept_bytes, limit);
  ASSERT_EQ(net->kept.size(), 2u);
  EXPECT_TRUE(*net->kept[0].frame == c);
  EXPECT_TRUE(*net->kept[1].frame == d);
  ZSTD_freeCCtx(fresh);
  release(net);
}

// The frames of a join compressed on several workers at once: each packet
// the bytes of a fresh compression on one context, handed out in the order
// of the frames, and kept, so that the next join is sent the same bytes
// without compressing. A join's final frame, started on a worker or made
// at once by the host's main thread, is a fresh compression too, and not
// kept.
TEST(KeptPackets, FramesCompressedOnWorkersAreTheBytesOfAFreshCompression) {
  std::vector<Bytes> frames;
  for (int k = 0; k < 12; ++k) {
    Bytes f;
    for (int i = 0; i < 20000 + 9000 * k; ++i) f.push_back(static_cast<uint8_t>((i * (k + 3)) % 251 + (i >> (8 + k % 4))));
    frames.push_back(std::move(f));
  }
  frames.push_back(Bytes(2, 0));
  auto* net = new sk_net_s();
  ZSTD_CCtx* fresh = ZSTD_createCCtx();
  for (uint32_t join : {1u, 2u}) {
    std::vector<sk_net_history_packet> started;
    for (const Bytes& f : frames) started.push_back(sk__net_history_packet_start(net, std::make_shared<const Bytes>(f), join));
    Bytes last = frames[join], made_now = frames[join + 2];
    last.push_back(static_cast<uint8_t>(join));
    made_now.push_back(static_cast<uint8_t>(join));
    started.push_back({nullptr, sk__net_compress_start(net, std::make_shared<const Bytes>(last))});
    started.push_back({nullptr, sk__net_compress_now(net, std::make_shared<const Bytes>(made_now))});
    EXPECT_TRUE(started.back().compressing->done.load());
    for (size_t i = 0; i < started.size(); ++i) {
      const bool final_frame = i >= frames.size();
      const Bytes& frame = !final_frame ? frames[i] : i == frames.size() ? last : made_now;
      const uint32_t as = final_frame ? 0 : join;
      bool failed = false;
      ENetPacket* p = nullptr;
      while (!(p = sk__net_history_packet_take(net, started[i], as, failed)) && !failed) std::this_thread::yield();
      ASSERT_TRUE(p) << "join " << join << " frame " << i;
      Bytes expected;
      std::string error;
      ASSERT_TRUE(sk__packet_encode_bytes(fresh, frame, expected, error));
      EXPECT_TRUE(Bytes(p->data, p->data + p->dataLength) == expected) << "join " << join << " frame " << i;
      enet_packet_destroy(p);
      EXPECT_FALSE(sk__net_history_packet_take(net, started[i], as, failed));
      EXPECT_TRUE(failed);
    }
    // The second join is sent every packet the first one kept; no final
    // frame is among them.
    EXPECT_EQ(net->kept.size(), frames.size());
    for (const sk_net_history_packet& p : started) {
      EXPECT_FALSE(p.compressing);
    }
  }
  ZSTD_freeCCtx(fresh);
  release(net);
}

// A join after the host's frame number moved on is sent the same records
// under the new number: their kept packets go at once, renumbered, and are
// the bytes a fresh compression of the renumbered frames makes, whether the
// frames come renumbered or as they were, with the number to send them
// under. A frame whose records differ anywhere (first byte, last byte before
// the number, one byte shorter) is compressed afresh.
TEST(KeptPackets, ARenumberedFrameGoesAtOnceAsTheBytesOfAFreshCompression) {
  std::vector<Bytes> frames;
  for (int k = 0; k < 3; ++k) {
    Bytes f;
    for (int i = 0; i < 50000; ++i) f.push_back(static_cast<uint8_t>((i * (k + 5)) % 251 + (i >> 9)));
    frames.push_back(std::move(f));
  }
  auto* net = new sk_net_s();
  ZSTD_CCtx* fresh = ZSTD_createCCtx();
  ZSTD_DCtx* d = ZSTD_createDCtx();
  auto take = [&](sk_net_history_packet started, uint32_t join) {
    bool failed = false;
    ENetPacket* p = nullptr;
    while (!(p = sk__net_history_packet_take(net, started, join, failed)) && !failed) std::this_thread::yield();
    EXPECT_TRUE(p);
    Bytes out = p ? Bytes(p->data, p->data + p->dataLength) : Bytes();
    if (p) enet_packet_destroy(p);
    return out;
  };
  std::vector<std::shared_ptr<const Bytes>> sent;
  for (const Bytes& f : frames) sent.push_back(std::make_shared<const Bytes>(f));
  for (const auto& f : sent) take(sk__net_history_packet_start(net, f, 1), 1);
  auto changed = [&](size_t i, const std::function<void(Bytes&)>& change) {
    Bytes f = frames[i];
    change(f);
    return f;
  };
  struct Case {
    const char* what;
    Bytes frame;
    bool at_once;
  } cases[] = {
      {"renumbered", changed(0, [](Bytes& f) { f[f.size() - 2] ^= 0x5a; }), true},
      {"renumbered, high byte", changed(1, [](Bytes& f) { f.back() ^= 0x80; }), true},
      {"first byte", changed(2, [](Bytes& f) { f[0] ^= 1; }), false},
      {"last byte before the number", changed(0, [](Bytes& f) { f[f.size() - 3] ^= 1; }), false},
      {"a byte shorter", changed(1, [](Bytes& f) { f.erase(f.begin()); }), false},
  };
  for (const Case& c : cases) {
    sk_net_history_packet started = sk__net_history_packet_start(net, std::make_shared<const Bytes>(c.frame), 2);
    EXPECT_EQ(started.packet != nullptr, c.at_once) << c.what;
    Bytes packet = take(std::move(started), 2), expected, out;
    std::string error;
    ASSERT_TRUE(sk__packet_encode_bytes(fresh, c.frame, expected, error));
    EXPECT_TRUE(packet == expected) << c.what;
    ASSERT_TRUE(sk__packet_decode_bytes(d, packet.data(), packet.size(), out, error)) << c.what;
    EXPECT_TRUE(out == c.frame) << c.what;
  }
  // A frame sent again under a number its bytes do not end with: the packet
  // is the one a fresh compression of the frame renumbered makes, at once
  // when the frame (the same object) has its packet kept.
  const uint16_t own = sk__frame_number(frames[0]);
  struct Again {
    const char* what;
    std::shared_ptr<const Bytes> frame;
    int number;
    bool at_once;
  } again[] = {
      {"kept, another number", sent[0], own ^ 0x1234, true},
      {"kept, another high byte", sent[1], sk__frame_number(frames[1]) ^ 0x8000, true},
      {"kept, its own number", sent[2], sk__frame_number(frames[2]), true},
      {"kept bytes, another object", std::make_shared<const Bytes>(frames[0]), own ^ 0x0101, true},
      {"not kept", std::make_shared<const Bytes>(changed(2, [](Bytes& f) { f[1] ^= 1; })), own ^ 0x77, false},
  };
  for (const Again& c : again) {
    sk_net_history_packet started = sk__net_history_packet_start(net, c.frame, 2, c.number);
    EXPECT_EQ(started.packet != nullptr, c.at_once) << c.what;
    Bytes renumbered(c.frame->begin(), c.frame->end() - 2);
    sk__frame_add_number(renumbered, static_cast<uint16_t>(c.number));
    Bytes packet = take(std::move(started), 2), expected;
    std::string error;
    ASSERT_TRUE(sk__packet_encode_bytes(fresh, renumbered, expected, error));
    EXPECT_TRUE(packet == expected) << c.what;
  }
  ZSTD_freeCCtx(fresh);
  ZSTD_freeDCtx(d);
  release(net);
}

}  // namespace sk_join_frames_test

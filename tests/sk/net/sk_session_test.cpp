// Sessions over loopback in one process: joining, drawing together and
// settling on one history and one picture, peers leaving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

#include "platform/base/im_log.h"
#include "sk/sk_canvas.h"
#include "sk/sk_frame.h"
#include "sk/sk_image.h"
#include "sk/sk_msg.h"
#include "sk/sk_snapshot.h"
#include "tests/sk/net/sk_net_fixture.h"

namespace {

using namespace sk_net_test;
using Bytes = std::vector<uint8_t>;

Bytes chat(const std::string& text) {
  flatbuffers::FlatBufferBuilder b;
  auto t = sk::CreatechatDirect(b, text.c_str());
  sk__msg_finish(b, 0, sk::MessageData_chat, t.Union(), 0, 0);
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// Commits `n` chat lines of `size` bytes to a host's history, as if said.
void said(sk_state_s* s, int n, size_t size = 8) {
  for (int i = 0; i < n; ++i) {
    Bytes m = chat(std::string(size, static_cast<char>('a' + i % 26)));
    sk__history_append_committed(s->history, static_cast<uint32_t>(m.size()), m.data(), 0);
  }
}

// The committed commands with their undo states.
Bytes history_bytes(sk_state_s* s) {
  Bytes out;
  for (const auto& e : s->history->committed) {
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    out.push_back(static_cast<uint8_t>(e.state));
  }
  return out;
}

// Session files of a state: name -> bytes.
std::map<std::string, Bytes> save(sk_state_s* s, const std::map<std::string, Bytes>* have = nullptr) {
  struct Ctx {
    std::map<std::string, Bytes> files;
    const std::map<std::string, Bytes>* have;
  } ctx{{}, have};
  sk_snapshot_s* snap = sk_snapshot_create(s, sk_snapshot_flag_with_history);
  sk_snapshot_save(
      snap, &ctx, [](void* u, const char* name) { auto* c = static_cast<Ctx*>(u); return c->have && c->have->count(name) ? 1 : 0; },
      [](void* u, const char* name, uint32_t n, const void* p) {
        auto* b = static_cast<const uint8_t*>(p);
        static_cast<Ctx*>(u)->files[name] = Bytes(b, b + n);
      });
  release(snap);
  return ctx.files;
}

// Tiles of a state's session files by layer, column and row (file names
// carry each device's own tile versions).
std::map<std::string, Bytes> tiles(sk_state_s* s) {
  std::map<std::string, Bytes> out;
  for (auto& [name, bytes] : save(s))
    if (name != "h") out[name.substr(0, name.rfind('_'))] = std::move(bytes);
  return out;
}

// The host draws `n` commands of its own before anyone joins: a fill every
// 100th, alpha changes and chat lines between (consecutive alpha changes would
// coalesce into one), all committed as a device alone commits them.
void drawn(sk_state_s* s, int n) {
  for (int i = 0; i < n; ++i) {
    s->builder.Clear();
    if (i % 100 == 0) {
      sk::Color4 color(static_cast<float>(i % 7) / 7, 0.5f, 1 - static_cast<float>(i % 5) / 5, 1);
      sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &color).Union());
    } else if (i % 2) {
      sk__state_run(s, sk::MessageData_chat, sk::CreatechatDirect(s->builder, "hello").Union());
    } else {
      sk__state_run(s, sk::MessageData_canvasLayerSetAlpha,
                    sk::CreatecanvasLayerSetAlpha(s->builder, 0, static_cast<float>(i % 90 + 10) / 100).Union());
    }
  }
  sk_history_s* h = s->history;
  while (!h->pending.empty()) sk__history_move_pendings(h, h->pending.front().sequence);
  sk_state_update(s);
  ASSERT_EQ(s->history->committed.size(), static_cast<size_t>(n));
}

class JoinTest : public NetTest, public ::testing::WithParamInterface<int> {};

TEST_P(JoinTest, HistoryArrivesInChunksOf255WithProgressThenEnd) {
  const int n = GetParam();
  Peer& h = host();
  drawn(h.s, n);
  Peer& c = client("joiner");
  ASSERT_TRUE(pump([&] { return joined(c); }));
  EXPECT_EQ(c.count(sk_event_connected), 1);
  EXPECT_EQ(c.count(sk_event_sync_begin), 1);
  std::vector<float> expected;
  for (int k = 255; k < n; k += 255) expected.push_back(static_cast<float>(k) / n);
  EXPECT_EQ(c.progress, expected);
  ASSERT_TRUE(pump([&] { return settled() && h.s->history->committed.size() == c.s->history->committed.size(); }));
  EXPECT_EQ(history_bytes(c.s), history_bytes(h.s));
  EXPECT_EQ(c.s->local_id, 1);
  EXPECT_EQ(tiles(c.s), tiles(h.s));
}

// 5000: several history frames large enough for the joining device to
// prepare them on the workers, handed over in order with its progress.
INSTANTIATE_TEST_SUITE_P(Sizes, JoinTest, ::testing::Values(0, 255, 256, 600, 5000));

// A device joins through an app's loop, whose ticks update the states and
// whose wakes run what the net threads hand over between ticks. With the
// tick an hour away the join runs on the wakes alone; with the app's tick
// on both. Each device ends with the host's history and pixels.
TEST_F(NetTest, AJoinRunsOnTheMainLoopsWakesBetweenItsTicks) {
  Peer& h = host();
  drawn(h.s, 5000);
  for (double tick : {3600.0, 1.0 / 30}) {
    SCOPED_TRACE(tick);
    Peer& c = client(tick > 1 ? "woken" : "ticked");
    ASSERT_TRUE(pump_loop(tick, [&] {
      return joined(c) && settled() && c.s->history->committed.size() == h.s->history->committed.size();
    }));
    for (auto& p : peers_) sk_state_update(p->s);
    EXPECT_EQ(history_bytes(c.s), history_bytes(h.s));
    EXPECT_EQ(tiles(c.s), tiles(h.s));
  }
}

TEST_F(NetTest, HistoryLargerThanAFrameJoinsAcrossFrames) {
  Peer& h = host();
  said(h.s, 84, 256 * 1024);  // 21 MiB of chat
  Peer& c = client("joiner");
  ASSERT_TRUE(pump([&] { return joined(c); }, 60));
  ASSERT_TRUE(pump([&] { return settled() && h.s->history->committed.size() == c.s->history->committed.size(); }));
  EXPECT_EQ(history_bytes(c.s), history_bytes(h.s));
}

// A device joining a host on this machine asks for ENet's largest
// datagrams, and the host's end of the link takes that size; a history of
// several windows of them (text that barely compresses) arrives whole.
TEST_F(NetTest, AJoinOnThisMachineGoesInEnetsLargestDatagrams) {
  const uint32_t largest = ENET_PROTOCOL_MAXIMUM_MTU;
  for (const char* ip : {"127.0.0.1", "127.3.2.1"}) {
    ENetAddress a{};
    ASSERT_EQ(enet_address_set_host_ip(&a, ip), 0);
    a.port = sk_net_port;
    EXPECT_EQ(sk__net_datagram_size(a), largest) << ip;
  }
  Peer& h = host();
  std::mt19937 rng(7);
  for (int i = 0; i < 150; ++i) {
    std::string text(2048, ' ');
    for (char& ch : text) ch = static_cast<char>('a' + rng() % 26);
    Bytes m = chat(text);
    sk__history_append_committed(h.s->history, static_cast<uint32_t>(m.size()), m.data(), 0);
  }
  Peer& c = client("joiner");
  ASSERT_TRUE(pump([&] { return joined(c); }, 60));
  ASSERT_TRUE(pump([&] { return settled() && h.s->history->committed.size() == c.s->history->committed.size(); }));
  EXPECT_EQ(history_bytes(c.s), history_bytes(h.s));
  EXPECT_EQ(c.s->net->client_peer->mtu, largest);
  const ENetHost* server = h.s->net->server_host;
  int linked = 0;
  for (size_t i = 0; i < server->peerCount; ++i)
    if (server->peers[i].state == ENET_PEER_STATE_CONNECTED) {
      linked++;
      EXPECT_EQ(server->peers[i].mtu, largest);
    }
  EXPECT_EQ(linked, 1);
}

// Each device in turn fills layer 0, changes its alpha, undoes and redoes.
void act(sk_state_s* s, std::mt19937& rng) {
  s->builder.Clear();
  switch (rng() % 4) {
    case 0: {
      float v = static_cast<float>(rng() % 256) / 255.0f;
      sk::Color4 color(v, 1 - v, 0.5f, 1);
      sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &color).Union());
      break;
    }
    case 1:
      sk__state_run(s, sk::MessageData_canvasLayerSetAlpha,
                    sk::CreatecanvasLayerSetAlpha(s->builder, 0, static_cast<float>(rng() % 100) / 100.0f).Union());
      break;
    case 2:
      sk_state_undo(s);
      break;
    default:
      sk_state_redo(s);
      break;
  }
}

TEST_F(NetTest, ThreeDevicesDrawingAtOnceSettleOnOneHistoryAndOnePicture) {
  Peer& h = host();
  Peer& a = client("a");
  Peer& b = client("b");
  ASSERT_TRUE(pump([&] { return joined(a) && joined(b); }));
  std::mt19937 rng(7);
  for (int round = 0; round < 120; ++round) {  // a fixed amount of work, however loaded the machine
    for (Peer* p : {&h, &a, &b})
      if (rng() % 3 == 0) act(p->s, rng);
    pump_for(0.01);
  }
  ASSERT_TRUE(pump([&] { return settled(); }, 60));
  pump_for(0.5);
  ASSERT_TRUE(settled());
  Bytes reference = history_bytes(h.s);
  EXPECT_GT(h.s->history->committed.size(), 20u);
  EXPECT_EQ(history_bytes(a.s), reference);
  EXPECT_EQ(history_bytes(b.s), reference);
  auto files = save(h.s);
  files.erase("h");
  EXPECT_FALSE(files.empty());
  for (Peer* p : {&a, &b}) {
    auto theirs = save(p->s);
    theirs.erase("h");
    ASSERT_EQ(theirs.size(), files.size());
    auto it = theirs.begin();
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(it->second, bytes) << name;  // names carry local tile versions
      ++it;
    }
  }
}

// The host's fill runs on a client over the client's own pending fill; the
// acknowledgement that places the client's fill after it, arriving in a later
// batch of frames, must redraw the two in that order.
TEST_F(NetTest, ACommandRunAheadOfPendingOnesIsRedrawnWhenTheyArePlaced) {
  Peer& h = host();
  Peer& a = client("a");
  ASSERT_TRUE(pump([&] { return joined(a) && settled(); }));
  sk_state_s* s = a.s;
  s->builder.Clear();
  sk::Color4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
  sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &red).Union());
  ASSERT_EQ(s->history->pending.size(), 1u);
  uint16_t seq = static_cast<uint16_t>(s->history->pending.front().sequence);
  auto frame_of = [](const std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>& table,
                     sk::MessageData type, uint64_t undo_id) {
    flatbuffers::FlatBufferBuilder b;
    auto t = table(b);
    sk__msg_finish(b, 0, type, t, undo_id ? 1.0 : 0, undo_id);
    Bytes f;
    add_msg(f, static_cast<uint32_t>(b.GetSize()), b.GetBufferPointer(), 0);
    sk__frame_add_number(f, 9);
    return f;
  };
  std::vector<sk_net_frame> fill(1), ack(1);
  fill[0].bytes = frame_of([&](auto& b) { return sk::CreatecanvasLayerFill(b, 0, &blue).Union(); },
                           sk::MessageData_canvasLayerFill, uint64_t{9} << 32 | 1);
  sk__state_net_client_frame(s, fill);
  uint32_t placed = sk_history_get_count_committed(s->history);
  ack[0].bytes = frame_of([&](auto& b) { return sk::CreateserverAck(b, seq, 0, placed).Union(); },
                          sk::MessageData_serverAck, 0);
  sk__state_net_client_frame(s, ack);
  ASSERT_TRUE(s->history->pending.empty());
  EXPECT_FALSE(s->net->failed);
  for (const auto& [cell, bytes] : tiles(s)) {
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xffff) << cell;  // red, placed last
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 0) << cell;
  }
  (void)h;
}

// Frames are logged one line each; their records (and the commands of a
// history sent to a joining device) only when debugging asks for them.
TEST_F(NetTest, FrameRecordsAreLoggedOnlyWhenAsked) {
  Peer& h = host();
  for (bool on : {false, true}) {
    sk_net_set_log_records(on);
    ImLogCapture log;
    Peer& c = client(on ? "second" : "first");
    ASSERT_TRUE(pump([&] { return joined(c) && settled(); }));
    c.s->builder.Clear();
    sk__state_run(c.s, sk::MessageData_chat, sk::CreatechatDirect(c.s->builder, "hello").Union());
    ASSERT_TRUE(pump([&] { return settled() && h.s->history->committed.size() == c.s->history->committed.size(); }));
    EXPECT_TRUE(log.contains("client frame")) << on;
    EXPECT_EQ(log.contains("    chat "), on);
    EXPECT_EQ(log.contains("SRV->CLI history"), on);
  }
  sk_net_set_log_records(false);
}

TEST_F(NetTest, LeavingPeerIsRemovedOnceEverywhereAndStopRunsHandedOverJobs) {
  Peer& h = host();
  Peer& a = client("a");
  Peer& b = client("b");
  // The host numbers the two in the order their connections arrive.
  ASSERT_TRUE(pump([&] { return joined(a) && joined(b) && sk__state_find_client(a.s, b.s->local_id); }));
  const sk_client_id_t leaving = b.s->local_id;
  sk_state_net_stop(b.s);
  ASSERT_TRUE(pump([&] { return !sk__state_find_client(a.s, leaving) && !sk__state_find_client(h.s, leaving); }));
  pump_for(0.3);
  int removes = 0;
  for (const auto& e : a.s->history->committed)
    removes += sk::GetMessage(e.bytes.data())->data_type() == sk::MessageData_clientRemove;
  EXPECT_EQ(removes, 1);
  // The host stops: the departure of `a` is run before the call returns.
  sk_state_net_stop(h.s);
  EXPECT_FALSE(sk__state_find_client(h.s, a.s->local_id));
  ASSERT_TRUE(pump([&] { return a.count(sk_event_disconnected) == 1; }));
}

// A holder that gives its reference back (a screen closing) leaves the
// link to the one that owns the session.
TEST_F(NetTest, AReferenceGivenBackLeavesTheLinkRunning) {
  Peer& h = host();
  Peer& c = client("drawer");
  ASSERT_TRUE(pump([&] { return joined(c); }));
  sk_state_release(nullptr);
  sk_state_reference(c.s);
  sk_state_release(c.s);
  EXPECT_EQ(c.s->ref_count, 1u);
  EXPECT_TRUE(c.s->net);
  pump_for(0.3);
  EXPECT_EQ(sk_state_get_client_count(h.s), 2u);
  EXPECT_EQ(c.count(sk_event_disconnected), 0);
}

TEST_F(NetTest, SavesWriteTheHistoryAndOnlyTilesDrawnSince) {
  Peer& h = add_peer("alone");
  sk_state_s* s = h.s;
  s->builder.Clear();
  sk::Color4 red(1, 0, 0, 1);
  sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &red).Union());
  sk_state_update(s);
  auto first = save(s);
  ASSERT_EQ(first.size(), 1u + 6 * 8);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      bool found = false;
      for (const auto& [name, bytes] : first)
        if (name.rfind("0_" + std::to_string(x) + "_" + std::to_string(y) + "_", 0) == 0) {
          found = true;
          EXPECT_EQ(bytes.size(), 256u * 256 * 8);
          EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xffff);  // red, little-endian u16
        }
      EXPECT_TRUE(found) << x << "," << y;
    }
  EXPECT_EQ(save(s, &first).size(), 1u);  // nothing drawn: only "h"
  sk::Color4 blue(0, 0, 1, 1);
  s->builder.Clear();
  sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &blue).Union());
  sk_state_update(s);
  auto third = save(s, &first);
  EXPECT_EQ(third.size(), 1u + 6 * 8);
  for (const auto& [name, bytes] : third)
    if (name != "h") {
      EXPECT_FALSE(first.count(name)) << name;  // drawn again: a new version
      EXPECT_EQ(bytes[4] | bytes[5] << 8, 0xffff) << name;
    }
}

}  // namespace

namespace {

int64_t vm_bytes(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field))) * 1024;
  return -1;
}

void draw_stroke(sk_state_s* s, std::mt19937& rng) {
  sk_client_s* me = sk_state_get_client(s);
  sk_client_stroke_begin(me);
  float x0 = static_cast<float>(rng() % 1536), y0 = static_cast<float>(rng() % 2048);
  float angle = static_cast<float>(rng() % 628) / 100.0f;
  for (int i = 0; i < 32; i += 8) {
    sk_point_t pts[8];
    for (int k = 0; k < 8; ++k) {
      sk_point_init(&pts[k]);
      pts[k].pos_x = x0 + std::cos(angle) * 10.0f * (i + k);
      pts[k].pos_y = y0 + std::sin(angle) * 10.0f * (i + k);
      pts[k].pressure = 0.6f;
      pts[k].time = sk__state_get_time(s);
    }
    sk_client_stroke_move(me, 8, pts);
  }
  sk_client_stroke_end(me);
}

// Four devices draw strokes across the whole canvas, undo and redo for a
// few seconds (SK_ROUND_SECONDS sets how many): the engine's images on all
// four (layers, composites, stages, snapshots, pools) stay under a gigabyte
// at every moment, and the devices end with one history.
TEST_F(NetTest, AFourDeviceRoundStaysUnderAGigabyte) {
  Peer& h = host();
  Peer& a = client("a");
  Peer& b = client("b");
  Peer& c = client("c");
  ASSERT_TRUE(pump([&] { return joined(a) && joined(b) && joined(c); }, 60));
  std::mt19937 rng(3);
  const char* env = getenv("SK_ROUND_SECONDS");
  const double seconds = env ? atof(env) : 4;
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident memory starts again from here
  int64_t before = vm_bytes("VmRSS:"), images = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    for (Peer* p : {&h, &a, &b, &c}) {
      if (rng() % 3)
        draw_stroke(p->s, rng);
      else if (rng() % 2)
        sk_state_undo(p->s);
      else
        sk_state_redo(p->s);
    }
    pump_for(0.01);
    images = std::max(images, sk_image_live_bytes());
  }
  ASSERT_TRUE(pump([&] {
    images = std::max(images, sk_image_live_bytes());
    return settled();
  }, 120));
  pump_for(0.5);
  std::printf("four devices, %.0f s: %zu commands; images at most %.0f MiB; resident %.0f MiB, at most %.0f MiB\n",
              seconds, h.s->history->committed.size(), images / 1048576.0, before / 1048576.0,
              vm_bytes("VmHWM:") / 1048576.0);
  EXPECT_LT(images, int64_t{1} << 30);
  for (Peer* p : {&a, &b, &c}) EXPECT_EQ(history_bytes(p->s), history_bytes(h.s)) << p->s->user_name;
}

}  // namespace

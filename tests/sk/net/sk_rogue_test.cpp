// Peers that break the protocol: a rogue client's every bad packet is logged
// and cuts it off while the host serves on; a rogue host's bad join cuts the
// joining device off. Nobody crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "sk/sk_frame.h"
#include "tests/sk/net/sk_net_fixture.h"

namespace {

using namespace sk_net_test;
using Bytes = std::vector<uint8_t>;
using TableFn = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

// The builder owns the buffer and dies here, so the bytes are copied out. The time is 1.0 only
// when an undo id is given; other messages carry 0 for both.
Bytes message(sk::MessageData type, sk_client_id_t from, const TableFn& table, uint64_t undo_id = 0) {
  flatbuffers::FlatBufferBuilder b;
  auto data = table(b);
  sk__msg_finish(b, from, type, data, undo_id ? 1.0 : 0, undo_id);
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// Records go in first and the number last; with no records the frame is its number alone. The
// records are not checked here, so a test can put in bytes that are no message.
Bytes frame_of(const std::vector<Bytes>& records, uint16_t number = 0) {
  Bytes f;
  for (const Bytes& r : records) add_msg(f, static_cast<uint32_t>(r.size()), r.data(), 0);
  sk__frame_add_number(f, number);
  return f;
}

// The packet starts with a flag byte and then the length of the frame. The tests below change p[0]
// and p[1] to break one or the other and leave the rest of the packet well formed.
Bytes packet_of(const Bytes& frame) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  Bytes p;
  std::string error;
  sk__packet_encode_bytes(c, frame, p, error);
  ZSTD_freeCCtx(c);
  return p;
}

// A bare ENet endpoint speaking whatever bytes a test gives it.
struct Raw {
  // A Raw has no destructor, and copying one copies only the pointers, which lets it be returned
  // by value or kept in a growing vector. The ENet host is freed by close, which must run once for
  // all copies.
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;  // the other side
  bool connected = false, disconnected = false;
  // It stays 0 until a welcome has been read, so a nonzero id also means "welcomed".
  sk_client_id_t id = 0;  // from the welcome, as a client

  // The connect only begins here: the handshake goes on while service is called, and `connected`
  // is set once it is done.
  static Raw client(uint16_t port) {
    Raw r;
    r.host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = port;
    r.peer = enet_host_connect(r.host, &a, 2, 0);
    return r;
  }
  // Listens on a port the system chose (`host->address.port`).
  static Raw server() {
    Raw r;
    ENetAddress a{};
    a.host = ENET_HOST_ANY;
    a.port = 0;
    r.host = enet_host_create(&a, 4, 2, 0, 0);
    return r;
  }
  // A link the other side already ended needs no goodbye, and a server nobody reached has no peer
  // at all. Destroying the host frees its peers, so it comes last.
  void close() {
    if (peer && !disconnected) enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(host);
  }
  // ENet copies the bytes into the packet, so the caller's buffer may go at once. The flush sends
  // it now instead of at the next service call.
  void send(const Bytes& packet) {
    enet_peer_send(peer, 0, enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
  // A timeout of 0 never blocks, so this can run inside the fixture's update loop, and it takes
  // every event that is waiting. A server learns its peer from the connect event, so send must not
  // be called before that.
  void service() {
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true, peer = ev.peer;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        read_welcome(ev.packet);
        enet_packet_destroy(ev.packet);
      }
    }
  }
  // Anything that does not decode, or is not a welcome, leaves the id as it was.
  void read_welcome(ENetPacket* p) {
    ZSTD_DCtx* d = ZSTD_createDCtx();
    Bytes f;
    std::string error;
    if (sk__packet_decode_bytes(d, p->data, p->dataLength, f, error))
      sk__msg_stream_read(f.data(), f.size(), [&](uint32_t n, const uint8_t* b, uint8_t) {
        // A flatbuffer is read in place and needs aligned memory, which a record inside a frame
        // may not have. n / 8 + 1 words always hold n bytes: 13 bytes get 2 words (16 bytes), 16
        // bytes get 3.
        std::vector<uint64_t> copy(n / 8 + 1);
        memcpy(copy.data(), b, n);
        if (auto w = sk::GetMessage(copy.data())->data_as_welcome()) id = w->clientId();
        return true;
      });
    ZSTD_freeDCtx(d);
  }
};

class RogueTest : public NetTest {
 protected:
  // A Raw is not among the fixture's peers, so it is serviced from the condition, once after each
  // round of updates and before `done` looks at its fields.
  bool pump_raw(Raw& r, const std::function<bool()>& done, double seconds = 15) {
    return pump([&] {
      r.service();
      return done();
    }, seconds);
  }
  void bad_packet_after_history(int before_bad);
};

TEST_F(RogueTest, EveryBadPacketCutsTheSenderOffAndTheSessionGoesOn) {
  Peer& h = host();
  Peer& a = client("honest");
  ASSERT_TRUE(pump([&] { return joined(a); }));
  // Ids go up with each join and are not given out again after a rogue has left: the eleven cases
  // expect 2 to 12.
  sk_client_id_t next = 2;
  // Used both for the rogue's message and, with 0.5, for the honest client's command at the end,
  // so only the colour value differs between the refused fill and the accepted one.
  auto fill = [](float v) {
    return [v](auto& b) {
      sk::Color4 c(v, 0, 0, 1);
      return sk::CreatecanvasLayerFill(b, 0, &c).Union();
    };
  };
  struct Case {
    const char* what;
    // Takes the rogue's own id, so that a case about a kind or a value is not refused for naming
    // the wrong sender.
    std::function<Bytes(sk_client_id_t self)> packet;
  } cases[] = {
      {"bad flag", [](sk_client_id_t) { Bytes p = packet_of(frame_of({})); p[0] = 0; return p; }},
      {"zstd garbage", [](sk_client_id_t) { return Bytes{1, 2, 0, 0, 0x28, 0xb5, 0x2f, 0xfd, 9, 9, 9}; }},
      {"length mismatch", [](sk_client_id_t) { Bytes p = packet_of(frame_of({})); p[1] = 9; return p; }},
      {"overrunning record", [](sk_client_id_t) { return packet_of(Bytes{40, 0, 0, 0, 1, 2, 3, 0, 0}); }},
      {"unverifiable message", [](sk_client_id_t) { return packet_of(frame_of({Bytes{200, 0, 0, 0, 1, 2, 3, 4}})); }},
      {"spoofed clientId",
       [](sk_client_id_t) {
         // The rogues' ids start at 2, so 1 is never the sender's own.
         return packet_of(frame_of({message(sk::MessageData_chat, 1, [](auto& b) { return sk::CreatechatDirect(b, "x").Union(); })}));
       }},
      {"serverAck",
       [](sk_client_id_t self) {
         return packet_of(frame_of({message(sk::MessageData_serverAck, self, [](auto& b) { return sk::CreateserverAck(b, 0, 0, 0).Union(); })}));
       }},
      {"welcome",
       [](sk_client_id_t self) {
         return packet_of(frame_of({message(sk::MessageData_welcome, self, [](auto& b) { return sk::Createwelcome(b, 5, 8, 8, 0).Union(); })}));
       }},
      {"clientAdd",
       [](sk_client_id_t self) {
         return packet_of(frame_of({message(sk::MessageData_clientAdd, self, [](auto& b) { return sk::CreateclientAdd(b).Union(); })}));
       }},
      {"blend 200",
       [](sk_client_id_t self) {
         // The undo id holds the sender's id from bit 16 up: this rogue joins as 11, which gives
         // 0x7000B0000. Being nonzero, it also makes message() set a time.
         return packet_of(frame_of({message(sk::MessageData_canvasLayerSetBlend, self,
                                            [](auto& b) { return sk::CreatecanvasLayerSetBlend(b, 0, 200).Union(); },
                                            (uint64_t{7} << 32) | (uint64_t{self} << 16))}));
       }},
      {"fill colour 2.0",
       [&](sk_client_id_t self) {
         return packet_of(frame_of({message(sk::MessageData_canvasLayerFill, self, fill(2.0f),
                                            (uint64_t{7} << 32) | (uint64_t{self} << 16))}));
       }},
  };
  for (const Case& c : cases) {
    Raw r = Raw::client(port_);
    // Both ends must know of the join first; before it, the host has no such participant, and its
    // absence below would prove nothing.
    ASSERT_TRUE(pump_raw(r, [&] { return r.id == next && sk__state_find_client(h.s, next); })) << c.what;
    r.send(c.packet(next));
    EXPECT_TRUE(pump_raw(r, [&] { return !sk__state_find_client(h.s, next) && r.disconnected; })) << c.what;
    r.close();
    next++;
  }
  // The honest peer still draws, and both sides agree.
  a.s->builder.Clear();
  sk__state_run(a.s, sk::MessageData_canvasLayerFill, fill(0.5f)(a.s->builder));
  // Equal sizes alone could hold before the fill has reached the host, so no device may have a
  // pending command either.
  ASSERT_TRUE(pump([&] { return settled() && h.s->history->committed.size() == a.s->history->committed.size(); }));
  pump_for(0.3);
  for (size_t i = 0; i < h.s->history->committed.size(); ++i)
    EXPECT_EQ(h.s->history->committed[i].bytes, a.s->history->committed[i].bytes) << i;
  // The host and the honest client: none of the rogues left a participant behind.
  EXPECT_EQ(sk_state_get_client_count(h.s), 2u);
}

// Resident memory of this process, and its peak since the last reset, in
// bytes (from /proc/self/status).
int64_t status_bytes(const char* field) {
  // A line reads like "VmRSS:  2048 kB": stoll skips the blanks and stops at the unit, giving 2048
  // * 1024 = 2097152. The field is passed with its colon; one that is not found gives -1.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field))) * 1024;
  return -1;
}

// 48 packets of about 534 bytes, each a zstd frame of 16 MiB of zeros under a
// header that announces them: sized from the header, they made the host
// hold about 0.7 GB and could cut an honest client's link. The first record
// (an empty message) fails verification after one step of output.
TEST_F(RogueTest, ABurstOfSixteenMegabyteFramesCostsTheHostLittle) {
  Peer& h = host();
  Peer& a = client("honest");
  ASSERT_TRUE(pump([&] { return joined(a); }));
  Raw r = Raw::client(port_);
  ASSERT_TRUE(pump_raw(r, [&] { return r.id == 2 && sk__state_find_client(h.s, 2); }));
  Bytes zeros(sk_frame_max), packet = packet_of(zeros);
  ASSERT_LT(packet.size(), 600u);
  pump_for(0.2);
  int64_t before = status_bytes("VmRSS:");
  // The temporary stream closes at the end of the statement, so the reset is written before the
  // first packet is queued.
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  // Queued without a flush in between, unlike Raw::send, so that the packets leave together.
  for (int i = 0; i < 48; ++i)
    enet_peer_send(r.peer, 0, enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
  enet_host_flush(r.host);
  EXPECT_TRUE(pump_raw(r, [&] { return !sk__state_find_client(h.s, 2) && r.disconnected; }));
  pump_for(0.5);
  // Peak against the resting size from before the burst, so memory that was taken and already
  // freed counts too. Holding all 48 frames would take 768 MiB; the limit is 64.
  int64_t grown = status_bytes("VmHWM:") - before;
  std::printf("the burst raised the peak resident memory by %.1f MiB\n", static_cast<double>(grown) / (1 << 20));
  EXPECT_LT(grown, int64_t{64} << 20);
  r.close();
  // The honest client kept its link and still draws with the host.
  EXPECT_EQ(a.count(sk_event_disconnected), 0);
  a.s->builder.Clear();
  sk::Color4 c(0.5f, 0, 0, 1);
  sk__state_run(a.s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(a.s->builder, 0, &c).Union());
  ASSERT_TRUE(pump([&] { return settled() && h.s->history->committed.size() == a.s->history->committed.size(); }));
}

TEST_F(RogueTest, ABadJoinCutsTheJoiningDeviceOff) {
  Bytes welcome = message(sk::MessageData_welcome, 0, [](auto& b) { return sk::Createwelcome(b, 1, 1536, 2048, 1).Union(); });
  Bytes chat = message(sk::MessageData_chat, 0, [](auto& b) { return sk::CreatechatDirect(b, "x").Union(); });
  auto chunk = [&](Bytes bytes, Bytes states, bool last) {
    return message(sk::MessageData_history, 0,
                   [&](auto& b) { return sk::CreatehistoryDirect(b, &bytes, &states, last).Union(); });
  };
  // A chunk holds each command behind a 4-byte length. Only the lowest byte is set here, so the
  // chat must stay under 256 bytes.
  Bytes one(4);
  one[0] = static_cast<uint8_t>(chat.size());
  one.insert(one.end(), chat.begin(), chat.end());
  Bytes overrun = one;
  // The command now claims one byte more than the chunk has.
  overrun[0] += 1;
  struct Case {
    const char* what;
    std::vector<Bytes> records;
  } cases[] = {
      {"0 x 0 welcome", {message(sk::MessageData_welcome, 0, [](auto& b) { return sk::Createwelcome(b, 1, 0, 0, 0).Union(); })}},
      {"command past the chunk", {welcome, chunk(overrun, {0}, true)}},
      {"more states than commands", {welcome, chunk(one, {0, 0}, true)}},
      {"bad inner message", {welcome, chunk(Bytes{4, 0, 0, 0, 9, 9, 9, 9}, {0}, true)}},
      {"wrong acknowledgement",
       {welcome, chunk(one, {0}, true),
        message(sk::MessageData_serverAck, 0, [](auto& b) { return sk::CreateserverAck(b, 0, 0, 99).Union(); })}},
  };
  for (const Case& c : cases) {
    Raw server = Raw::server();
    ASSERT_NE(server.host, nullptr);
    Peer& joiner = client("joiner", server.host->address.port);
    ASSERT_TRUE(pump_raw(server, [&] { return server.connected; })) << c.what;
    server.send(packet_of(frame_of(c.records)));
    EXPECT_TRUE(pump_raw(server, [&] { return joiner.count(sk_event_disconnected) == 1; })) << c.what;
    // Only in this case is the history itself good, so the join ends normally before the
    // acknowledgement is refused; the others are cut off while still joining.
    EXPECT_EQ(joiner.count(sk_event_sync_end), c.what == std::string("wrong acknowledgement")) << c.what;
    // The joiner stays in the fixture until TearDown and is still updated during the later cases,
    // so its link is stopped here.
    sk_state_net_stop(joiner.s);
    server.close();
  }
}

// A packet that cannot be decoded, after a history frame the device took
// in whole, decoded on its net thread (48 KB) or on a worker (96 KB): the
// link is cut once that frame is applied, and nothing the host sent after
// the bad packet is.
TEST_F(RogueTest, APacketThatCannotBeDecodedEndsTheJoinWhereItStands) {
  // An ASSERT that fails in the helper returns from the helper only, so the second size still
  // runs.
  for (int before_bad : {48, 96}) {
    SCOPED_TRACE(before_bad);
    bad_packet_after_history(before_bad);
  }
}

void RogueTest::bad_packet_after_history(int before_bad) {
  const std::string text(1000, 'x');
  // About 1 KB for each command, which makes the count of commands roughly the size of the history
  // in KB.
  Bytes chat = message(sk::MessageData_chat, 0, [&](auto& b) { return sk::CreatechatDirect(b, text.c_str()).Union(); });
  Bytes commands;
  for (int i = 0; i < before_bad; ++i) add_msg(commands, static_cast<uint32_t>(chat.size()), chat.data(), 0);
  // Cut down to the first command: its 4-byte length and the chat.
  Bytes one = commands;
  one.resize(4 + chat.size());
  auto chunk = [&](const Bytes& bytes, size_t n, bool last) {
    Bytes states(n, 0);
    return message(sk::MessageData_history, 0,
                   [&](auto& b) { return sk::CreatehistoryDirect(b, &bytes, &states, last).Union(); });
  };
  // Announces one command more than the first chunk brings (49 or 97), so the join is still open
  // when the bad packet arrives.
  Bytes welcome = message(sk::MessageData_welcome, 0,
                          [&](auto& b) { return sk::Createwelcome(b, 1, 1536, 2048, before_bad + 1).Union(); });
  Raw server = Raw::server();
  ASSERT_NE(server.host, nullptr);
  Peer& joiner = client("joiner", server.host->address.port);
  ASSERT_TRUE(pump_raw(server, [&] { return server.connected; }));
  server.send(packet_of(frame_of({welcome, chunk(commands, before_bad, false)})));
  server.send(Bytes{1, 2, 0, 0, 0x28, 0xb5, 0x2f, 0xfd, 9, 9, 9});
  // Were this applied, it would complete the join: a second progress event, a sync end and one
  // more committed command, which the checks below rule out.
  server.send(packet_of(frame_of({chunk(one, 1, true)})));
  ASSERT_TRUE(pump_raw(server, [&] { return joiner.count(sk_event_disconnected) == 1; }));
  pump_raw(server, [] { return false; }, 0.1);  // room for anything late
  EXPECT_EQ(joiner.count(sk_event_disconnected), 1);
  EXPECT_EQ(joiner.count(sk_event_sync_progress), 1);
  EXPECT_EQ(joiner.count(sk_event_sync_end), 0);
  EXPECT_EQ(joiner.s->history->committed.size(), static_cast<size_t>(before_bad));
  auto progress = std::find(joiner.events.begin(), joiner.events.end(), sk_event_sync_progress);
  auto cut = std::find(joiner.events.begin(), joiner.events.end(), sk_event_disconnected);
  EXPECT_LT(progress, cut);
  sk_state_net_stop(joiner.s);
  server.close();
}

TEST_F(RogueTest, AThirtyThirdConnectionSeesOnlyADisconnect) {
  Peer& h = host();
  std::vector<Raw> raws;
  for (size_t i = 0; i < sk_net_max_peers; ++i) raws.push_back(Raw::client(port_));
  // Every connection is serviced before any id is checked; returning at the first one without an
  // id would otherwise leave those behind it unserviced.
  auto all_welcomed = [&] {
    for (Raw& r : raws) r.service();
    for (Raw& r : raws)
      if (!r.id) return false;
    return true;
  };
  ASSERT_TRUE(pump(all_welcomed, 60));
  // The others are still serviced while this one waits, since a link that stopped answering would
  // time out and free a place for it.
  Peer& late = client("late");
  // ENet gives up on a connection nobody answers after its own timeout.
  ASSERT_TRUE(pump([&] { all_welcomed(); return late.count(sk_event_disconnected) == 1; }, 60));
  EXPECT_EQ(late.count(sk_event_connected), 0);
  EXPECT_EQ(sk_state_get_client_count(h.s), 1 + sk_net_max_peers);
  for (Raw& r : raws) r.close();
}

}  // namespace

// The line of packets decoded on the workers: frames reach the main thread
// in the order their packets came, whatever order the workers finish in, and
// nothing behind a packet that cannot be decoded goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>

#include "platform/dispatch/dispatch.h"
#include "sk/sk_net_unpack.h"

namespace {

// What a line handed over and dropped, each frame told by its `from`.
struct Seen {
  std::vector<std::vector<int>> runs;  // each hand-over
  std::vector<std::pair<size_t, bool>> drops;

  // A packet's frame is the id in its first two bytes; a third byte fails it.
  static bool decode(ZSTD_DCtx*, ENetPacket* packet, sk_net_frame& f) {
    f.from = static_cast<sk_client_id_t>(packet->data[0] | (packet->data[1] << 8));
    const bool ok = packet->dataLength == 2;
    enet_packet_destroy(packet);
    return ok;
  }
  void hand(std::vector<sk_net_frame>& frames) {
    std::vector<int> run;
    for (const sk_net_frame& f : frames) run.push_back(f.from);
    runs.push_back(run);
  }
  sk_net_unpacker line() {
    return sk_net_unpacker(decode, [this](std::vector<sk_net_frame>& f) { hand(f); },
                           [this](size_t dropped, bool failure) { drops.emplace_back(dropped, failure); });
  }
  std::shared_ptr<sk_net_unpacker> shared() {
    return std::make_shared<sk_net_unpacker>(
        decode, [this](std::vector<sk_net_frame>& f) { hand(f); },
        [this](size_t dropped, bool failure) { drops.emplace_back(dropped, failure); });
  }
  std::vector<int> handed() const {
    std::vector<int> all;
    for (const auto& r : runs) all.insert(all.end(), r.begin(), r.end());
    return all;
  }
};

sk_net_frame frame(int id) {
  sk_net_frame f;
  f.from = static_cast<sk_client_id_t>(id);
  return f;
}

// Five places filled in a given order, some failing: the runs handed over,
// each as soon as the place at its front is filled, and the drops.
TEST(UnpackLine, HandsFramesInTheOrderOfTheirPlacesAndNothingPastAFailure) {
  struct Case {
    std::string what;
    std::vector<int> order;    // places in the order they are filled
    std::vector<int> failing;  // places whose packet fails
    std::vector<std::vector<int>> runs;
    std::vector<std::pair<size_t, bool>> drops;
  } cases[] = {
      {"in order", {0, 1, 2, 3, 4}, {}, {{0}, {1}, {2}, {3}, {4}}, {}},
      {"backwards", {4, 3, 2, 1, 0}, {}, {{0, 1, 2, 3, 4}}, {}},
      {"mixed", {3, 1, 0, 4, 2}, {}, {{0, 1}, {2, 3, 4}}, {}},
      {"a failure behind ready frames", {0, 3, 2, 1, 4}, {2}, {{0}, {1}}, {{2, true}, {1, false}}},
      {"a failure first", {1, 0, 2, 3, 4}, {0}, {}, {{2, true}, {1, false}, {1, false}, {1, false}}},
      {"two failures", {4, 1, 3, 0, 2}, {1, 3}, {{0}}, {{1, true}, {3, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    sk_net_unpacker line = seen.line();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(line.take_place(), static_cast<uint64_t>(i));
    for (int at : c.order) {
      const bool fails = std::count(c.failing.begin(), c.failing.end(), at) > 0;
      line.fill(static_cast<uint64_t>(at), frame(at), !fails);
    }
    EXPECT_EQ(seen.runs, c.runs);
    EXPECT_EQ(seen.drops, c.drops);
    EXPECT_FALSE(line.busy());
    EXPECT_EQ(line.failed(), !c.failing.empty());
  }
}

// Places taken while others are still open come after them; a line that was
// empty starts again where it stopped.
TEST(UnpackLine, PlacesTakenLaterGoBehindAndTheLineEmpties) {
  Seen seen;
  sk_net_unpacker line = seen.line();
  const uint64_t a = line.take_place();
  line.fill(a, frame(0), true);
  EXPECT_FALSE(line.busy());
  const uint64_t b = line.take_place(), c = line.take_place();
  EXPECT_TRUE(line.busy());
  line.fill(c, frame(2), true);
  const uint64_t d = line.take_place();
  line.fill(d, frame(3), true);
  EXPECT_TRUE(line.busy());
  line.fill(b, frame(1), true);
  EXPECT_FALSE(line.busy());
  EXPECT_EQ(seen.handed(), (std::vector<int>{0, 1, 2, 3}));
}

ENetPacket* packet(int id, bool bad = false) {
  const uint8_t bytes[3] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0};
  return enet_packet_create(bytes, bad ? 3 : 2, ENET_PACKET_FLAG_RELIABLE);
}

// Packets queued among frames made at once, the queued ones decoded by the
// process's workers and by the queuing thread, whichever takes each first,
// finishing in any order: every frame is handed over once, in the order of
// its place, and the waiting net thread returns only once every place is
// filled.
TEST(UnpackLine, PacketsDecodedByWorkersAndTheNetThreadGoInOrder) {
  const int n = 600;
  Seen seen;
  auto line = seen.shared();
  std::atomic<int> woken{0};
  for (int i = 0; i < n; ++i) {
    if (i % 5 == 4) {  // decoded here, behind the queued ones
      line->fill(line->take_place(), frame(i), true);
      continue;
    }
    line->queue(packet(i));
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [line, &woken] {
      line->decode_next(nullptr);
      woken++;
    });
    if (i % 7 == 0) line->decode_next(nullptr);
  }
  while (line->decode_next(nullptr)) {
  }
  line->wait_until_filled();
  std::vector<int> all(n);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(seen.handed(), all);
  EXPECT_FALSE(line->busy());
  while (woken.load() < n - n / 5) std::this_thread::yield();  // `seen` outlives every worker
}

// A queued packet that cannot be decoded ends the line as a failed place
// does: the frames before it go, nothing after it.
TEST(UnpackLine, AQueuedPacketThatFailsEndsTheLine) {
  Seen seen;
  sk_net_unpacker line = seen.line();
  line.queue(packet(0));
  line.queue(packet(1, true));
  line.queue(packet(2));
  line.fill(line.take_place(), frame(3), true);
  while (line.decode_next(nullptr)) {
  }
  EXPECT_EQ(seen.handed(), std::vector<int>{0});
  EXPECT_EQ(seen.drops, (std::vector<std::pair<size_t, bool>>{{1, true}, {2, false}}));
  EXPECT_TRUE(line.failed());
  EXPECT_FALSE(line.busy());
}

}  // namespace

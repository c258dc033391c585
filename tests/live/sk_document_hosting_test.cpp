// Hosting a live session against the fake community service: the
// announcement and its fields, the room key, the refresh every 60 s on a
// virtual clock with the participant count, and silence once the document
// has gone or when the server did not start.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "live/SkDocument.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_base64.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIImage.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "tests/community/community_fixture.h"

namespace {

// Each test starts a real server through startHosting and then drives two kinds of time by hand.
// pump() spends real time updating the engines and serving the main queue, so that requests go out
// and replies land, while advancing clock_ makes refreshes fall due. The fake service records the
// requests, which the tests read back by path. docs_ both keeps the documents alive and tells
// pump() which engines to update, so a document goes only when its entry there and the test's own
// pointer are both dropped.
class SkHostingTest : public inkmoor_test::CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    clock_ = std::make_shared<ImVirtualClock>(im_clock_now());
    im_clock_set(clock_);
  }
  void TearDown() override {
    // Documents go first, so that work left by their release is served below while the virtual
    // clock is still installed.
    for (auto& d : docs_) d.reset();
    MTLWaitUntilIdle();
    im_run_loop_drain();
    im_clock_set(nullptr);
    CommunityTest::TearDown();
  }
  std::shared_ptr<SkDocument> makeDocument() {
    // Numbered by docs_.size(): an entry reset in place keeps its number taken, whereas after
    // docs_.clear() the next document is s0 again.
    auto doc = SkDocument::make((home_ / ("s" + std::to_string(docs_.size()) + ".inkmoorSession")).string());
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(doc->state(), mtl, mtl->newCommandQueue());
    docs_.push_back(doc);
    return doc;
  }
  // Ticks the engines and the main queue (never the virtual clock) until
  // `done` holds, for up to `seconds` of real time.
  template <class Condition>
  bool pump(Condition done, double seconds = 20, const std::vector<sk_state_s*>& extra = {}) {
    // Real time, because the virtual clock stands still here and a deadline on it would never
    // pass.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      for (auto& d : docs_) {
        if (d) sk_state_update(d->state());
      }
      for (auto* s : extra) sk_state_update(s);
      im_run_loop_drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  size_t count(const std::string& path) const { return fake_.requestsTo(path).size(); }

  std::shared_ptr<ImVirtualClock> clock_;
  std::vector<std::shared_ptr<SkDocument>> docs_;
};

TEST_F(SkHostingTest, AnnouncesThenRefreshesEveryMinuteUntilTheDocumentGoes) {
  auto doc = makeDocument();
  ASSERT_TRUE(doc->startHosting(0));
  // Port 0 asks for a free port, so the one really bound is read back from the engine.
  const uint16_t port = doc->state()->net->port;
  ASSERT_TRUE(pump([&] { return doc->sessionRoomKey() == "r-1"; }));
  const auto sent = fake_.requestsTo("/api/v2/sk/new");
  ASSERT_EQ(sent.size(), 1u);
  const auto& f = sent[0].fields;
  EXPECT_EQ(f.at("user_id"), "0");
  EXPECT_EQ(f.at("ip"), IMNetwork::ipAddress());
  EXPECT_EQ(f.at("port"), std::to_string(port));
  EXPECT_EQ(f.at("protocol"), "20190722");
  EXPECT_EQ(f.at("flags"), "0");
  // Decoding the field and measuring the picture shows that it holds a whole image, not merely
  // some text.
  auto jpeg = UIImage::imageWithData(NSAny::data(ns_base64_decode(f.at("thumbnail"))));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->size().width, 192);
  EXPECT_EQ(jpeg->size().height, 256);
  EXPECT_EQ(count("/api/v2/sk/update"), 0u);

  for (size_t minute = 1; minute <= 2; ++minute) {
    clock_->advance(60);
    // Waiting for equality before the next advance ties one refresh to each minute; a surplus
    // request would overshoot and time out.
    ASSERT_TRUE(pump([&] { return count("/api/v2/sk/update") == minute; })) << minute;
  }
  const auto updates = fake_.requestsTo("/api/v2/sk/update");
  EXPECT_EQ(updates[1].fields.at("room_key"), "r-1");
  EXPECT_EQ(updates[1].fields.at("user_count"), "1");
  EXPECT_FALSE(updates[1].fields.at("thumbnail").empty());

  docs_.clear();
  doc.reset();
  clock_->advance(180);
  // A condition that never holds makes pump() run its full second, giving an unwanted request time
  // to show up.
  pump([] { return false; }, 1);
  EXPECT_EQ(count("/api/v2/sk/update"), 2u);
}

TEST_F(SkHostingTest, AHostWhoseServerDidNotStartAnnouncesNothing) {
  auto first = makeDocument();
  ASSERT_TRUE(first->startHosting(0));
  ASSERT_TRUE(pump([&] { return count("/api/v2/sk/new") == 1; }));
  auto second = makeDocument();
  EXPECT_FALSE(second->startHosting(first->state()->net->port));
  // The first host would refresh during the advance below. The second stays alive, so the silence
  // is that of a document whose hosting failed.
  docs_[0].reset();
  first.reset();
  clock_->advance(120);
  pump([] { return false; }, 1);
  EXPECT_EQ(count("/api/v2/sk/new"), 1u);
  EXPECT_EQ(count("/api/v2/sk/update"), 0u);
}

TEST_F(SkHostingTest, TheRoomKeyIsTheReplysTextOrEmpty) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"room_key": "k-9", "other": 1})", "k-9"}, {R"({"other": "k"})", ""}, {R"({"room_key": 42})", ""}};
  for (const auto& [body, key] : cases) {
    fake_.reply("/api/v2/sk/new", 200, body);
    ImLogCapture log;
    auto doc = makeDocument();
    ASSERT_TRUE(doc->startHosting(0));
    // Waits on the log, since a key that is expected to be empty cannot show that the reply has
    // arrived.
    ASSERT_TRUE(pump([&] { return log.contains("Goot room key: "); })) << body;
    EXPECT_EQ(doc->sessionRoomKey(), key) << body;
    docs_.clear();
  }
}

TEST_F(SkHostingTest, TheRefreshCountsAParticipantWhoJoined) {
  auto doc = makeDocument();
  ASSERT_TRUE(doc->startHosting(0));
  sk_state_s* guest = sk_state_create(SkDocument::kCanvasWidth, SkDocument::kCanvasHeight);
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(guest, mtl, mtl->newCommandQueue());
  sk_state_net_connect(guest, "127.0.0.1", doc->state()->net->port);
  // The guest is not in docs_, so it is passed as an extra engine. The clock moves only after the
  // host counts two, or the refresh could still report one.
  EXPECT_TRUE(pump([&] { return sk_state_get_client_count(doc->state()) == 2; }, 20, {guest}));
  clock_->advance(60);
  ASSERT_TRUE(pump([&] { return count("/api/v2/sk/update") == 1; }, 20, {guest}));
  EXPECT_EQ(fake_.requestsTo("/api/v2/sk/update")[0].fields.at("user_count"), "2");
  sk_state_destroy(guest);
}

}  // namespace

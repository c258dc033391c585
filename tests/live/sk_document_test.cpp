// The live document: engine events as change counts and notifications, the
// open of a new session, the thumbnail levels, and saves that keep one copy
// of the drawing in the container.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "live/SkDocument.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_paths.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIImage.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_point.h"
#include "sk/sk_msg.h"
#include "sk/sk_state.h"
#include "tests/support/test_support.h"

namespace {

// Drives a real document through its engine state and checks what reaches the document layer:
// change counts, posted notifications, the autosave timer and the entries of the file wrapper.
// Each test gets a fresh document in its own temporary container. The helpers send commands
// through the state's message builder or the local client, and the tests then ask the document for
// its contents or let a save run. Tests that need tiles or thumbnails attach a Metal device first;
// the others run without one.
class SkDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    ns_container_set_path(home_.path().string());
    doc_ = SkDocument::make((home_ / "one.inkmoorSession").string());
  }
  void TearDown() override {
    // The document goes first, then the GPU finishes and the main loop runs what is still queued,
    // all while the container path is set. Clearing the path earlier would let that leftover work
    // run without it.
    doc_.reset();
    MTLWaitUntilIdle();
    im_run_loop_drain();
    ns_container_set_path("");
  }
  void attachDevice() {
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(doc_->state(), mtl, mtl->newCommandQueue());
  }
  // One local layer command, which the history records.
  void addLayer(uint16_t index, int32_t id) {
    sk_state_s* s = doc_->state();
    // The builder belongs to the state and is reused for every message, so the previous message
    // must be cleared before a new one is built in it.
    s->builder.Clear();
    sk__state_run(s, sk::MessageData_canvasLayerAdd, sk::CreatecanvasLayerAdd(s->builder, index, id).Union());
  }
  void fillLayer(int32_t id, float r, float g, float b, float a) {
    sk_state_s* s = doc_->state();
    s->builder.Clear();
    sk::Color4 c(r, g, b, a);
    sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, id, &c).Union());
  }
  // A short horizontal stroke of the local participant inside the first
  // cell of the canvas.
  void strokeInFirstCell(float y) {
    // Twelve points run from x = 40 to x = 150. Tiles are 256 pixels wide, so with y at 60 or 90
    // the stroke's points stay inside the first one.
    std::vector<sk_point_t> pts;
    for (int i = 0; i < 12; ++i) {
      sk_point_t p;
      sk_point_init(&p);
      p.pos_x = 40.0f + 10.0f * float(i);
      p.pos_y = y;
      p.time = i * 4.0 / 255;
      pts.push_back(p);
    }
    sk_client_s* me = sk_state_get_client(doc_->state());
    sk_client_stroke_begin(me);
    sk_client_stroke_move(me, uint32_t(pts.size()), pts.data());
    sk_state_update(doc_->state());
    sk_client_stroke_end(me);
    sk_state_update(doc_->state());
  }
  // Returns names and byte sizes by value, so a result taken before a save can still be compared
  // after the save has changed the live wrapper.
  std::map<std::string, size_t> entries() const {
    std::map<std::string, size_t> out;
    for (const auto& [name, child] : doc_->fileWrapper()->fileWrappers()) {
      out[name] = child->regularFileContents().bytes().size();
    }
    return out;
  }

  // Declared before the document so that it is destroyed after it.
  inkmoor_test::TempDir home_;
  std::shared_ptr<SkDocument> doc_;
};

TEST_F(SkDocumentTest, EventsBecomeChangesAndNotifications) {
  const std::vector<NSNotificationName> names = {DocConnected, DocDisconnected, DocSyncBegin, DocSyncEnd,
                                                 DocSyncProgress};
  std::vector<std::pair<std::string, NSAny>> posted;
  std::vector<NSNotificationObserverToken> tokens;
  for (const auto& name : names) {
    // The nil object leaves the observer unfiltered. The notification's object carries the event's
    // value here, nil or the progress number.
    tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        name, NSAny(), [&posted](const NSNotification& n) { posted.emplace_back(n.name(), n.object()); }));
  }
  struct Case {
    sk_event_t event;
    const char* posts;  // "" for none
    int changes;
  };
  const Case cases[] = {{sk_event_history_changed, "", 1}, {sk_event_connected, "DocConnected", 0},
                        {sk_event_disconnected, "DocDisconnected", 0}, {sk_event_sync_begin, "DocSyncBegin", 0},
                        {sk_event_sync_end, "DocSyncEnd", 0},     {sk_event_canvas_dirty, "", 0},
                        {sk_event_client_added, "", 0}};
  for (const auto& c : cases) {
    posted.clear();
    const int before = doc_->changeCount();
    // The same non-empty payload goes with every event in the table, so a nil object below shows
    // that these events do not pass their payload on. Progress is dispatched separately because
    // its payload is a float.
    const uint8_t payload[16] = {};
    sk_state_dispatch_event(doc_->state(), c.event, sizeof payload, payload);
    EXPECT_EQ(doc_->changeCount() - before, c.changes) << c.event;
    ASSERT_EQ(posted.size(), std::string(c.posts).empty() ? 0u : 1u) << c.event;
    if (!posted.empty()) {
      EXPECT_EQ(posted[0].first, c.posts);
      EXPECT_TRUE(posted[0].second.isNil());
    }
  }
  posted.clear();
  const float half = 0.5f;
  sk_state_dispatch_event(doc_->state(), sk_event_sync_progress, sizeof half, &half);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, "DocSyncProgress");
  EXPECT_EQ(posted[0].second.floatValue(), 0.5f);
  for (const auto& t : tokens) NSNotificationCenter::defaultCenter()->removeObserver(t);
}

TEST_F(SkDocumentTest, OpeningANewSessionSucceedsOnce) {
  // A list rather than a flag, so that a second completion would show. The extra 0.2 seconds of
  // run loop gives a late one time to arrive.
  std::vector<bool> outcomes;
  doc_->openWithCompletionHandler([&outcomes](bool ok) { outcomes.push_back(ok); });
  ASSERT_TRUE(im_run_loop_run_until([&] { return !outcomes.empty(); }, 10));
  im_run_loop_run_for(0.2);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_TRUE(doc_->isOpen());
}

TEST_F(SkDocumentTest, ThumbnailLevelKeepsBothSidesWithinTwiceTheSize) {
  // The level is the smallest whose two sides are at most twice the size. For 192 the limit is
  // 384: level 2 is 384 by 512, too tall, and level 3 is 192 by 256. For 1 the limit is 2, first
  // met at 2048 >> 10 = 2. Sizes from 1024 up give level 0.
  const std::pair<int, uint32_t> cases[] = {{192, 3}, {768, 1}, {1024, 0}, {1, 10}, {100000, 0}};
  for (const auto& [size, level] : cases) {
    EXPECT_EQ(SkDocument::thumbnailLevel(1536, 2048, size), level) << size;
  }
}

TEST_F(SkDocumentTest, ThumbnailsAreTheCompositeReadBackAtTheirLevel) {
  attachDevice();
  sk_state_update(doc_->state());
  const std::array<std::array<int, 3>, 3> cases = {{{192, 192, 256}, {768, 768, 1024}, {1024, 1536, 2048}}};
  for (const auto& [size, w, h] : cases) {
    int calls = 0;
    std::shared_ptr<UIImage> got;
    doc_->thumbnail(size, [&](std::shared_ptr<UIImage> image) {
      ++calls;
      got = std::move(image);
    });
    ASSERT_TRUE(im_run_loop_run_until(
        [&] {
          // Nothing else in this test drives the engine, so the wait has to update it on every
          // poll.
          sk_state_update(doc_->state());
          return calls > 0;
        },
        20));
    ASSERT_TRUE(got) << size;
    EXPECT_EQ(got->size().width, w) << size;
    EXPECT_EQ(got->size().height, h) << size;
  }
}

TEST_F(SkDocumentTest, AHistoryEventAutosavesTheDocumentAfterTheDelay) {
  // Installed before the first change, so that the autosave delay is measured on the virtual
  // clock.
  auto clock = std::make_shared<ImVirtualClock>(50.0);
  im_clock_set(clock);
  const std::string path = doc_->fileURL();
  EXPECT_FALSE(doc_->autosavePending());  // the participant's information, recorded while it was made
  addLayer(0, 7);
  addLayer(1, 8);
  EXPECT_TRUE(doc_->autosavePending());
  // One second short of the delay nothing may be written; the later advance by 1 completes it
  // exactly.
  clock->advance(UIDocument::kAutosaveDelay - 1);
  im_run_loop_drain();
  EXPECT_FALSE(std::filesystem::exists(path));
  clock->advance(1);
  // The clock only makes the save due. The file appears some real time later, so the run loop is
  // polled for it.
  EXPECT_TRUE(im_run_loop_run_until([&] { return std::filesystem::exists(path); }, 20));
  EXPECT_FALSE(doc_->hasUnsavedChanges());
  EXPECT_FALSE(doc_->autosavePending());
  im_clock_set(nullptr);
}

TEST_F(SkDocumentTest, UndoAndRedoCountOnlyWhatTheEngineDid) {
  const int before = doc_->changeCount();
  doc_->undo();
  doc_->redo();
  EXPECT_EQ(doc_->changeCount(), before);
}

TEST_F(SkDocumentTest, SaveKeepsOneCopyOfTheDrawing) {
  attachDevice();
  addLayer(0, 7);
  fillLayer(7, 1, 0, 0, 1);
  sk_state_update(doc_->state());
  EXPECT_TRUE(doc_->hasUnsavedChanges());
  NSErrorPtr error;
  // Taking the contents is enough to clear the unsaved state, with no write to disk. The returned
  // wrapper is kept to check further down that later saves leave it alone.
  const auto first = doc_->contentsForType("", &error).objectAs<NSFileWrapper>();
  ASSERT_TRUE(first);
  EXPECT_FALSE(doc_->hasUnsavedChanges());
  auto once = entries();
  ASSERT_TRUE(once.count("h"));
  // The canvas is 1536 by 2048, so 256-pixel tiles give 6 * 8 = 48.
  EXPECT_EQ(once.size(), 1u + 48u);  // "h" and every tile of the filled layer
  for (const auto& [name, size] : once) {
    if (name != "h") {
      EXPECT_EQ(size, 256u * 256u * 8u) << name;
    }
  }

  // The added empty layer brings history but no tiles, so the entry count must stay at 49 while
  // every tile name changes.
  fillLayer(7, 0, 0, 1, 1);  // new versions of every tile of the layer
  addLayer(1, 8);
  sk_state_update(doc_->state());
  EXPECT_TRUE(doc_->hasUnsavedChanges());
  ASSERT_TRUE(doc_->contentsForType("", &error).objectAs<NSFileWrapper>());
  auto twice = entries();
  EXPECT_EQ(twice.size(), once.size());  // the old tiles were dropped, not kept
  for (const auto& [name, size] : once) {
    if (name != "h") {
      EXPECT_FALSE(twice.count(name)) << name;
    }
  }
  // The history now holds two more commands.
  EXPECT_GT(twice["h"], once["h"]);
  // What the first save handed to its writer did not follow the container.
  EXPECT_EQ(first->fileWrappers().size(), once.size());
  for (const auto& [name, child] : first->fileWrappers()) EXPECT_EQ(child->regularFileContents().length(), once[name]);

  // Nothing changed: the same entries, "h" written again.
  ASSERT_TRUE(doc_->contentsForType("", &error).objectAs<NSFileWrapper>());
  // Compares names and sizes, not bytes.
  EXPECT_EQ(entries(), twice);
}

TEST_F(SkDocumentTest, AFailedWriteLeavesTheDrawingUnsaved) {
  addLayer(0, 7);
  // Starts at -1 for not called yet; the completion turns it into 0 or 1, so the wait can tell a
  // failure from silence.
  int saved = -1;
  // The "missing" directory is never created, which makes the write fail. Since taking the
  // contents clears the unsaved state, a failed write has to end with it set again.
  doc_->saveToURL((home_ / "missing" / "one.inkmoorSession").string(), UIDocumentSaveForOverwriting,
                  [&saved](bool ok) { saved = ok; });
  ASSERT_TRUE(im_run_loop_run_until([&] { return saved >= 0; }, 20));
  EXPECT_EQ(saved, 0);
  EXPECT_TRUE(doc_->hasUnsavedChanges());
}

TEST_F(SkDocumentTest, ASaveAfterAStrokeOnOneTileReplacesThatTileAndTheHistory) {
  attachDevice();
  addLayer(0, 7);
  strokeInFirstCell(60);
  NSErrorPtr error;
  ASSERT_TRUE(doc_->contentsForType("", &error).objectAs<NSFileWrapper>());
  std::map<std::string, NSAny> before;
  for (const auto& [name, child] : doc_->fileWrapper()->fileWrappers()) before[name] = child->regularFileContents();
  // At least "h" and one tile.
  ASSERT_GE(before.size(), 2u) << "the stroke made no tile";

  strokeInFirstCell(90);
  ASSERT_TRUE(doc_->contentsForType("", &error).objectAs<NSFileWrapper>());
  std::vector<std::string> gone, added;
  const auto& after = doc_->fileWrapper()->fileWrappers();
  // "h" keeps its name across saves, so it lands in neither list; its bytes are compared at the
  // end instead.
  for (const auto& [name, bytes] : before) {
    if (!after.count(name)) gone.push_back(name);
  }
  for (const auto& [name, child] : after) {
    if (!before.count(name)) added.push_back(name);
  }
  ASSERT_EQ(gone.size(), 1u);
  ASSERT_EQ(added.size(), 1u);
  // The part after the last underscore is the version. Cutting it off leaves what identifies the
  // tile, which must match.
  EXPECT_EQ(gone[0].substr(0, gone[0].rfind('_')), added[0].substr(0, added[0].rfind('_')));  // one cell, new version
  EXPECT_NE(after.at("h")->regularFileContents().bytes(), before["h"].bytes());
}

}  // namespace

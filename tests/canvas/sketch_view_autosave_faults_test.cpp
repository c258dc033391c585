// The autosave under faults found from outside: a list changed by a byte,
// a load given up on, a folder that is a link to somewhere else, a history
// file deleted by another canvas, a tile grid changed while it is saved,
// settings that leave the active layer behind, a kill after tiles went
// over spare files, and saves before the last list reached the disk (the
// older lists kept beside the list).
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "canvas/autosave_list.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "tests/canvas/sketch_view_autosave_fixture.h"

namespace {

namespace fs = std::filesystem;

// Every file of a folder with its bytes.
std::map<std::string, NSBytes> filesOf(const fs::path& folder) {
  std::map<std::string, NSBytes> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) out[e.path().filename().string()] = ns_data_with_contents_of_file(e.path().string()).bytes();
  return out;
}

// The list with one value replaced, written back as the canvas writes it.
void rewriteList(const std::string& path, const std::string& key, const NSAny& value) {
  NSAny list = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(path),
                                                                 NSPropertyListMutableContainers);
  ASSERT_TRUE(list.isDictionary());
  list.setObject(value, key);
  ASSERT_TRUE(ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(list, NSPropertyListBinaryFormat_v1_0),
                                    path, true));
}

// One changed byte ("format" L to U): the tiles no longer read, so the load
// is not whole and the autosave goes aside whole, where no later autosave
// of the new drawing reaches it.
TEST_F(AutoSaveTest, AnAutosaveNotReadWholeIsKeptAside) {
  noise(0, 21);
  fill(1, 0, 0.5, 1);
  tick();
  rewriteList(listPath(), "format", NSAny::string("U"));
  const auto before = filesOf(folder());
  loaded();
  EXPECT_FALSE(other_->autosaveLoadedWhole());
  EXPECT_FALSE(SketchView::autosaveExists());
  EXPECT_EQ(filesOf(folder() + ".kept-1"), before);
  fill(0, 1, 1, 0);
  tick();
  EXPECT_TRUE(SketchView::autosaveExists()) << "the new drawing's autosave starts a folder of its own";
  EXPECT_EQ(filesOf(folder() + ".kept-1"), before);
}

// After two loads that never finished the canvas gives up; the autosave it
// gave up on is kept aside, and a second give-up keeps its own beside it.
TEST_F(AutoSaveTest, AnAutosaveGivenUpOnIsKeptAside) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    noise(0, unsigned(30 + round));
    tick();
    const auto before = filesOf(folder());
    NSUserDefaults::standardUserDefaults()->setInteger(2, "AutoSaveAttempt");
    loaded();
    EXPECT_EQ(alerts_.size(), size_t(round));
    EXPECT_EQ(filesOf(folder() + ".kept-" + std::to_string(round)), before);
    EXPECT_FALSE(fs::exists(folder()));
  }
}

// A link in the folder's place is replaced by a real folder; nothing in
// the folder it points to is deleted (names that read as tile ids
// included) or written.
TEST_F(AutoSaveTest, AFolderThatIsALinkIsNeverUsed) {
  const fs::path elsewhere = home_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  for (const char* name : {"cafe", "1", "2024", "autosave", "notes.txt"})
    ASSERT_TRUE(ns_data_write_to_file(NSAny::data(name, std::strlen(name)), (elsewhere / name).string(), false));
  const auto before = filesOf(elsewhere);
  fs::remove_all(folder());
  fs::create_directory_symlink(elsewhere, folder());
  EXPECT_FALSE(SketchView::autosaveExists());
  noise(0, 40);
  tick();
  EXPECT_FALSE(fs::is_symlink(folder()));
  EXPECT_TRUE(SketchView::autosaveExists());
  EXPECT_EQ(filesOf(elsewhere), before);
}

// A second canvas that opens a slot deletes "actions.db"; the first canvas's
// next autosave with the history writes it again at its path, whole, instead
// of into the deleted file.
TEST_F(AutoSaveTest, AHistoryFileDeletedByAnotherCanvasIsWrittenAgain) {
  noise(0, 50);
  ASSERT_TRUE(canvas_->autoSave());
  ASSERT_TRUE(exists("actions.db"));
  auto second = SketchView::create();
  second->clearPersistentUndos();
  ASSERT_FALSE(exists("actions.db"));
  noise(1, 51);
  ASSERT_TRUE(canvas_->autoSave());
  EXPECT_TRUE(exists("actions.db"));
  const std::string saved = autosave_state(*canvas_);
  EXPECT_EQ(loaded(), saved);
  ASSERT_TRUE(other_->canUndo());
  other_->undo();
  ASSERT_TRUE(other_->canUndo()) << "both steps came back";
}

// The save queue writes the tile grid the main thread took with the change
// counters, never the grid as it is when the queue gets to it (the main
// thread goes on changing that one, and reading it from another thread is
// a race): tiles the main thread dropped meanwhile are still written, and
// the save, seeing the change, then ends without a list.
TEST_F(AutoSaveTest, TheQueueSavesTheGridTakenOnTheMainThread) {
  noise(0, 60);
  const uint32_t tilesTaken = canvas_->getLayer(0)->getNonEmptyTileCount();
  ASSERT_GT(tilesTaken, 1u);
  const SketchAutoSavePrep prep = canvas_->autoSavePrep();
  canvas_->getLayer(0)->clearTileX(0, 0);
  EXPECT_FALSE(canvas_->autoSaveOperationWithPreps(prep, false));
  size_t tiles = 0;
  for (const auto& e : fs::directory_iterator(folder())) tiles += e.path().filename().string() != "autosave";
  EXPECT_EQ(tiles, tilesTaken) << "each tile of the grid taken is written";
  EXPECT_FALSE(SketchView::autosaveExists());
  turn();
}

// A save writes its new tiles over spare files (files an earlier list
// named and the list on disk no longer does); a kill after that and before
// its list is in place leaves the previous autosave whole.
TEST_F(AutoSaveTest, AKillBeforeTheListLeavesThePreviousAutosaveWhole) {
  noise(0, 41);
  tick();
  noise(0, 42);
  tick();
  const std::string before = autosave_state(*canvas_);
  const auto saved = filesOf(folder());
  const fs::path killed = fs::path(folder()).parent_path() / "killed";
  ns_data_set_atomic_write_hook([&](const std::string& temp) {
    if (temp.find("/.autosave.tmp-") != std::string::npos) fs::copy(folder(), killed);
  });
  noise(0, 43);
  tick();
  ns_data_set_atomic_write_hook(nullptr);
  ASSERT_TRUE(fs::exists(killed / "autosave"));
  size_t overwritten = 0;
  for (const auto& [name, bytes] : filesOf(killed)) {
    if (!autosave_tile_file_id(name)) continue;
    ASSERT_TRUE(saved.count(name)) << name << " was made while spares were free";
    overwritten += saved.at(name) != bytes;
  }
  EXPECT_GT(overwritten, 0u) << "no spare was written over";
  fs::remove_all(folder());
  fs::rename(killed, folder());
  EXPECT_EQ(loaded(), before);
}

// A save that starts before the last list reached the disk does not wait
// for it, and leaves whole what a power cut could bring back: the list in
// place and the one before it (kept beside it), each with its tile files.
TEST_F(AutoSaveTest, ASaveBeforeTheLastListIsFlushedKeepsBothEarlierListsWhole) {
  noise(0, 51);
  tick();
  noise(0, 52);
  tick();
  const std::string second = autosave_state(*canvas_);
  const NSBytes secondList = ns_data_with_contents_of_file(listPath()).bytes();
  std::mutex mutex;
  std::condition_variable released;
  bool open = false, waitedOut = false;
  AutosaveSweeper::shared().setFlushHook([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!released.wait_for(lock, std::chrono::seconds(20), [&] { return open; })) waitedOut = true;
  });
  auto saveUnflushed = [&](unsigned seed) {
    noise(0, seed);
    clock_->advance(4);
    turn();
    canvas_->flushQueue();
    turn();
  };
  saveUnflushed(53);
  const std::string third = autosave_state(*canvas_);
  const NSBytes thirdList = ns_data_with_contents_of_file(listPath()).bytes();
  saveUnflushed(54);
  const std::string fourth = autosave_state(*canvas_);
  const fs::path parent = fs::path(folder()).parent_path();
  for (const char* copy : {"second", "third"}) fs::copy(folder(), parent / copy);
  // The older list kept beside the list is still the second.
  EXPECT_EQ(ns_data_with_contents_of_file((parent / "second" / AutosaveSweeper::kListSpare).string()).bytes(),
            secondList);
  fs::rename(parent / "second" / AutosaveSweeper::kListSpare, parent / "second" / "autosave");
  ASSERT_TRUE(ns_data_write_to_file(thirdList, (parent / "third" / "autosave").string(), true));
  {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
  }
  released.notify_all();
  AutosaveSweeper::shared().wait();
  AutosaveSweeper::shared().setFlushHook(nullptr);
  EXPECT_FALSE(waitedOut) << "a save waited for the flush of the list before it";
  fs::rename(folder(), parent / "fourth");
  for (const auto& [copy, state] : {std::pair{"second", second}, std::pair{"third", third}}) {
    fs::rename(parent / copy, folder());
    EXPECT_EQ(loaded(), state) << copy;
    fs::remove_all(folder());
  }
  fs::rename(parent / "fourth", folder());
  EXPECT_EQ(loaded(), fourth);
  noise(0, 55);
  tick();
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
}

// The worker that writes a list flushes it once its job is over. A save
// later in that same job that must first wait for every flush (the list
// in the folder is not the one written) takes that flush itself when no
// other thread has, then reads the folder: both saves go through and the
// last loads whole.
TEST_F(AutoSaveTest, ASaveThatWaitsForFlushesOnTheWorkerThatOwesOneGoesOn) {
  noise(0, 71);
  tick();
  noise(0, 72);
  const SketchAutoSavePrep prep = canvas_->autoSavePrep();
  auto done = dispatch_semaphore_create(0);
  bool first = false, second = false;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    first = canvas_->autoSaveOperationWithPreps(prep, false);
    rewriteList(listPath(), "changes", NSAny::boolean(true));
    second = canvas_->autoSaveOperationWithPreps(prep, false);
    dispatch_semaphore_signal(done);
  });
  ASSERT_EQ(dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER), 0);
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  AutosaveSweeper::shared().wait();
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
}

// While no list reaches the disk, lists go over the kept older lists only
// where a list since flushed replaced them: through seven saves the last
// list flushed stays in the folder and loads with its tiles. Once flushes
// go through again, a list goes over a kept list file (no new file).
TEST_F(AutoSaveTest, ListWritesNeverGoOverTheLastListFlushed) {
  noise(0, 61);
  tick();
  noise(0, 62);
  tick();
  const std::string flushedState = autosave_state(*canvas_);
  const NSBytes flushedList = ns_data_with_contents_of_file(listPath()).bytes();
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  AutosaveSweeper::shared().setFlushHook([&] {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
  });
  const fs::path parent = fs::path(folder()).parent_path();
  for (unsigned seed = 63; seed < 70; ++seed) {
    noise(0, seed);
    clock_->advance(4);
    turn();
    canvas_->flushQueue();
    turn();
    std::string keeper;
    for (const auto& [name, bytes] : filesOf(folder()))
      if (bytes == flushedList) keeper = name;
    ASSERT_FALSE(keeper.empty()) << "save " << seed << " wrote over the last list flushed";
    if (seed != 69) continue;
    fs::copy(folder(), parent / "flushed");
    fs::rename(parent / "flushed" / keeper, parent / "flushed" / "autosave");
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
  }
  released.notify_all();
  AutosaveSweeper::shared().wait();
  AutosaveSweeper::shared().setFlushHook(nullptr);
  noise(0, 70);
  tick();
  std::set<ino_t> listFiles{listInode()};
  for (const char* kept : AutosaveSweeper::kListFiles) {
    struct stat st {};
    if (::stat((folder() + "/" + kept).c_str(), &st) == 0) listFiles.insert(st.st_ino);
  }
  noise(0, 71);
  tick();
  EXPECT_TRUE(listFiles.count(listInode())) << "a flushed folder's next list went to a new file";
  const std::string latest = autosave_state(*canvas_);
  EXPECT_EQ(loaded(), latest);
  fs::rename(folder(), parent / "latest");
  fs::rename(parent / "flushed", folder());
  EXPECT_EQ(loaded(), flushedState);
}

// Settings without "ActiveLayer" and with fewer layers than the drawing
// before: the active layer comes within the new count.
TEST_F(AutoSaveTest, SettingsWithFewerLayersBringTheActiveLayerWithin) {
  while (canvas_->layerCount() < 5) canvas_->addLayer();
  canvas_->setActiveLayer(4);
  const CGSize size = canvas_->getCanvasSize();
  canvas_->loadSketchSettings(NSPropertyListSerialization::dataWithPropertyList(
      NSAny::dictionary({{"LayerCount", 2}, {"Width", size.width}, {"Height", size.height}}),
      NSPropertyListBinaryFormat_v1_0));
  EXPECT_EQ(canvas_->layerCount(), 2u);
  EXPECT_LT(canvas_->activeLayer(), canvas_->layerCount());
}

}  // namespace

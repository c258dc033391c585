// The new tile files' flushes as a save issues them, seen through a
// stand-in for fdatasync that this program links in place of the C
// library's: while held, each flush waits a while before it goes to the
// disk and is logged once it ends. A save must not return (and so let its
// list name the files) before every flush it started has ended; and it
// sends the flushes out together, where one after another each would
// wait for a cache flush of the disk of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/metal/metal_execution.h"
#include "raster/IMFileFlushes.h"
#include "raster/IMIdManager.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTiledAhead.h"
#include "raster/im_raster_retain.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct FlushLog {
  std::atomic<bool> held{false};
  std::atomic<int> inFlight{0}, mostInFlight{0};
  std::mutex mutex;
  std::set<ino_t> ended;  // files whose flush ended, by inode
};
FlushLog& flushLog() {
  static FlushLog* log = new FlushLog;
  return *log;
}

// The log, with what earlier saves flushed forgotten.
FlushLog& startFlushLog() {
  FlushLog& log = flushLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.ended.clear();
  log.mostInFlight = 0;
  return log;
}

// The files in `folder`, each expected to have had its flush end by the
// time `what` returned.
size_t filesFlushed(const fs::path& folder, const char* what) {
  FlushLog& log = flushLog();
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    struct stat st {};
    EXPECT_EQ(::stat(entry.path().c_str(), &st), 0);
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_TRUE(log.ended.count(st.st_ino)) << entry.path().filename() << " was not flushed when the " << what
                                            << " returned";
  }
  return files;
}

}  // namespace

extern "C" int fdatasync(int fd) {
  FlushLog& log = flushLog();
  if (!log.held) return int(::syscall(SYS_fdatasync, fd));
  const int now = ++log.inFlight;
  for (int most = log.mostInFlight; now > most && !log.mostInFlight.compare_exchange_weak(most, now);) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int result = int(::syscall(SYS_fdatasync, fd));
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    std::lock_guard<std::mutex> lock(log.mutex);
    log.ended.insert(st.st_ino);
  }
  --log.inFlight;
  return result;
}

namespace {

class TileFlush : public ::testing::Test {
 protected:
  void SetUp() override {
    im_raster_retain();
    MTLSetSynchronousExecution(true);
  }
  void TearDown() override {
    flushLog().held = false;
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
  }
};

// Six painted tiles of a 768 x 512 layer saved into `folder`, with the
// bytes of `aheadCount` of them made by a worker first, their flushes left
// to `later` when given (`layer` and `ids` must then outlive them); false
// when the write failed.
bool saveLayer(const fs::path& folder, size_t aheadCount, IMFileFlushes* later,
               const std::shared_ptr<IMLayer>& layer, IMIdManager& ids) {
  std::vector<uint32_t> px(size_t(768) * 512);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
  layer->setBits(px.data(), CGRectMake(0, 0, 768, 512));
  const IMLayerSaveTiles tiles = layer->saveTiles();
  std::vector<SketchLayerTile*> unsaved;
  for (const auto& tile : tiles.unsaved) unsaved.push_back(tile.get());
  std::shared_ptr<IMLayerTiledAhead> ahead;
  if (aheadCount) {
    std::vector<std::shared_ptr<SketchLayerTile>> some(tiles.unsaved.begin(), tiles.unsaved.begin() + long(aheadCount));
    ahead = std::make_shared<IMLayerTiledAhead>(std::vector<std::shared_ptr<IMLayer>>(aheadCount, layer), some,
                                                uint64_t{2});
    IMLayerTiledAhead::start(ahead, 1);
  }
  const bool ok = layer->writeUnsavedTiles(folder.string(), unsaved, 2, ids, ahead.get(), later);
  if (ahead) ahead->close();
  return ok;
}

bool saveLayer(const fs::path& folder, size_t aheadCount) {
  IMIdManager ids;
  return saveLayer(folder, aheadCount, nullptr, std::make_shared<IMLayer>(CGSizeMake(768, 512), 256), ids);
}

}  // namespace

// Every file the save wrote has had its flush end when the save returns,
// and the flushes were in flight together: a save whose workers write
// (none made ahead) and one whose own thread writes what a worker made.
TEST_F(TileFlush, EveryFileIsFlushedBeforeTheSaveReturnsAndTheFlushesGoOutTogether) {
  for (const size_t aheadCount : {size_t{0}, size_t{6}}) {
    SCOPED_TRACE(testing::Message() << aheadCount << " made ahead");
    FlushLog& log = startFlushLog();
    inkmoor_test::TempDir dir;
    log.held = true;
    ASSERT_TRUE(saveLayer(dir.path(), aheadCount));
    log.held = false;
    const size_t files = filesFlushed(dir.path(), "save");
    EXPECT_EQ(files, 6u);
    EXPECT_GE(log.mostInFlight.load(), 2) << "the flushes went out one after another";
  }
}

// A save that leaves its tiles' flushes to the caller: none has ended when
// the tiles are written; the caller's own file (a list naming them, say)
// goes out with them, and when their flush returns every one of them, its
// own file too, has ended, in flight together.
TEST_F(TileFlush, TilesLeftToTheCallerGoOutWithItsFileAndAllEndBeforeTheFlushReturns) {
  for (const size_t aheadCount : {size_t{0}, size_t{6}}) {
    SCOPED_TRACE(testing::Message() << aheadCount << " made ahead");
    FlushLog& log = startFlushLog();
    inkmoor_test::TempDir dir;
    const auto layer = std::make_shared<IMLayer>(CGSizeMake(768, 512), 256);
    IMIdManager ids;
    IMFileFlushes later;
    log.held = true;
    ASSERT_TRUE(saveLayer(dir.path(), aheadCount, &later, layer, ids));
    EXPECT_EQ(later.size(), 6u);
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      EXPECT_TRUE(log.ended.empty()) << "a tile file was flushed before the caller's flush";
    }
    const fs::path own = dir.path() / "list";
    const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "list", 4), 4);
    bool ownFlushed = false;
    later.addFile(fd, ownFlushed);
    EXPECT_TRUE(later.flush());
    log.held = false;
    EXPECT_TRUE(ownFlushed);
    EXPECT_EQ(later.size(), 0u);
    ::close(fd);
    const size_t files = filesFlushed(dir.path(), "flush");
    EXPECT_EQ(files, 7u);
    EXPECT_GE(log.mostInFlight.load(), 2) << "the flushes went out one after another";
  }
}

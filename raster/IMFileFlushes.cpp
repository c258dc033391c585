#include "raster/IMFileFlushes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "raster/IMIdManager.h"
#include "raster/SketchLayerTile.h"
#include "raster/im_run_with_helpers.h"

namespace {

// Workers beside the calling thread flushing at once.
constexpr size_t kFlushHelpers = 7;
// The id managers are shared by the threads of a save.
std::mutex g_noteMutex;

}  // namespace

IMFileFlushes::~IMFileFlushes() {
  if (!_files.empty()) flush();
}

void IMFileFlushes::addTile(SketchLayerTile& tile, uint32_t tileId, int fd, size_t length, IMIdManager& manager) {
  std::lock_guard<std::mutex> lock(_mutex);
  _files.push_back({&tile, tileId, fd, length, &manager, nullptr});
}

void IMFileFlushes::addFile(int fd, bool& flushed) {
  std::lock_guard<std::mutex> lock(_mutex);
  _files.insert(_files.begin(), {nullptr, 0, fd, 0, nullptr, &flushed});
}

void IMFileFlushes::take(IMFileFlushes& other) {
  std::vector<File> files;
  {
    std::lock_guard<std::mutex> lock(other._mutex);
    files.swap(other._files);
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _files.insert(_files.end(), files.begin(), files.end());
}

size_t IMFileFlushes::size() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _files.size();
}

bool IMFileFlushes::flushOne(const File& file) {
  const bool flushed = ::fdatasync(file.fd) == 0;
  if (!file.tile) return *file.flushed = flushed;
  if (::close(file.fd) == 0 && flushed) {
    std::lock_guard<std::mutex> lock(g_noteMutex);
    file.manager->noteWritten(file.tileId, file.length);
    return true;
  }
  file.tile->setTileId(0);
  return false;
}

bool IMFileFlushes::flush() {
  std::vector<File> files;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    files.swap(_files);
  }
  if (files.empty()) return true;
  std::atomic<bool> ok{true};
  std::atomic<size_t> next{0};
  const std::function<void()> work = [&] {
    for (size_t i = next++; i < files.size(); i = next++)
      if (!flushOne(files[i])) ok = false;
  };
  im_run_with_helpers(work, std::min(files.size() - 1, kFlushHelpers));
  return ok;
}

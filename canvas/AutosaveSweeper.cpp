#include "canvas/AutosaveSweeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "canvas/autosave_list.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/worker_pool.h"
#include "raster/IMIdManager.h"

namespace {

// Ids above this are never handed out again (so that handing out ids never
// runs into the top of the id range): their files are deleted, never kept.
constexpr uint64_t kMaxSpareId = 0x7FFFFFFF;
constexpr const char* kListTempPrefix = ".autosave.tmp-";

// The same list file, unchanged since it was written.
bool sameList(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The tile id of a spare: a file named exactly as the autosave names the
// file of that id.
uint32_t spareId(const char* name) {
  const uint64_t tileId = autosave_tile_file_id(name);
  if (!tileId || tileId > kMaxSpareId) return 0;
  char canonical[16];
  std::snprintf(canonical, sizeof canonical, "%04x", unsigned(tileId));
  return std::string_view(canonical) == name ? uint32_t(tileId) : 0;
}

void deleteTileFile(int dir, uint32_t tileId) {
  char name[16];
  std::snprintf(name, sizeof name, "%04x", unsigned(tileId));
  ::unlinkat(dir, name, 0);
}

// The length of a spare's file, so that a save can pick one it need not
// cut shorter; unknown when it cannot be read.
uint64_t spareBytes(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size)
                                                                                     : IMIdManager::kUnknownBytes;
}

// The list's name in the folder open as `dir` on the disk. Its bytes are
// there already: the list was flushed (fdatasync) before it took the name,
// so that no power cut leaves the name on a list whose bytes never reached
// the disk; flushing it again here would cost the disk another cache flush
// and keep nothing more. What is left is the exchange that put the list
// there, a change of the folder's entries, which only a full fsync of the
// folder makes durable everywhere (a folder's fdatasync may leave them in
// the journal).
bool flushListName(int dir) { return ::fsync(dir) == 0; }

// `from` without the ids in `taken` (both sorted).
std::vector<uint32_t> without(const std::vector<uint32_t>& from, const std::vector<uint32_t>& taken) {
  std::vector<uint32_t> rest;
  std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(), std::back_inserter(rest));
  return rest;
}

// Deletes the scratch files of list writes that never finished and the
// tile files `named` (sorted) leaves out, but for up to `limit` kept in
// `spares` (their lengths in `bytes`); the ids of the tile files deleted
// go to `deleted`.
void deleteUnnamed(int dir, const std::vector<uint32_t>& named, size_t limit, std::vector<uint32_t>& spares,
                   std::vector<IMIdManager::FileBytes>& bytes, std::vector<uint32_t>& deleted) {
  const int copy = ::dup(dir);
  DIR* entries = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!entries) {
    if (copy >= 0) ::close(copy);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (std::find(std::begin(AutosaveSweeper::kListFiles), std::end(AutosaveSweeper::kListFiles), name) !=
        std::end(AutosaveSweeper::kListFiles))
      continue;
    const bool scratch = name.rfind(kListTempPrefix, 0) == 0;
    const uint64_t tileId = scratch ? 0 : autosave_tile_file_id(entry->d_name);
    if (!scratch && (!tileId || (tileId <= kMaxSpareId && std::binary_search(named.begin(), named.end(), tileId))))
      continue;
    const uint32_t spare = scratch ? 0 : spareId(entry->d_name);
    if (spare && spares.size() < limit) {
      spares.push_back(spare);
      bytes.push_back({spare, spareBytes(dir, entry->d_name)});
      continue;
    }
    if (::unlinkat(dir, entry->d_name, 0) == 0 && tileId && tileId <= kMaxSpareId) deleted.push_back(uint32_t(tileId));
  }
  ::closedir(entries);
  std::sort(spares.begin(), spares.end());
}

}  // namespace

AutosaveSweeper& AutosaveSweeper::shared() {
  // Never destroyed: a sweep may still run while the process exits.
  static AutosaveSweeper* sweeper = new AutosaveSweeper;
  return *sweeper;
}

// The folder and its list are those last written.
bool AutosaveSweeper::usableLocked(const std::string& folder) const {
  struct stat dir {}, list {};
  return _known && folder == _folder && ::lstat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
         dir.st_dev == _folderDevice && dir.st_ino == _folderInode &&
         ::lstat((folder + "/autosave").c_str(), &list) == 0 && sameList(list, _list);
}

bool AutosaveSweeper::prepare(const std::string& folder, IMIdManager& ids) {
  std::unique_lock<std::mutex> lock(_mutex);
  _prepared = false;
  if (!usableLocked(folder)) {
    // The caller reads the folder: nothing may be deleted meanwhile.
    waitIdleLocked(lock);
    if (!usableLocked(folder)) {
      _known = false;
      return false;
    }
  }
  ids.markIdsUsed(_named);
  ids.markIdsUsed(_freed);
  for (const uint32_t tileId : _spares) {
    if (ids.isIdUsed(tileId)) continue;
    const auto bytes = _fileBytes.find(tileId);
    ids.offerId(tileId, bytes == _fileBytes.end() ? IMIdManager::kUnknownBytes : bytes->second);
  }
  _prepared = true;
  return true;
}

std::string AutosaveSweeper::listScratch(const std::string& folder) {
  struct stat dir {};
  const bool found = ::lstat(folder.c_str(), &dir) == 0;
  std::lock_guard<std::mutex> lock(_mutex);
  if (!found || folder != _listFolder || dir.st_dev != _listFolderDevice || dir.st_ino != _listFolderInode) {
    // Another folder: what its kept files and its list hold is not known,
    // so none is written over before a list written from now on is flushed.
    _listFolder = folder;
    _listFolderDevice = found ? dir.st_dev : 0;
    _listFolderInode = found ? dir.st_ino : 0;
    std::fill(std::begin(_listHeld), std::end(_listHeld), _listWrites);
    _listInPlace = _listWrites;
  }
  _listScratch = kListFileCount;
  for (size_t i = 0; i < kListFileCount && found; ++i) {
    if (_listHeld[i] < _listFlushed) {
      _listScratch = i;
      return folder + "/" + kListFiles[i];
    }
  }
  return "";
}

void AutosaveSweeper::listReplaced(const std::string& scratch, bool ok) {
  std::lock_guard<std::mutex> lock(_mutex);
  const size_t kept = scratch.empty() ? kListFileCount : _listScratch;
  _listScratch = kListFileCount;
  if (!ok) return;
  if (kept < kListFileCount) _listHeld[kept] = _listInPlace;
  _listInPlace = ++_listWrites;
}

void AutosaveSweeper::listFlushedLocked(uint64_t listWrite) { _listFlushed = std::max(_listFlushed, listWrite); }

void AutosaveSweeper::listWritten(const std::string& folder, const struct stat& written,
                                  std::vector<uint32_t> named, const std::vector<IMIdManager::FileBytes>& files) {
  if (!std::is_sorted(named.begin(), named.end())) std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  std::lock_guard<std::mutex> lock(_mutex);
  for (const IMIdManager::FileBytes& file : files) _fileBytes[file.tileId] = file.bytes;
  const uint64_t generation = ++_generation;
  _list = written;
  const uint64_t listWrite = _listInPlace;
  ++_running;
  const bool known = _prepared && _known && folder == _folder;
  _prepared = false;
  if (!known) {
    _known = false;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0),
                   [this, folder, written, named = std::move(named), generation, listWrite] {
                     sweep(folder, written, named, generation, listWrite);
                   });
    return;
  }
  // Until the new list is on the disk the one before may come back: what
  // it named and the new one does not waits for that flush.
  std::vector<uint32_t> freed = without(_named, named);
  freed.insert(freed.end(), _freed.begin(), _freed.end());
  std::sort(freed.begin(), freed.end());
  _freed = without(freed, named);
  _spares = without(_spares, named);
  _older.push_back({generation - 1, std::move(_named)});
  _named = std::move(named);
  // The worker that wrote the list flushes it once its job is over: no
  // other thread is woken for it.
  _flushes.push_back({folder, written, generation, listWrite});
  im_dispatch::WorkerPool::shared().submitAfterCurrent(im_dispatch::PoolPriority::Low, [this] { runQueuedFlush(); });
}

// The oldest flush no thread has taken yet; none when a waiting thread
// took it.
void AutosaveSweeper::runQueuedFlush() {
  Flush next{};
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_flushes.empty()) return;
    next = std::move(_flushes.front());
    _flushes.pop_front();
  }
  flush(next.folder, next.written, next.generation, next.listWrite);
}

// Until no flush or sweep runs. A flush still queued runs on the waiting
// thread: the worker meant to take it may be the one waiting.
void AutosaveSweeper::waitIdleLocked(std::unique_lock<std::mutex>& lock) {
  while (_running != 0) {
    if (_flushes.empty()) {
      _idle.wait(lock);
      continue;
    }
    lock.unlock();
    runQueuedFlush();
    lock.lock();
  }
}

void AutosaveSweeper::forget() {
  std::lock_guard<std::mutex> lock(_mutex);
  _known = false;
  _prepared = false;
}

void AutosaveSweeper::wait() {
  std::unique_lock<std::mutex> lock(_mutex);
  waitIdleLocked(lock);
}

void AutosaveSweeper::setFlushHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(_mutex);
  _flushHook = std::move(hook);
}

void AutosaveSweeper::doneLocked() {
  --_running;
  _idle.notify_all();
}

// The name of the list of `generation` to the disk (its bytes are there
// since before it took the name); then the files only earlier lists name
// are free.
void AutosaveSweeper::flush(const std::string& folder, const struct stat& written, uint64_t generation,
                            uint64_t listWrite) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    hook = _flushHook;
  }
  if (hook) hook();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat list {};
  const bool same =
      dir >= 0 && ::fstatat(dir, "autosave", &list, AT_SYMLINK_NOFOLLOW) == 0 && sameList(list, written);
  const bool flushed = same && flushListName(dir);
  std::lock_guard<std::mutex> lock(_mutex);
  if (flushed) listFlushedLocked(listWrite);
  if (_known && folder == _folder) {
    if (flushed) {
      releaseLocked(dir, generation);
    } else if (!same && generation != _generation) {
      // A newer list of this process took its place; its flush follows.
    } else {
      _known = false;
    }
  }
  if (dir >= 0) ::close(dir);
  doneLocked();
}

// The list of `generation` is on the disk: no earlier list comes back, and
// the files none of the later ones names become spares or go.
void AutosaveSweeper::releaseLocked(int dir, uint64_t generation) {
  _flushed = std::max(_flushed, generation);
  while (!_older.empty() && _older.front().generation < generation) _older.pop_front();
  std::vector<uint32_t> waiting;
  for (const uint32_t tileId : _freed) {
    const bool named = std::any_of(_older.begin(), _older.end(), [tileId](const Written& list) {
      return std::binary_search(list.named.begin(), list.named.end(), tileId);
    });
    if (named) {
      waiting.push_back(tileId);
    } else if (_spares.size() < kSpareLimit && tileId <= kMaxSpareId) {
      _spares.insert(std::upper_bound(_spares.begin(), _spares.end(), tileId), tileId);
    } else {
      deleteTileFile(dir, tileId);
      _fileBytes.erase(tileId);
    }
  }
  _freed = std::move(waiting);
}

// The first sweep of a folder not known: nothing is deleted unless the list
// in the folder is still the one written, and only once it and its name
// are on the disk.
void AutosaveSweeper::sweep(const std::string& folder, const struct stat& written,
                            const std::vector<uint32_t>& named, uint64_t generation, uint64_t listWrite) {
  bool known = false;
  struct stat dirStatus {}, list {};
  std::vector<uint32_t> spares, deleted;
  std::vector<IMIdManager::FileBytes> bytes;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    known = ::fstatat(dir, "autosave", &list, AT_SYMLINK_NOFOLLOW) == 0 && sameList(list, written) &&
            flushListName(dir) && ::fstat(dir, &dirStatus) == 0;
    if (known) deleteUnnamed(dir, named, kSpareLimit, spares, bytes, deleted);
    ::close(dir);
  }
  std::lock_guard<std::mutex> lock(_mutex);
  if (known) listFlushedLocked(listWrite);
  for (const uint32_t tileId : deleted) _fileBytes.erase(tileId);
  // A save prepared while this ran found nothing known and read the folder.
  known = known && generation == _generation && !_prepared;
  _known = known;
  if (known) {
    _flushed = generation;
    _folder = folder;
    _folderDevice = dirStatus.st_dev;
    _folderInode = dirStatus.st_ino;
    _named = named;
    _older.clear();
    _freed.clear();
    _spares = std::move(spares);
    for (const IMIdManager::FileBytes& file : bytes) _fileBytes[file.tileId] = file.bytes;
  }
  doneLocked();
}

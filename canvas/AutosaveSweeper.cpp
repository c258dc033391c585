#include "canvas/AutosaveSweeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "canvas/autosave_list.h"
#include "platform/dispatch/dispatch.h"
#include "raster/IMIdManager.h"

namespace {

// Ids above this are never handed out again (so that handing out ids never
// runs into the top of the id range): their files are deleted, never kept.
constexpr uint64_t kMaxSpareId = 0x7FFFFFFF;
constexpr const char* kListTempPrefix = ".autosave.tmp-";

// The same list file, unchanged since it was looked at.
bool sameList(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool sameStatus(const struct stat& a, const struct stat& b) {
  return sameList(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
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

// Deletes the scratch files of list writes that never finished and the
// tile files `named` (sorted) leaves out, but for up to `limit` kept in
// `spares`.
void deleteUnnamed(int dir, const std::vector<uint32_t>& named, size_t limit, std::vector<uint32_t>& spares) {
  const int copy = ::dup(dir);
  DIR* entries = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!entries) {
    if (copy >= 0) ::close(copy);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name == AutosaveSweeper::kListSpare) continue;
    const bool scratch = name.rfind(kListTempPrefix, 0) == 0;
    const uint64_t tileId = scratch ? 0 : autosave_tile_file_id(entry->d_name);
    if (!scratch && (!tileId || (tileId <= kMaxSpareId && std::binary_search(named.begin(), named.end(), tileId))))
      continue;
    const uint32_t spare = scratch ? 0 : spareId(entry->d_name);
    if (spare && spares.size() < limit) {
      spares.push_back(spare);
      continue;
    }
    ::unlinkat(dir, entry->d_name, 0);
  }
  ::closedir(entries);
}

}  // namespace

AutosaveSweeper& AutosaveSweeper::shared() {
  // Never destroyed: a sweep may still run while the process exits.
  static AutosaveSweeper* sweeper = new AutosaveSweeper;
  return *sweeper;
}

bool AutosaveSweeper::prepare(const std::string& folder, IMIdManager& ids) {
  std::unique_lock<std::mutex> lock(_mutex);
  _idle.wait(lock, [this] { return !_busy; });
  if (!_known || folder != _folder) return false;
  struct stat dir {}, list {};
  _known = ::lstat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) && dir.st_dev == _folderDevice &&
           dir.st_ino == _folderInode && ::lstat((folder + "/autosave").c_str(), &list) == 0 &&
           sameStatus(list, _list);
  if (!_known) return false;
  for (const uint32_t tileId : _named) ids.markIdUsed(tileId);
  for (const uint32_t tileId : _spares)
    if (!ids.isIdUsed(tileId)) ids.offerId(tileId);
  return true;
}

void AutosaveSweeper::listWritten(const std::string& folder, const struct stat& written,
                                  std::vector<uint32_t> named) {
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _busy = true;
    _known = false;
  }
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0),
                 [this, folder, written, named = std::move(named)] { sweep(folder, written, named); });
}

void AutosaveSweeper::forget() {
  std::lock_guard<std::mutex> lock(_mutex);
  _known = false;
}

void AutosaveSweeper::wait() {
  std::unique_lock<std::mutex> lock(_mutex);
  _idle.wait(lock, [this] { return !_busy; });
}

// Nothing is deleted unless the list in the folder is still the one
// written, and only once it and its name are on the disk.
void AutosaveSweeper::sweep(const std::string& folder, const struct stat& written,
                            const std::vector<uint32_t>& named) {
  bool known = false;
  struct stat dirStatus {}, list {};
  std::vector<uint32_t> spares;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    const int fd = ::openat(dir, "autosave", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    known = fd >= 0 && ::fstat(fd, &list) == 0 && sameList(list, written) && ::fsync(fd) == 0 &&
            ::fsync(dir) == 0 && ::fstat(dir, &dirStatus) == 0;
    if (known) deleteUnnamed(dir, named, kSpareLimit, spares);
    if (fd >= 0) ::close(fd);
    ::close(dir);
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _known = known;
  _folder = folder;
  _folderDevice = dirStatus.st_dev;
  _folderInode = dirStatus.st_ino;
  _list = list;
  _named = named;
  _spares = std::move(spares);
  _busy = false;
  _idle.notify_all();
}

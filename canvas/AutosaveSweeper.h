#pragma once
// What the autosave folder holds besides the files its list names, kept
// from one save to the next. A save puts its list in place with the list's
// bytes already on the disk; a low-priority worker then flushes the folder,
// and so the list's name; only then may the files that list no longer
// names be deleted or written over. A few of them are kept as spares: the
// next save writes its new tiles over spares instead of making new files.
// A spare is never named by the list in place nor by any earlier list a
// power cut could bring back (one written after the last list known
// flushed), so a process killed or a machine cut off while a save writes
// over it leaves a previous autosave whole.
//
// While the sweeper knows the folder (what the last save wrote, folder and
// list unchanged since) a save needs no look at the folder and no wait for
// the flush before it: the files freed by the last save wait for that
// flush, the spares older than it are free already. When it does not know
// (first save of the process, any failure, a list it did not write), the
// save reads the folder and the sweep after it reads it too, deleting what
// its list does not name. One for the process, as the folder is.
#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "raster/IMIdManager.h"

class AutosaveSweeper {
 public:
  static AutosaveSweeper& shared();

  // Before a save into `folder`. When the folder and its list are those
  // last written, marks in `ids` every tile file there and offers the
  // spares no layer uses for reuse, and returns true. Otherwise waits
  // until no sweep runs and returns false (the caller reads the folder).
  bool prepare(const std::string& folder, IMIdManager& ids);
  // The file in `folder` the next list goes over before it trades places
  // with the list: the first of the kept list files (kListFiles) that
  // holds a list no power cut can bring back (one older than the last list
  // known flushed); empty when there is none (the list goes to a new
  // temporary file, and the one it replaces is deleted).
  std::string listScratch(const std::string& folder);
  // A list write ended: with `ok` the new list is in place and `scratch`
  // (as listScratch() gave it, empty for a new temporary file) holds the
  // list it replaced.
  void listReplaced(const std::string& scratch, bool ok);
  // The list `written` (its status as written), naming the tile ids
  // `named`, is in place in `folder`, and the save wrote the tile files
  // `files`: the list's flush (and, when the folder was not known, the
  // folder's sweep) goes to a worker.
  void listWritten(const std::string& folder, const struct stat& written, std::vector<uint32_t> named,
                   const std::vector<IMIdManager::FileBytes>& files);
  // A save failed after prepare(): what the folder holds is not known.
  void forget();
  // Waits until no flush or sweep runs.
  void wait();

  // Test hook: run by the worker before it flushes a list (a known
  // folder's). Empty to clear.
  void setFlushHook(std::function<void()> hook);

  // How many unnamed tile files are kept as spares.
  static constexpr size_t kSpareLimit = 64;
  // The older lists kept beside the list, which later list writes go over
  // (ns_data_replace_file_data_flushed): the first is the one the last flushed
  // list replaced; the others hold lists replaced while the list before
  // was not yet known flushed. Never deleted by a sweep.
  static constexpr const char* kListFiles[] = {".autosave.tmp-spare", ".autosave.tmp-spare1",
                                               ".autosave.tmp-spare2", ".autosave.tmp-spare3"};
  static constexpr size_t kListFileCount = std::size(kListFiles);
  static constexpr const char* kListSpare = kListFiles[0];

 private:
  // The ids a list written after the last flushed one names.
  struct Written {
    uint64_t generation;
    std::vector<uint32_t> named;
  };

  AutosaveSweeper() = default;
  bool usableLocked(const std::string& folder) const;
  // A list's flush, queued until a worker (or a thread that waits for it)
  // takes it.
  struct Flush {
    std::string folder;
    struct stat written;
    uint64_t generation, listWrite;
  };
  void runQueuedFlush();
  void waitIdleLocked(std::unique_lock<std::mutex>& lock);
  void flush(const std::string& folder, const struct stat& written, uint64_t generation, uint64_t listWrite);
  void releaseLocked(int dir, uint64_t generation);
  void sweep(const std::string& folder, const struct stat& written, const std::vector<uint32_t>& named,
             uint64_t generation, uint64_t listWrite);
  void listFlushedLocked(uint64_t listWrite);
  void doneLocked();

  std::mutex _mutex;
  std::condition_variable _idle;
  size_t _running = 0;
  bool _known = false;
  bool _prepared = false;  // the save under way was prepared from what is known
  std::string _folder;
  dev_t _folderDevice = 0;
  ino_t _folderInode = 0;
  struct stat _list {};  // the last list written, as written
  // Lists written, and the newest known on the disk (none at the start:
  // the list a previous process left may never have been flushed).
  uint64_t _generation = 1, _flushed = 0;
  std::vector<uint32_t> _named;  // named by the list in place, sorted
  std::deque<Written> _older;    // earlier lists a power cut could bring back
  // Tile files no longer named by the list in place, waiting for its flush
  // (or for no earlier list to name them); and the spares.
  std::vector<uint32_t> _freed, _spares;
  // The length of each tile file this process wrote or found, while it
  // is there (the next save picks its spares by length).
  std::unordered_map<uint32_t, uint64_t> _fileBytes;
  std::function<void()> _flushHook;
  std::deque<Flush> _flushes;  // queued, not yet started (counted in _running)
  // List writes by number (any folder): the one in place, the last known
  // flushed, and what each kept list file holds (0: none of this process's,
  // or a list older than the kept files' folder became theirs). A kept
  // file is written over only when what it holds is older than the last
  // list flushed.
  uint64_t _listWrites = 0, _listInPlace = 0, _listFlushed = 0;
  std::string _listFolder;
  dev_t _listFolderDevice = 0;
  ino_t _listFolderInode = 0;
  uint64_t _listHeld[kListFileCount] = {};
  size_t _listScratch = kListFileCount;  // the kept file the write under way goes over
};

#pragma once
// What the autosave folder holds besides the files its list names, kept
// from one save to the next. Once a save has put its list in place, a
// low-priority worker flushes the list to the disk and only then deletes
// the files it no longer names (and scratch files of list writes that
// never finished), keeping a few of them as spares: the next save writes
// its new tiles over spares instead of making new files, and needs no look
// at the folder as long as folder and list are the ones the sweep saw.
// A spare is never named by the list on disk, so a process killed while a
// save writes over it leaves the previous autosave whole. One for the
// process, as the folder is.
#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class IMIdManager;

class AutosaveSweeper {
 public:
  static AutosaveSweeper& shared();

  // Before a save into `folder`: waits for the last sweep; when the folder
  // and its list are still those the sweep saw, marks in `ids` every tile
  // file there and offers the spares no layer uses for reuse, and returns
  // true. False when that is not known (the caller reads the folder).
  bool prepare(const std::string& folder, IMIdManager& ids);
  // The list `written` (its status as written), naming the tile ids
  // `named`, is in place in `folder`: the sweep goes to a worker.
  void listWritten(const std::string& folder, const struct stat& written, std::vector<uint32_t> named);
  // A save failed after prepare(): what the folder holds is not known.
  void forget();
  // Waits until no sweep runs.
  void wait();

  // How many unnamed tile files a sweep keeps as spares.
  static constexpr size_t kSpareLimit = 64;
  // The older list beside the list, which the next list write goes over
  // (ns_data_replace_file_unflushed).
  static constexpr const char* kListSpare = ".autosave.tmp-spare";

 private:
  AutosaveSweeper() = default;
  void sweep(const std::string& folder, const struct stat& written, const std::vector<uint32_t>& named);

  std::mutex _mutex;
  std::condition_variable _idle;
  bool _busy = false;
  bool _known = false;
  std::string _folder;
  dev_t _folderDevice = 0;
  ino_t _folderInode = 0;
  struct stat _list {};
  std::vector<uint32_t> _named, _spares;
};

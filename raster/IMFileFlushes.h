#pragma once
// Files written and waiting for their flush to the disk (fdatasync), sent
// out together: workers beside the calling thread each flush some, so that
// the disk's cache flushes they wait for are shared by those in flight at
// once, where one after another each would wait for one of its own. A save
// gathers its new tile files here, and may add its list's file to go out
// with them; only once flush() returned true may a list naming the tiles
// take its name.
//
// fdatasync is all a recovery needs of a tile file: it writes the bytes
// and what reading them back takes (the length and the blocks holding
// them), and leaves only the times, which nothing reads. The name needs
// nothing: a spare's is on the disk since the flush of the folder that
// freed it, and a new file's reaches it before the list's (a journal
// commits the creation no later than the list's exchange; ext4 without
// one writes a new file's folder with the file's first flush).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class IMIdManager;
class SketchLayerTile;

class IMFileFlushes {
 public:
  IMFileFlushes() = default;
  IMFileFlushes(const IMFileFlushes&) = delete;
  IMFileFlushes& operator=(const IMFileFlushes&) = delete;
  // Flushes what is still here (a save given up before its flush), so
  // that no tile keeps an id its file does not hold on the disk.
  ~IMFileFlushes();

  // `tile`'s new file, open as `fd`: once flushed it is closed and noted
  // written in `manager`; a tile whose flush failed loses its id.
  void addTile(SketchLayerTile& tile, uint32_t tileId, int fd, size_t length, IMIdManager& manager);
  // Another file, left open for its owner, to go out first (its owner
  // waits for it next); whether its flush succeeded goes to `flushed`.
  void addFile(int fd, bool& flushed);
  // Takes over every file `other` holds.
  void take(IMFileFlushes& other);
  size_t size();
  // Flushes every file here, and returns once every flush has ended
  // (none is left here then); false when any failed.
  bool flush();

 private:
  struct File {
    SketchLayerTile* tile;  // null for another file
    uint32_t tileId;
    int fd;
    size_t length;
    IMIdManager* manager;
    bool* flushed;
  };
  static bool flushOne(const File& file);

  std::mutex _mutex;
  std::vector<File> _files;
};

#pragma once
// The small reference-counted records of a live session's document: one save
// (the names it wrote and the container it fills), the snapshot a save
// writes, and one pending thumbnail request (which keeps its document alive
// until the engine has answered).
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "sk/sk_snapshot.h"

class NSFileWrapper;
class SkDocument;
class UIImage;

struct SaveContext {
  // Names the engine skips: entries already in the container (tiles do not
  // change under one name) and those written during this save.
  std::set<std::string> fileNames;
  std::shared_ptr<NSFileWrapper> fileWrapper;
  int64_t historyCount = 0;
  // Names the snapshot holds (asked about or written); the other tiles in
  // the container are stale once the save is over.
  std::set<std::string> heldNames;
};

struct SkDocumentSnapshot {
  SkDocumentSnapshot() = default;
  SkDocumentSnapshot(const SkDocumentSnapshot&) = delete;
  SkDocumentSnapshot& operator=(const SkDocumentSnapshot&) = delete;
  ~SkDocumentSnapshot() { release_if_set(snapshot); }
  sk_snapshot_s* snapshot = nullptr;
};

struct ImageAsyncData {
  std::shared_ptr<SkDocument> document;
  std::function<void(std::shared_ptr<UIImage> image)> completion;
};

#pragma once
// Chains of passes from command buffers executed one group after another,
// and which of them may start: a chain waits for every earlier chain that
// writes memory it touches, or touches memory it writes, so each piece of
// memory sees its passes in commit order, while a chain of a later group
// over other memory starts as soon as a thread is free. Not thread-safe:
// its owner locks around it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <span>
#include <unordered_map>
#include <vector>

class MTLChainGraph {
 public:
  // Adds a chain that reads `reads` and writes `writes` (memory as
  // MTLPassAccess names it), after every chain added before. Returns its
  // id: ids count up from 0 until clear().
  size_t add(std::span<const void* const> reads, std::span<const void* const> writes);
  // Takes the earliest added chain that may start now; false when none may.
  bool take(size_t& id);
  // Marks a taken chain done: chains that waited only for it may start.
  // Returns how many may start now that could not before.
  size_t finish(size_t id);
  // Chains added and not yet done.
  size_t unfinished() const { return unfinished_; }
  // Forgets every chain and what they touched (nothing may be unfinished).
  void clear();

 private:
  static constexpr size_t kNone = SIZE_MAX;
  struct Chain {
    size_t waiting = 0;        // earlier chains it waits for, not yet done
    std::vector<size_t> next;  // later chains waiting for it
    bool done = false;
  };
  // One piece of memory: its last writer and the readers since.
  struct Touched {
    size_t writer = kNone;
    std::vector<size_t> readers;
  };
  void waitFor(size_t id, size_t earlier);
  void addReader(Touched& t, size_t id);

  std::vector<Chain> chains_;
  std::unordered_map<const void*, Touched> memory_;
  std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready_;
  size_t unfinished_ = 0;
};

#pragma once
// The set of undo ids a history holds: open addressing with linear probing
// in one array, so adding an id allocates nothing until the table grows (a
// joining device adds one per command of the history it is sent). 0 marks an
// empty slot; undo id 0 is never kept. A table that goes keeps its storage
// for the next one made in the process, one table of up to 1 MiB (see
// reserve).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sk/sk_huge_pages.h"

class sk_history_ids {
 public:
  sk_history_ids() = default;
  ~sk_history_ids();
  sk_history_ids(const sk_history_ids&) = default;
  sk_history_ids& operator=(const sk_history_ids&) = default;
  sk_history_ids(sk_history_ids&& other) noexcept;
  sk_history_ids& operator=(sk_history_ids&& other) noexcept;

  // Adds a non-zero id; false when it was there already.
  bool insert(uint64_t id);
  // Adds `n` non-zero ids (any already there, or twice among them, once),
  // with room made for all of them first: a joining device adds a chunk of
  // its history's ids at a time.
  void insert_all(const uint64_t* ids, size_t n);
  // Removes the id; false when it was not there.
  bool erase(uint64_t id);
  size_t count(uint64_t id) const;
  size_t size() const { return size_; }
  // Room for `n` ids without growing. An empty table takes the storage a
  // table that went left when it has the room: a joining device's table
  // (256 KiB for 20,000 commands), freshly allocated, took a page fault
  // per 4 KiB as it was cleared.
  void reserve(size_t n);
  static constexpr size_t spare_slots_max = size_t{1} << 17;

 private:
  size_t home(uint64_t id) const;
  size_t find(uint64_t id) const;  // the id's slot, or the empty slot where it would go
  void rehash(size_t slots);

  // A power of two, at most 3/4 full; a table of 2 MiB or more takes huge
  // pages (it is written whole as it is made).
  std::vector<uint64_t, sk_huge_page_allocator<uint64_t>> slots_;
  size_t size_ = 0;
};

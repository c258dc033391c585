#pragma once
// The committed entries of a history, in blocks that never move: entries
// added one at a time fill blocks of their own, and a list of entries
// built elsewhere joins as a block as it is (a joining device adopts its
// history a chunk at a time, without moving each 128-byte entry). An index
// of the entries' places keeps lookup by position one step. Once the
// entries fill a huge page, each new block of pushed entries is one (see
// sk_huge_pages.h): a long session's history grows by one page fault per
// 16,384 entries instead of one per 32. The lists appended whole are kept
// when the history goes, for the lists a joining device makes next (see
// spare_list).
#include <cstddef>
#include <vector>

#include "sk/sk_history_entry.h"
#include "sk/sk_huge_pages.h"

class sk_history_committed {
 public:
  // Reads the entries in order through the index.
  class const_iterator {
   public:
    explicit const_iterator(sk_history_entry* const* at) : at_(at) {}
    const sk_history_entry& operator*() const { return **at_; }
    const sk_history_entry* operator->() const { return *at_; }
    const_iterator& operator++() { return ++at_, *this; }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }
    bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

   private:
    sk_history_entry* const* at_;
  };

  sk_history_committed() = default;
  ~sk_history_committed();
  // A copy holds its entries in one block.
  sk_history_committed(const sk_history_committed& other);
  sk_history_committed& operator=(const sk_history_committed& other);
  sk_history_committed(sk_history_committed&&) noexcept = default;
  sk_history_committed& operator=(sk_history_committed&&) noexcept = default;

  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  sk_history_entry& operator[](size_t i) { return *index_[i]; }
  const sk_history_entry& operator[](size_t i) const { return *index_[i]; }
  sk_history_entry& back() { return *index_.back(); }
  const sk_history_entry& back() const { return *index_.back(); }
  const_iterator begin() const { return const_iterator(index_.data()); }
  const_iterator end() const { return const_iterator(index_.data() + index_.size()); }

  void push_back(sk_history_entry&& e);
  // Appends the entries in order, taking the list's storage as it is
  // (`entries` is left empty).
  void append(std::vector<sk_history_entry>&& entries);
  // Room in the index for `n` entries; an empty index takes the storage of
  // the index of a history that went when it has the room (one is kept in
  // the process, of up to `spare_index_max` entries).
  void reserve(size_t n);
  static constexpr size_t spare_index_max = size_t{1} << 17;

  // An empty list with room for `n` entries, for a list to append: the
  // storage of a list a history that went had appended, when one of that
  // room is kept (any thread). A history that goes keeps its appended
  // lists' storage, emptied, up to `spare_entries` entries in all in the
  // process: a joining device makes a list per chunk of 255 commands, 2.5 MB
  // of them for 20,000, and that storage, handed back to the system with the
  // history, took a page fault per 32 entries (tens of microseconds each on
  // a busy machine) at the next join.
  static std::vector<sk_history_entry> spare_list(size_t n);
  static constexpr size_t spare_entries = size_t{1} << 15;
  // Lists kept now (for tests).
  static size_t spare_lists();

 private:
  using pushed_block = std::vector<sk_history_entry, sk_huge_page_allocator<sk_history_entry>>;
  // The block that takes the next entry pushed, made when there is none or
  // the last one is full.
  pushed_block& open_block();

  // Each at its capacity's place for good: the lists appended whole, and
  // the blocks of pushed entries.
  std::vector<std::vector<sk_history_entry>> blocks_;
  std::vector<pushed_block> pushed_;
  std::vector<sk_history_entry*> index_;
};

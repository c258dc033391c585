#include "sk/sk_history_committed.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// Blocks of entries pushed one at a time start small (a short history takes
// little memory) and double up to this many entries; once the history holds
// a huge page's worth of entries, each block is a huge page (the memory it
// holds beyond the entries is then at most what they take already).
constexpr size_t block_entries_max = 256;
constexpr size_t block_entries_min = 16;
constexpr size_t huge_block_entries = sk_huge_page_bytes / sizeof(sk_history_entry);
static_assert(huge_block_entries * sizeof(sk_history_entry) == sk_huge_page_bytes);

// The storage of appended lists whose history went (see
// sk_history_committed::spare_list). Never destroyed: histories may go
// while the process exits.
struct spare_store {
  std::mutex mutex;
  std::vector<std::vector<sk_history_entry>> lists;
  size_t entries = 0;  // their room in all
  std::vector<sk_history_entry*> index;
};

spare_store& spares() {
  static spare_store* s = new spare_store();
  return *s;
}

void keep_spare(std::vector<sk_history_entry>&& list) {
  list.clear();
  spare_store& s = spares();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (list.capacity() == 0 || s.entries + list.capacity() > sk_history_committed::spare_entries) return;
  s.entries += list.capacity();
  s.lists.push_back(std::move(list));
}

}  // namespace

sk_history_committed::~sk_history_committed() {
  for (std::vector<sk_history_entry>& list : blocks_) keep_spare(std::move(list));
  if (index_.capacity() == 0 || index_.capacity() > spare_index_max) return;
  index_.clear();
  spare_store& s = spares();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (index_.capacity() > s.index.capacity()) std::swap(s.index, index_);
}

void sk_history_committed::reserve(size_t n) {
  if (index_.empty() && index_.capacity() < n) {
    spare_store& s = spares();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.index.capacity() >= n) std::swap(s.index, index_);
  }
  index_.reserve(n);
}

std::vector<sk_history_entry> sk_history_committed::spare_list(size_t n) {
  std::vector<sk_history_entry> list;
  if (n == 0) return list;
  {
    spare_store& s = spares();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The last one of the room asked for (the list of a history's last
    // chunk, kept last, is often shorter than the others).
    for (size_t i = s.lists.size(); i-- > 0;)
      if (s.lists[i].capacity() >= n) {
        list = std::move(s.lists[i]);
        s.lists[i] = std::move(s.lists.back());
        s.lists.pop_back();
        s.entries -= list.capacity();
        break;
      }
  }
  list.reserve(n);
  return list;
}

size_t sk_history_committed::spare_lists() {
  spare_store& s = spares();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.lists.size();
}

sk_history_committed::sk_history_committed(const sk_history_committed& other) { *this = other; }

sk_history_committed& sk_history_committed::operator=(const sk_history_committed& other) {
  if (this == &other) return *this;
  std::vector<sk_history_entry> all;
  all.reserve(other.size());
  for (const sk_history_entry& e : other) all.push_back(e);
  blocks_.clear();
  pushed_.clear();
  index_.clear();
  append(std::move(all));
  return *this;
}

sk_history_committed::pushed_block& sk_history_committed::open_block() {
  if (!pushed_.empty() && pushed_.back().size() < pushed_.back().capacity()) return pushed_.back();
  const size_t n = size() >= huge_block_entries ? huge_block_entries
                                                : std::clamp(size(), block_entries_min, block_entries_max);
  pushed_.emplace_back().reserve(n);
  return pushed_.back();
}

void sk_history_committed::push_back(sk_history_entry&& e) {
  pushed_block& block = open_block();
  block.push_back(std::move(e));  // within its capacity: no entry moves
  index_.push_back(&block.back());
}

void sk_history_committed::append(std::vector<sk_history_entry>&& entries) {
  if (entries.empty()) return;
  std::vector<sk_history_entry>& block = blocks_.emplace_back(std::move(entries));
  entries.clear();
  for (sk_history_entry& e : block) index_.push_back(&e);
}

#include "sk/sk_history_committed.h"

#include <algorithm>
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

}  // namespace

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

#include "sk/sk_history_committed.h"

#include <algorithm>
#include <utility>

namespace {

// Blocks of entries pushed one at a time start small (a short history takes
// little memory) and double up to this many entries.
constexpr size_t block_entries_max = 256;
constexpr size_t block_entries_min = 16;

}  // namespace

sk_history_committed::sk_history_committed(const sk_history_committed& other) { *this = other; }

sk_history_committed& sk_history_committed::operator=(const sk_history_committed& other) {
  if (this == &other) return *this;
  std::vector<sk_history_entry> all;
  all.reserve(other.size());
  for (const sk_history_entry& e : other) all.push_back(e);
  blocks_.clear();
  index_.clear();
  last_open_ = false;
  append(std::move(all));
  return *this;
}

std::vector<sk_history_entry>& sk_history_committed::open_block() {
  if (last_open_ && blocks_.back().size() < blocks_.back().capacity()) return blocks_.back();
  const size_t n = std::clamp(size(), block_entries_min, block_entries_max);
  blocks_.emplace_back().reserve(n);
  last_open_ = true;
  return blocks_.back();
}

void sk_history_committed::push_back(sk_history_entry&& e) {
  std::vector<sk_history_entry>& block = open_block();
  block.push_back(std::move(e));  // within its capacity: no entry moves
  index_.push_back(&block.back());
}

void sk_history_committed::append(std::vector<sk_history_entry>&& entries) {
  if (entries.empty()) return;
  std::vector<sk_history_entry>& block = blocks_.emplace_back(std::move(entries));
  entries.clear();
  last_open_ = false;
  for (sk_history_entry& e : block) index_.push_back(&e);
}

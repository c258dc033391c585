#include "sk/sk_history_ids.h"

#include <bit>
#include <mutex>
#include <utility>

#include "platform/base/im_assert.h"

namespace {

constexpr size_t ids_min_slots = 16;

// Slots needed to hold `n` ids at most 3/4 full.
size_t ids_slots_for(size_t n) {
  size_t slots = ids_min_slots;
  while (slots / 4 * 3 < n) slots *= 2;
  return slots;
}

// The home slot of an id in a table of 2^bits slots (see sk_history_ids::home).
inline size_t home_in(uint64_t id, int bits) {
  const uint64_t h = (id >> 3) * 0x9e3779b97f4a7c15ull;
  return static_cast<size_t>(((h >> (64 - bits + 3)) << 3) | (id & 7)) & ((size_t{1} << bits) - 1);
}

using slot_vector = std::vector<uint64_t, sk_huge_page_allocator<uint64_t>>;

// The storage of the last table that went (see sk_history_ids::reserve).
// Never destroyed: tables may go while the process exits.
struct spare_table {
  std::mutex mutex;
  slot_vector slots;
};

spare_table& spare_ids_table() {
  static spare_table* s = new spare_table();
  return *s;
}

}  // namespace

sk_history_ids::~sk_history_ids() {
  if (slots_.capacity() == 0 || slots_.capacity() > spare_slots_max) return;
  spare_table& s = spare_ids_table();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (slots_.capacity() > s.slots.capacity()) std::swap(s.slots, slots_);
}

sk_history_ids::sk_history_ids(sk_history_ids&& other) noexcept
    : slots_(std::move(other.slots_)), size_(std::exchange(other.size_, 0)) {
  other.slots_.clear();
}

sk_history_ids& sk_history_ids::operator=(sk_history_ids&& other) noexcept {
  if (this == &other) return *this;
  slots_ = std::move(other.slots_);
  other.slots_.clear();
  size_ = std::exchange(other.size_, 0);
  return *this;
}

size_t sk_history_ids::home(uint64_t id) const {
  // Ids differ mostly in their low bits (a counter) and the frame above.
  // Each run of eight counter values is mixed to a place of its own and
  // keeps its order there: a history's ids, one counter after another, then
  // fill a cache line each instead of missing the cache once per id (the
  // table of a long history is far larger than the cache). The place is the
  // top bits of the run's number times the golden ratio: consecutive runs
  // land far apart and evenly spread (a history of one participant's
  // counters meets almost no taken slot; a mix of the low bits alone sent
  // runs onto each other, six probes an id at three fifths full), and every
  // bit of the id, the frame's too, moves it.
  return home_in(id, std::countr_zero(slots_.size()));
}

size_t sk_history_ids::find(uint64_t id) const {
  const size_t mask = slots_.size() - 1;
  size_t i = home(id);
  while (slots_[i] != 0 && slots_[i] != id) i = (i + 1) & mask;
  return i;
}

void sk_history_ids::rehash(size_t slots) {
  if (size_ == 0) {  // every slot empty: cleared in place when it has the room
    slots_.assign(slots, 0);
    return;
  }
  auto old = std::move(slots_);
  slots_.assign(slots, 0);
  for (uint64_t id : old)
    if (id) slots_[find(id)] = id;
}

void sk_history_ids::reserve(size_t n) {
  const size_t slots = ids_slots_for(n);
  if (slots <= slots_.size()) return;
  if (slots_.empty() && slots_.capacity() < slots) {
    spare_table& s = spare_ids_table();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.slots.capacity() >= slots) std::swap(s.slots, slots_);
  }
  rehash(slots);
}

bool sk_history_ids::insert(uint64_t id) {
  IM_ASSERT(id != 0);
  if (slots_.empty() || (size_ + 1) > slots_.size() / 4 * 3) rehash(ids_slots_for(size_ + 1) * 2);
  size_t i = find(id);
  if (slots_[i] == id) return false;
  slots_[i] = id;
  size_++;
  return true;
}

void sk_history_ids::insert_all(const uint64_t* ids, size_t n) {
  if (n == 0) return;
  reserve(size_ + n);  // at most 3/4 full with all of them
  // The table stands for the whole pass: its shape is worked out once.
  uint64_t* slots = slots_.data();
  const size_t mask = slots_.size() - 1;
  const int bits = std::countr_zero(slots_.size());
  for (size_t k = 0; k < n; ++k) {
    const uint64_t id = ids[k];
    IM_ASSERT(id != 0);
    size_t i = home_in(id, bits);
    while (slots[i] != 0 && slots[i] != id) i = (i + 1) & mask;
    size_ += slots[i] == 0;
    slots[i] = id;
  }
}

size_t sk_history_ids::count(uint64_t id) const {
  if (id == 0 || slots_.empty()) return 0;
  return slots_[find(id)] == id ? 1 : 0;
}

bool sk_history_ids::erase(uint64_t id) {
  if (count(id) == 0) return false;
  const size_t mask = slots_.size() - 1;
  size_t hole = find(id);
  slots_[hole] = 0;
  size_--;
  // Moves back every later id of the run that could not be found past the
  // new hole (linear probing keeps no tombstones).
  for (size_t i = (hole + 1) & mask; slots_[i] != 0; i = (i + 1) & mask) {
    size_t want = home(slots_[i]);
    // The id stays when its home lies cyclically in (hole, i].
    bool stays = hole < i ? (want > hole && want <= i) : (want > hole || want <= i);
    if (stays) continue;
    slots_[hole] = slots_[i];
    slots_[i] = 0;
    hole = i;
  }
  return true;
}

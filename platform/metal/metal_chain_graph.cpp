// Chains across groups of command buffers (see metal_chain_graph.h): the
// hazards between chains are those between their passes (read after
// write, write after read, write after write), taken over each chain's
// reads and writes together.
#include "platform/metal/metal_chain_graph.h"

#include <algorithm>

#include "platform/base/im_assert.h"

namespace {
// A piece of memory read by many chains and never written (a shared index
// buffer, a brush's nib) keeps its readers' list this short: the done ones
// go first.
constexpr size_t kReadersKept = 64;
}  // namespace

void MTLChainGraph::waitFor(size_t id, size_t earlier) {
  if (earlier == kNone || earlier == id) return;
  Chain& e = chains_[earlier];
  if (e.done || (!e.next.empty() && e.next.back() == id)) return;
  e.next.push_back(id);
  ++chains_[id].waiting;
}

void MTLChainGraph::addReader(Touched& t, size_t id) {
  if (!t.readers.empty() && t.readers.back() == id) return;
  if (t.readers.size() >= kReadersKept)
    std::erase_if(t.readers, [this](size_t r) { return chains_[r].done; });
  t.readers.push_back(id);
}

size_t MTLChainGraph::add(std::span<const void* const> reads, std::span<const void* const> writes) {
  const size_t id = chains_.size();
  chains_.emplace_back();
  ++unfinished_;
  for (const void* r : reads) {
    Touched& t = memory_[r];
    waitFor(id, t.writer);
    addReader(t, id);
  }
  for (const void* w : writes) {
    Touched& t = memory_[w];
    waitFor(id, t.writer);
    for (size_t r : t.readers) waitFor(id, r);
    t.readers.clear();
    t.writer = id;
  }
  if (chains_[id].waiting == 0) ready_.push(id);
  return id;
}

bool MTLChainGraph::take(size_t& id) {
  if (ready_.empty()) return false;
  id = ready_.top();
  ready_.pop();
  return true;
}

size_t MTLChainGraph::finish(size_t id) {
  Chain& c = chains_[id];
  IM_ASSERT(!c.done && c.waiting == 0);
  c.done = true;
  --unfinished_;
  size_t started = 0;
  for (size_t n : c.next) {
    if (--chains_[n].waiting != 0) continue;
    ready_.push(n);
    ++started;
  }
  c.next.clear();
  return started;
}

void MTLChainGraph::clear() {
  IM_ASSERT(unfinished_ == 0);
  chains_.clear();
  memory_.clear();
}

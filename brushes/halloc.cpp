#include "brushes/halloc.h"

#include <cstdlib>
#include <cstring>

#include "brushes/hlist.h"
#include "platform/base/im_assert.h"

hlist_item hlist_sentinel = {&hlist_sentinel, &hlist_sentinel.next};

halloc_allocator_fn halloc_allocator = nullptr;

namespace {

constexpr long HH_MAGIC = 0x20040518;

// Block header; its size keeps the caller's data aligned as malloc's is.
struct alignas(16) hblock {
  long magic;
  hlist_item sibling_link;
  hlist_head child_list;
};

hblock* structof(void* data) { return reinterpret_cast<hblock*>(static_cast<char*>(data) - sizeof(hblock)); }
void* data_of(hblock* b) { return reinterpret_cast<char*>(b) + sizeof(hblock); }
hblock* block_of_item(hlist_item* i) {
  return reinterpret_cast<hblock*>(reinterpret_cast<char*>(i) - offsetof(hblock, sibling_link));
}

void ensure_allocator() {
  if (!halloc_allocator) halloc_allocator = halloc_default_allocator;
}

void* _allocate(size_t size, bool zeroed) {
  ensure_allocator();
  if (size > static_cast<size_t>(-1) - sizeof(hblock)) return nullptr;
  auto* b = static_cast<hblock*>(halloc_allocator(nullptr, sizeof(hblock) + size));
  if (!b) return nullptr;
  b->magic = HH_MAGIC;
  hlist_init(&b->child_list);
  hlist_init_item(&b->sibling_link);
  if (zeroed) std::memset(data_of(b), 0, size);
  return data_of(b);
}

void _free_children(hblock* p) {
  IM_ASSERT(p && p->magic == HH_MAGIC);
  p->magic = 0;
  hlist_item* i = p->child_list.next;
  while (i != &hlist_sentinel) {
    hlist_item* next = i->next;
    hblock* child = block_of_item(i);
    _free_children(child);
    halloc_allocator(child, 0);
    i = next;
  }
}

// Is `a` a descendant of `b`?
bool _relate(hblock* a, hblock* b) {
  for (hlist_item* i = b->child_list.next; i != &hlist_sentinel; i = i->next) {
    hblock* child = block_of_item(i);
    if (child == a || _relate(a, child)) return true;
  }
  return false;
}

void _release(hblock* p) {
  IM_ASSERT(p->magic == HH_MAGIC);
  _free_children(p);
  hlist_del(&p->sibling_link);
  halloc_allocator(p, 0);
}

void* _resize(hblock* p, size_t size) {
  IM_ASSERT(p->magic == HH_MAGIC);
  if (size > static_cast<size_t>(-1) - sizeof(hblock)) return nullptr;
  bool listed = hlist_item_listed(&p->sibling_link);
  auto* q = static_cast<hblock*>(halloc_allocator(p, sizeof(hblock) + size));
  if (!q) return nullptr;
  // The block may have moved: re-point the links that refer into it.
  if (q->child_list.next != &hlist_sentinel) q->child_list.next->prev_link = &q->child_list.next;
  if (listed) {
    *q->sibling_link.prev_link = &q->sibling_link;
    if (q->sibling_link.next != &hlist_sentinel) q->sibling_link.next->prev_link = &q->sibling_link.next;
  } else {
    hlist_init_item(&q->sibling_link);
  }
  return data_of(q);
}

}  // namespace

void* halloc_default_allocator(void* ptr, size_t size) {
  if (size) return std::realloc(ptr, size);
  std::free(ptr);
  return nullptr;
}

void* halloc(void* ptr, size_t size) {
  ensure_allocator();
  if (!ptr) return size ? _allocate(size, false) : nullptr;
  hblock* p = structof(ptr);
  if (size) return _resize(p, size);
  _release(p);
  return nullptr;
}

void* halloc_zeroed(size_t count, size_t size) {
  if (!count || !size || count > static_cast<size_t>(-1) / size) return nullptr;
  return _allocate(count * size, true);
}

void halloc_free(void* ptr) { halloc(ptr, 0); }

void hattach(void* block, void* parent) {
  if (!block) {
    IM_ASSERT(! parent);
    return;
  }
  hblock* b = structof(block);
  IM_ASSERT(b->magic == HH_MAGIC);
  hlist_del(&b->sibling_link);
  if (!parent) return;
  hblock* p = structof(parent);
  IM_ASSERT(p->magic == HH_MAGIC);
  IM_ASSERT(b != p);
  IM_ASSERT(! _relate(p, b));
  hlist_add(&p->child_list, &b->sibling_link);
}

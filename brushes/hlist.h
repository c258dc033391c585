#pragma once
// Intrusive doubly linked lists for the hierarchical allocator. Each item
// points forward at the next item and back at the field that points at it,
// so an item can unlink itself without knowing its list. One process-wide
// sentinel ends every list.
#include "platform/base/im_assert.h"

struct hlist_item {
  hlist_item* next;
  hlist_item** prev_link;
};

struct hlist_head {
  hlist_item* next;
};

extern hlist_item hlist_sentinel;

inline void hlist_init(hlist_head* h) { h->next = &hlist_sentinel; }

// An unlinked item points at the sentinel and back at its own `next`.
inline void hlist_init_item(hlist_item* i) {
  i->next = &hlist_sentinel;
  i->prev_link = &i->next;
}

inline bool hlist_item_listed(const hlist_item* i) {
  IM_ASSERT(i);
  return i->prev_link != &i->next;
}

inline void hlist_add(hlist_head* h, hlist_item* i) {
  IM_ASSERT(h && i);
  i->next = h->next;
  i->prev_link = &h->next;
  if (h->next != &hlist_sentinel) h->next->prev_link = &i->next;
  h->next = i;
}

inline void hlist_del(hlist_item* i) {
  IM_ASSERT(i);
  if (i->next != &hlist_sentinel) i->next->prev_link = i->prev_link;
  *i->prev_link = i->next;
  hlist_init_item(i);
}

#pragma once
// Growable arrays of plain values with their length and capacity stored in
// front of the elements: a null pointer is an empty array, the pointer indexes
// like a C array, and growth doubles the capacity (at least to length + 1).
// Used for the point lists of strokes and curves.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/base/im_assert.h"

namespace br_arr_detail {
struct header {
  size_t length;
  size_t capacity;
  alignas(std::max_align_t) unsigned char data[1];
};
inline header* head(const void* a) {
  return reinterpret_cast<header*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(a)) -
                                   offsetof(header, data));
}
}  // namespace br_arr_detail

template <class T>
size_t br_arr_len(const T* a) {
  return a ? br_arr_detail::head(a)->length : 0;
}

// Makes room for at least `want` elements.
template <class T>
void br_arr_reserve(T*& a, size_t want) {
  static_assert(std::is_trivially_copyable_v<T>, "growable arrays hold plain values");
  using br_arr_detail::header;
  size_t cap = a ? br_arr_detail::head(a)->capacity : 0;
  if (want <= cap) return;
  size_t grown = cap * 2 > want ? cap * 2 : want;
  header* old = a ? br_arr_detail::head(a) : nullptr;
  auto* h = static_cast<header*>(std::realloc(old, offsetof(header, data) + grown * sizeof(T)));
  if (!h) throw std::bad_alloc();
  if (!old) h->length = 0;
  h->capacity = grown;
  a = reinterpret_cast<T*>(h->data);
}

template <class T>
void br_arr_push(T*& a, const T& v) {
  size_t n = br_arr_len(a);
  br_arr_reserve(a, n + 1);
  a[n] = v;
  br_arr_detail::head(a)->length = n + 1;
}

template <class T>
void br_arr_insert(T*& a, size_t index, const T& v) {
  size_t n = br_arr_len(a);
  IM_ASSERT(index <= n);
  br_arr_reserve(a, n + 1);
  std::memmove(static_cast<void*>(a + index + 1), a + index, (n - index) * sizeof(T));
  a[index] = v;
  br_arr_detail::head(a)->length = n + 1;
}

template <class T>
void br_arr_remove(T* a, size_t index) {
  size_t n = br_arr_len(a);
  IM_ASSERT(index < n);
  std::memmove(static_cast<void*>(a + index), a + index + 1, (n - index - 1) * sizeof(T));
  br_arr_detail::head(a)->length = n - 1;
}

// Shortens the array (never lengthens it).
template <class T>
void br_arr_truncate(T* a, size_t length) {
  if (a && length < br_arr_len(a)) br_arr_detail::head(a)->length = length;
}

template <class T>
void br_arr_free(T*& a) {
  if (a) std::free(br_arr_detail::head(a));
  a = nullptr;
}

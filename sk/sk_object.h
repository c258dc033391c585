#pragma once
// The reference-counted base of every live-engine object.
//
// An object is born with one reference. Whoever receives an object from a
// ..._create call or takes one with add_ref (or a ..._reference call) owns one
// reference and gives it back with release; the last release deletes the
// object. Counts are plain integers: an engine object is used by one thread
// at a time. A process-wide count of live engine objects helps find leaks.
#include <cstdint>

#include "platform/base/im_assert.h"

struct sk_object {
  sk_object();
  virtual ~sk_object();
  sk_object(const sk_object&) = delete;
  sk_object& operator=(const sk_object&) = delete;

  uint32_t ref_count = 1;
};

// Number of engine objects currently alive in the process.
int32_t sk_object_live_count();

inline void add_ref(sk_object* object) {
  uint32_t ref_count = object->ref_count;
  IM_ASSERT(ref_count);
  object->ref_count = ref_count + 1;
}

inline void release(sk_object* object) {
  uint32_t ref_count = object->ref_count;
  IM_ASSERT(ref_count);
  object->ref_count = ref_count - 1;
  if (ref_count == 1) delete object;
}

// Releases the object when there is one; does nothing for null.
inline void release_if_set(sk_object* object) {
  if (object) release(object);
}

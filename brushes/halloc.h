#pragma once
// Hierarchical allocator: every block can hang under another block, and
// freeing a block frees everything hung under it. The stroke module keeps a
// stroke, its points, its spans and its spacing filter this way, so that one
// free releases a whole stroke.
#include <cstddef>

// realloc semantics: (pointer, size) in, pointer out; size 0 releases the
// pointer and returns null.
typedef void* (*halloc_allocator_fn)(void* ptr, size_t size);

// The allocator every block goes through; set on first use to
// halloc_default_allocator when nothing else was installed.
extern halloc_allocator_fn halloc_allocator;

void* halloc_default_allocator(void* ptr, size_t size);

// null, 0: null. null, size: a new top-level block (not zeroed).
// block, size: resizes the block, keeping its parent and children.
// block, 0: frees the block and all its descendants; returns null.
void* halloc(void* ptr, size_t size);

// A top-level block of count × size zeroed bytes; null when the product is 0,
// does not fit, or the allocator fails.
void* halloc_zeroed(size_t count, size_t size);

void halloc_free(void* ptr);

// Hangs the block under the parent, or makes it top-level when the parent is
// null. Attaching a block under itself or one of its descendants stops the
// program.
void hattach(void* block, void* parent);

#include "sk/sk_object.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_live_objects{0};
}  // namespace

sk_object::sk_object() { g_live_objects.fetch_add(1, std::memory_order_relaxed); }

sk_object::~sk_object() { g_live_objects.fetch_sub(1, std::memory_order_relaxed); }

int32_t sk_object_live_count() { return g_live_objects.load(std::memory_order_relaxed); }

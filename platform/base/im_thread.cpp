#include "platform/base/im_thread.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {
std::atomic<std::thread::id>& main_id() {
  static std::atomic<std::thread::id> id{std::this_thread::get_id()};
  return id;
}
// Records the process's first thread during static initialisation.
[[maybe_unused]] const bool g_recorded = (main_id(), true);
}  // namespace

bool im_is_main_thread() { return main_id().load() == std::this_thread::get_id(); }

void im_set_main_thread() { main_id().store(std::this_thread::get_id()); }

unsigned im_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

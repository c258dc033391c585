#include "platform/base/im_thread.h"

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

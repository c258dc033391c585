// The installed store, under a mutex: the migrations reach it from the
// launch queue while the application installs it on the main thread.
#include "brushes/settings/BrushPresetStore.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<BrushPresetStore> g_store;

}  // namespace

std::shared_ptr<BrushPresetStore> BrushPresetStore::shared() {
  std::lock_guard lock(g_mutex);
  return g_store;
}

void BrushPresetStore::setShared(std::shared_ptr<BrushPresetStore> store) {
  std::lock_guard lock(g_mutex);
  g_store = std::move(store);
}

// A counted set of held paths under one mutex. Clearing lists the temporary
// folder and removes each unheld entry while holding the mutex, so a path
// held after the listing is not removed under its holder.
#include "util/IMTemporaryFiles.h"

#include <map>
#include <mutex>

#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"

namespace {

std::mutex g_temp_mutex;
std::map<std::string, int> g_held;  // path -> number of holds

// True when `name` in `folder` is a held path, a folder holding one, or an
// atomic write's scratch file of one (".<held name>.tmp-...").
bool protectedEntry(const std::string& folder, const std::string& name) {
  const std::string prefix = folder + "/";
  for (const auto& entry : g_held) {
    const std::string& held = entry.first;
    if (!held.starts_with(prefix)) continue;
    const std::string rest = held.substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      if (rest.compare(0, slash, name) == 0 && slash == name.size()) return true;
    } else if (name == rest || name.starts_with("." + rest + ".tmp-")) {
      return true;
    }
  }
  return false;
}

}  // namespace

void IMTemporaryFiles::hold(const std::string& path) {
  std::lock_guard lock(g_temp_mutex);
  ++g_held[path];
}

void IMTemporaryFiles::release(const std::string& path) {
  std::lock_guard lock(g_temp_mutex);
  auto it = g_held.find(path);
  if (it != g_held.end() && --it->second <= 0) g_held.erase(it);
}

bool IMTemporaryFiles::isHeld(const std::string& path) {
  std::lock_guard lock(g_temp_mutex);
  return g_held.count(path) != 0;
}

void IMTemporaryFiles::clearUnheld() {
  std::string folder = NSTemporaryDirectory();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  auto fm = NSFileManager::defaultManager();
  std::lock_guard lock(g_temp_mutex);
  for (const std::string& name : fm->contentsOfDirectoryAtPath(folder)) {
    if (protectedEntry(folder, name)) continue;
    fm->removeItemAtPath(folder + "/" + name);
  }
}

#include "platform/foundation/ns_paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/base/im_log.h"

namespace {

std::mutex g_paths_mutex;
std::string g_container;  // resolved and created; empty until first use

const char* const kFolders[] = {"Documents", "Library/PrivateDocuments", "Library/Caches", "Library/Preferences",
                                "tmp"};

std::string from_environment() {
  if (const char* home = std::getenv("INKMOOR_HOME"); home && *home) return home;
  const char* user = std::getenv("HOME");
  std::string base = (user && *user) ? user : "/tmp";
  return base + "/.local/share/inkmoor";
}

void create_folders(const std::string& root) {
  for (const char* f : kFolders) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(root) / f, ec);
    if (ec) im_log("Cannot create container folder %s/%s: %s", root.c_str(), f, ec.message().c_str());
  }
}

std::string normalized(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string container() {
  std::lock_guard<std::mutex> lock(g_paths_mutex);
  if (g_container.empty()) {
    g_container = normalized(from_environment());
    create_folders(g_container);
  }
  return g_container;
}

}  // namespace

std::string NSHomeDirectory() { return container(); }

std::string NSTemporaryDirectory() { return container() + "/tmp/"; }

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domains, bool expandTilde) {
  (void)expandTilde;
  if (!(domains & NSUserDomainMask)) return {};
  std::string home = container();
  switch (directory) {
    case NSDocumentDirectory: return {home + "/Documents"};
    case NSLibraryDirectory: return {home + "/Library"};
    case NSCachesDirectory: return {home + "/Library/Caches"};
  }
  return {};
}

std::string ns_private_documents_directory() { return container() + "/Library/PrivateDocuments"; }
std::string ns_preferences_directory() { return container() + "/Library/Preferences"; }

void ns_container_set_path(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_paths_mutex);
  g_container = path.empty() ? normalized(from_environment()) : normalized(path);
  create_folders(g_container);
}

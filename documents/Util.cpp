// Folders and caches of the application. The private documents path is
// kept under a mutex once the folder exists, so concurrent first calls from
// the launch queue and the main thread agree on it; it is keyed by the
// Library folder it was made in, so moving the container (tests do) is seen.
#include "documents/Util.h"

#include <mutex>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_string.h"
#include "util/network_caches.h"
#include "util/paths.h"

namespace {

// Guards the two strings below, which belong together: getPrivateDocsDir reads and replaces them
// only while holding this lock. getAutosaveDir goes through that function instead of reading the
// strings itself.
std::mutex g_private_mutex;
std::string g_private_library;  // the Library folder g_private_dir was made in
std::string g_private_dir;      // set once the folder exists

std::string library_dir() {
  const std::vector<std::string> dirs = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
  // An empty list or an empty first entry falls back to "Library" under the home folder, so the
  // caller gets a path to build on in either case.
  if (!dirs.empty() && !dirs.front().empty()) return dirs.front();
  return NSString::stringByAppendingPathComponent(NSHomeDirectory(), "Library");
}

}  // namespace

std::string Util::getPrivateDocsDir() {
  const std::string library = library_dir();
  // Held through the folder creation below, so a second caller waits and then finds the kept path
  // instead of creating the folder as well.
  std::lock_guard lock(g_private_mutex);
  if (!g_private_dir.empty() && g_private_library == library) return g_private_dir;
  const std::string path = NSString::stringByAppendingPathComponent(library, "PrivateDocuments");
  auto fm = NSFileManager::defaultManager();
  bool isDir = false;
  // Both strings are set only when the folder is there; after a failure they keep their old
  // values, which the Library comparison above rejects.
  if ((fm->fileExistsAtPath(path, &isDir) && isDir) || fm->createDirectoryAtPath(path, true)) {
    g_private_dir = path;
    g_private_library = library;
  }
  return path;
}

std::string Util::getAutosaveDir() {
  const std::string path = getPrivateDocsDir() + "/autosave/";
  NSFileManager::defaultManager()->createDirectoryAtPath(path, true);
  return path;
}

std::string Util::getPublicDocsDir() { return documents_directory_path(); }

// The name is appended without a separator, so temporary_directory_path has to end with a slash.
std::string Util::getTempFilename() { return temporary_directory_path() + "temp_" + uuid_string_create(); }

bool Util::createPath(const std::string& path) {
  auto fm = NSFileManager::defaultManager();
  bool isDir = false;
  // When a plain file holds the name, isDir stays false and the create call fails, which gives the
  // log line and false.
  if (fm->fileExistsAtPath(path, &isDir) && isDir) return true;
  NSErrorPtr error;
  if (fm->createDirectoryAtPath(path, true, &error)) return true;
  im_log("Error creating private docs dir: %s", error ? error->description().c_str() : "unknown error");
  return false;
}

void Util::migrate(const std::string& from, const std::string& to) {
  auto fm = NSFileManager::defaultManager();
  if (fm->fileExistsAtPath(from)) fm->moveItemAtPath(from, to);
}

void Util::folderClear(const std::string& path) {
  auto fm = NSFileManager::defaultManager();
  // The listing is deep, so an entry may be tried after its parent folder has gone; that removal
  // finds nothing and its result is ignored.
  for (const std::string& sub : fm->subpathsOfDirectoryAtPath(path)) fm->removeItemAtPath(path + "/" + sub);
}

uint64_t Util::folderSize(const std::string& path) {
  auto fm = NSFileManager::defaultManager();
  uint64_t total = 0;
  // The listing already descends into subfolders, so adding each entry's own size counts nested
  // files once without recursion here.
  for (const std::string& sub : fm->subpathsOfDirectoryAtPath(path))
    total += fm->attributesOfItemAtPath(path + "/" + sub)[NSFileSize].unsignedLongLongValue();
  return total;
}

uint64_t Util::freeDiskspace() {
  const std::vector<std::string> dirs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  const std::string path = dirs.empty() ? getPublicDocsDir() : dirs.back();
  NSErrorPtr error;
  const NSAny attributes = NSFileManager::defaultManager()->attributesOfFileSystemForPath(path, &error);
  // Only the log line tells this 0 apart from a disk that is really full.
  if (!attributes) {
    im_log("Error Obtaining System Storage Info: Domain = %s, Code = %ld", error ? error->domain().c_str() : "",
           error ? error->code() : 0L);
    return 0;
  }
  return attributes[NSFileSystemFreeSize].unsignedLongLongValue();
}

std::vector<std::string> Util::cacheFolders() {
  const std::string caches = caches_directory_path();
  const std::string bundleId = NSBundle::mainBundle()->bundleIdentifier();
  return {caches + bundleId + "/" + kURLCacheDiskPath, caches + "WebKit", caches + kImageCacheFolderName,
          caches + "thumbs"};
}

void Util::cleanUpCaches() {
  clear_network_caches();
  for (const std::string& folder : cacheFolders()) folderClear(folder);
}

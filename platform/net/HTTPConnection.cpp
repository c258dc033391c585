// The base connection: request paths are mapped to files only after
// http_path_resolve, and the default response reads a file only when its
// real path still lies inside the real document root.
#include "platform/net/HTTPConnection.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/net/HTTPDataResponse.h"
#include "platform/net/http_connection_link.h"
#include "platform/net/http_path.h"

namespace {

// Maps a request path to a file below the document root and builds the default file response, and
// wakes a request that was parked until its body is ready. filePathForURI() works on names alone
// apart from looking for folders and their index; defaultResponseForMethod() then resolves links
// and checks the result before it opens anything. The wake-up goes through the link, whose mutex
// and flags are shared with the server's threads.
bool isFolder(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Empty when the path cannot be resolved, for example because the file does not exist; the caller
// turns that into a 404.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

void http_connection_link_ready(HTTPConnectionLink& link) {
  std::lock_guard lock(link.mutex);
  // Set even when the request is not parked yet: the server checks this flag under the same mutex
  // before it suspends, so a body that is ready early is sent without parking.
  link.available = true;
  if (!link.suspended || link.closed || !link.resume) return;
  link.suspended = false;
  link.resume(link.socket);
}

HTTPConnection::HTTPConnection() : queue_(dispatch_queue_create("http.connection")) {}

HTTPConnection::~HTTPConnection() = default;

std::shared_ptr<HTTPResponse> HTTPConnection::httpResponseForMethod(const std::string& method,
                                                                    const std::string& path) {
  return defaultResponseForMethod(method, path);
}

std::optional<std::string> HTTPConnection::filePathForURI(const std::string& path) const {
  const auto resolved = http_path_resolve(path);
  if (!resolved || documentRoot_.empty()) return std::nullopt;
  std::string file = documentRoot_ + *resolved;
  // Drops the slash after a name but leaves the root's own: with root "/srv", "/srv/a/" becomes
  // "/srv/a", while "/srv/" stays.
  if (file.size() > documentRoot_.size() + 1 && file.back() == '/') file.pop_back();
  if (!isFolder(file)) return file;
  std::string index = (file.back() == '/' ? file : file + "/") + "index.html";
  struct stat info{};
  if (::stat(index.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return index;
  return std::nullopt;
}

void HTTPConnection::responseHasAvailableData(const std::shared_ptr<HTTPResponse>&) {
  if (link_) http_connection_link_ready(*link_);
}

std::shared_ptr<HTTPResponse> HTTPConnection::redirectResponse(const std::string& url) const {
  return HTTPDataResponse::redirectTo(url);
}

std::shared_ptr<HTTPResponse> HTTPConnection::defaultResponseForMethod(const std::string&,
                                                                       const std::string& path) const {
  const auto file = filePathForURI(path);
  const std::string real = file ? realPath(*file) : std::string();
  struct stat info{};
  // Both sides are resolved, so a root that is itself a link still matches: with "/www" linked to
  // "/srv/site", "/www/a.html" is compared as "/srv/site/a.html" against "/srv/site".
  if (real.empty() || !http_path_is_inside(real, realPath(documentRoot_)) || ::stat(real.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return HTTPDataResponse::errorWithStatus(404);
  }
  std::ifstream in(real, std::ios::binary);
  NSBytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators read from the buffer and leave the stream's flags alone, so this catches a file
  // that could not be opened.
  if (!in.good() && !in.eof()) return HTTPDataResponse::errorWithStatus(500);
  return std::make_shared<HTTPDataResponse>(std::move(body));
}

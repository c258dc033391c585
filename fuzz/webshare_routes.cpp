// Fuzz target: the web share's route choice over any request path. Whatever
// the path, a route other than the index page names something inside the
// document root, and the resolved path holds no "." or ".." segment.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Components/WebShare/IMWebConnection.h"
#include "platform/net/http_path.h"

namespace {

const std::string& documentRoot() {
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "webshare-fuzz-XXXXXX").string();
    std::string made = ::mkdtemp(pattern.data()) ? pattern : std::string("/nonexistent-root");
    std::filesystem::create_directories(made + "/0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    return made;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  if (const auto resolved = http_path_resolve(path)) {
    if (resolved->front() != '/' || resolved->find("/../") != std::string::npos ||
        resolved->find("/./") != std::string::npos || resolved->ends_with("/..") || resolved->ends_with("/."))
      __builtin_trap();
  }
  static const auto connection = [] {
    auto c = std::make_shared<IMWebConnection>();
    c->setDocumentRoot(documentRoot());
    return c;
  }();
  const IMWebConnection::Route route = connection->routeForPath(path);
  if (route.kind == IMWebConnection::Route::kIndex) return 0;
  if (!http_path_resolve(path) || route.relative.empty() || route.relative.front() != '/' ||
      !http_path_is_inside(documentRoot() + route.relative, documentRoot()) ||
      route.relative.find("/../") != std::string::npos)
    __builtin_trap();
  return 0;
}

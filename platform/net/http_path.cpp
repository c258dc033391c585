// Decoding comes first and resolution second, on whole segments: an
// escaped "%2e%2e" or "%2f" is judged after it is decoded, so it can no
// more climb than its plain spelling.
#include "platform/net/http_path.h"

#include <vector>

#include "platform/foundation/ns_url.h"

std::optional<std::string> http_path_resolve(std::string_view uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (uri.empty() || uri.front() != '/') return std::nullopt;
  auto decoded = ns_percent_decode(uri);
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string_view> segments;
  std::string_view rest(*decoded);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string path;
  for (const auto& segment : segments) path.append("/").append(segment);
  const bool trailing = decoded->back() == '/' || decoded->ends_with("/.") || decoded->ends_with("/..");
  if (path.empty() || trailing) path.push_back('/');
  return path;
}

bool http_path_is_inside(std::string_view path, std::string_view root) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (!path.starts_with(root)) return false;
  if (path.size() == root.size() || root == "/") return true;
  return path[root.size()] == '/';
}

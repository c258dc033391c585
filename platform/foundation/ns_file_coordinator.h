#pragma once
// NSFileCoordinator: coordinated reading of a file named by a file URL
// ("file:///path"; a plain path is taken as it is). No other process
// shares files here, so coordination only checks the item and runs the
// accessor with its URL.
//
//   NSFileCoordinator coordinator;
//   NSErrorPtr error;
//   coordinator.coordinateReadingItemAtURL(url, 0, &error, [](const std::string& url) { ... });
//
// Coordination fails, with an error and without running the accessor, when
// the URL names no item or is not a file URL.
#include <functional>
#include <string>

#include "platform/foundation/ns_error.h"

inline constexpr long NSFileReadNoSuchFileError = 260;
inline constexpr long NSFileReadUnsupportedSchemeError = 262;

class NSFileCoordinator {
 public:
  using Accessor = std::function<void(const std::string& newURL)>;

  // The file presenter is not kept (no presenters here).
  explicit NSFileCoordinator(const void* filePresenter = nullptr) { (void)filePresenter; }

  // Runs the accessor on the calling thread; `options` is not used.
  void coordinateReadingItemAtURL(const std::string& url, unsigned options, NSErrorPtr* error, const Accessor& accessor);

  // The path of a file URL (percent escapes decoded); empty for another
  // scheme. A string without a scheme is a path already.
  static std::string pathOfURL(const std::string& url);
  // "file://" and the path with unsafe characters escaped.
  static std::string fileURLWithPath(const std::string& path);
};

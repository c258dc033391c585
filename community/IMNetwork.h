#pragma once
// The community client. So far: the image-host address rules that pictures
// of the community are sized with ("=s<pixels>", "-c" for a square crop;
// the two image hosts are deployment settings, IMNetwork.cpp), and the
// lookup of resources by file name (IMNetworkResources.cpp), and the
// signed-in user's id (IMNetworkUser.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

class IMNetwork {
 public:
  // True when the address's host contains the name of either image host.
  static bool isImageUrl(std::string_view url);
  // An image-host address without its size suffix ("=s<n>" or "=s<n>-c" at
  // the end), "http" made "https"; nothing for other addresses.
  static std::optional<std::string> baseImageUrlFrom(std::string_view url);
  // The base address sized to `points` times the main screen's scale; other
  // addresses unchanged.
  static std::string imageUrlSizedTo(std::string_view url, int points);
  // The same, cropped square ("-c").
  static std::string imageUrlCroppedTo(std::string_view url, int points);
  // Lets card expressions' "size" and "crop" filters use these rules.
  static void installCardExpressionResizer();

  // --- Resources by file name ("PanelStroke.json", "WebShare.html") ---
  // Looked up in the memory cache, then the synced layouts zip, then the
  // "layouts.zip" of the bundle, then a loose file of the bundle; each
  // result is cached under the name. JSON: a dictionary or array, or nil
  // (the cache answers only dictionaries). Text: UTF-8, or nil.
  static NSAny resourceJsonNamed(const std::string& name);
  static NSAny resourceStringNamed(const std::string& name);
  // Library/Caches/layouts<short version>.zip: each version has its own.
  static std::string localLayoutsFilepath();
  // Empties the resource cache (memory warnings, new layouts).
  static void clearMemory();
  // Lets card pages find their layouts through resourceJsonNamed.
  static void installResourceLookup();

  // --- The signed-in user (IMNetworkUser.cpp) ---
  // The "id" of the user information held in memory as an unsigned 64-bit
  // number (0 when it has none); 0 while no user information is held.
  static uint64_t currentUserId();
  // Lets the canvas credit the signed-in user in a drawing's statistics.
  static void connectCanvas();
};

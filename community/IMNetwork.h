#pragma once
// The community client. So far: the image-host address rules that pictures
// of the community are sized with ("=s<pixels>", "-c" for a square crop).
// The two image hosts are deployment settings (IMNetwork.cpp).
#include <optional>
#include <string>
#include <string_view>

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
};

// Image-host addresses (the hosts are settings, util/community_address.h).
// The host test is a substring test on the host part
// of the address, as the service's two image hosts share no common suffix.
#include "community/IMNetwork.h"

#include "panels/IMCardExpression.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIScreen.h"
#include "util/community_address.h"

namespace {

// The host of "scheme://user@host:port/path?query"; empty without "://".
std::string_view hostOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  // The path, query and fragment go first, so that an "@" or ":" inside them is not taken for part
  // of the host.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  return rest.substr(0, rest.find(':'));
}

// The address without a trailing "=s<digits>" or "=s<digits>-c".
std::string withoutSizeSuffix(std::string_view url) {
  std::string_view body = url;
  // The "-c" is dropped only from the working copy: "pic-c" has no size before it and is returned
  // whole.
  if (body.ends_with("-c")) body.remove_suffix(2);
  size_t digits = body.find_last_not_of("0123456789");
  // For "pic=s200-c" the body is "pic=s200" and the last non-digit is the "s" at index 4; digits
  // follow it and "=s" starts at 3, so "pic" is returned. "pic=s" has no digits after the "s" and
  // stays as it is.
  bool suffix = digits != std::string_view::npos && digits + 1 < body.size() && digits >= 1 &&
                body.substr(digits - 1, 2) == "=s";
  return std::string(suffix ? url.substr(0, digits - 1) : url);
}

std::string resized(std::string_view url, int points, bool crop) {
  std::optional<std::string> base = IMNetwork::baseImageUrlFrom(url);
  if (!base) return std::string(url);
  // Callers give points but the host sizes in pixels: 100 points at scale 2 become "=s200", or
  // "=s200-c" when cropped.
  double pixels = points * UIScreen::mainScreen()->scale();
  return NSString::stringWithFormat(crop ? "%s=s%0.0f-c" : "%s=s%0.0f", base->c_str(), pixels);
}

}  // namespace

bool IMNetwork::isImageUrl(std::string_view url) {
  std::string_view host = hostOf(url);
  const CommunityHosts hosts = community_hosts();
  for (const std::string& name : hosts.imageHosts) {
    // An empty name is found in any text, so without the check an unset host setting would make
    // every address with a host count as an image address.
    if (!host.empty() && !name.empty() && host.find(name) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::string> IMNetwork::baseImageUrlFrom(std::string_view url) {
  if (!isImageUrl(url)) return std::nullopt;
  std::string base = withoutSizeSuffix(url);
  if (base.rfind("http://", 0) == 0) base = "https://" + base.substr(7);
  return base;
}

std::string IMNetwork::imageUrlSizedTo(std::string_view url, int points) { return resized(url, points, false); }

std::string IMNetwork::imageUrlCroppedTo(std::string_view url, int points) { return resized(url, points, true); }

void IMNetwork::installCardExpressionResizer() {
  // The filters get the same function as the two calls above, so pictures sized by cards and by
  // code have identical addresses.
  IMCardExpression::setImageUrlResizer(
      [](const std::string& url, int points, bool crop) { return resized(url, points, crop); });
}

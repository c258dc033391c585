// Fuzz target: addresses as the community client parses them — the query
// of a device-authentication address or of a link a page follows. Every
// value the parser keeps must be valid UTF-8, and the address tests must
// answer for any text that parses as an address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "community/IMNetworkRequest.h"
#include "community/URLParser.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  URLParser parser(text);
  for (const std::string& key : parser.parameters().allKeys()) {
    IM_ASSERT(ns_utf8_is_valid(parser.valueForVariable(key).string()));
  }
  if (auto url = NSURL::URLWithString(text)) {
    (void)IMNetworkRequest::isAuthenticationUrl(url);
    (void)IMNetworkRequest::isLogoutUrl(url);
  }
  return 0;
}

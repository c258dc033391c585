// Whole-body responses of the embedded HTTP server.
#include "platform/net/HTTPDataResponse.h"

#include <algorithm>

// Holds a complete body with its status and headers, and hands it out in pieces from a moving
// offset.
HTTPDataResponse::HTTPDataResponse(NSBytes body, int status) : body_(std::move(body)), status_(status) {}

std::shared_ptr<HTTPDataResponse> HTTPDataResponse::redirectTo(const std::string& url) {
  auto response = std::make_shared<HTTPDataResponse>(NSBytes(), 302);
  response->setHeader("Location", url);
  return response;
}

std::shared_ptr<HTTPDataResponse> HTTPDataResponse::errorWithStatus(int status) {
  return std::make_shared<HTTPDataResponse>(NSBytes(), status);
}

void HTTPDataResponse::setHeader(const std::string& name, const std::string& value) {
  headers_.emplace_back(name, value);
}

NSBytes HTTPDataResponse::readDataOfLength(uint64_t length) {
  const uint64_t from = std::min<uint64_t>(offset_, body_.size());
  // Compares with what remains, so a huge length cannot overflow the sum: 10 bytes at offset 8
  // with length 5 give 2 bytes and offset 10. An offset past the end gives none.
  const uint64_t to = from + std::min<uint64_t>(length, body_.size() - from);
  offset_ = to;
  return NSBytes(body_.begin() + long(from), body_.begin() + long(to));
}

#pragma once
// A response whose body is known when it is made: a page, a file read
// whole, an error status or a redirect (an empty body with a Location).
#include <memory>
#include <string>

#include "platform/net/HTTPResponse.h"

class HTTPDataResponse : public HTTPResponse {
 public:
  explicit HTTPDataResponse(NSBytes body, int status = 200);
  // 302 Found with `url` as its Location.
  static std::shared_ptr<HTTPDataResponse> redirectTo(const std::string& url);
  // An empty body with that status (404, 500, ...).
  static std::shared_ptr<HTTPDataResponse> errorWithStatus(int status);

  void setHeader(const std::string& name, const std::string& value);

  uint64_t contentLength() const override { return body_.size(); }
  uint64_t offset() const override { return offset_; }
  void setOffset(uint64_t offset) override { offset_ = offset; }
  NSBytes readDataOfLength(uint64_t length) override;
  bool isDone() const override { return offset_ >= body_.size(); }
  int status() const override { return status_; }
  std::vector<std::pair<std::string, std::string>> httpHeaders() const override { return headers_; }

 private:
  NSBytes body_;
  uint64_t offset_ = 0;
  int status_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

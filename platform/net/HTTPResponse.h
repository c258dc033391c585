#pragma once
// What the embedded HTTP server asks of a response (HTTPServer.h). The
// server reads a response's whole body in one call once its headers may
// go: a response that is still producing its body says so with
// delayResponseHeaders and later tells its connection
// (HTTPConnection::responseHasAvailableData), from any thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/ns_any.h"

class HTTPResponse {
 public:
  virtual ~HTTPResponse() = default;
  // The body's length in bytes, once the headers may go.
  virtual uint64_t contentLength() const = 0;
  virtual uint64_t offset() const = 0;
  virtual void setOffset(uint64_t offset) = 0;
  // Up to `length` bytes from the offset.
  virtual NSBytes readDataOfLength(uint64_t length) = 0;
  virtual bool isDone() const = 0;
  // True while the status and headers must wait for the body.
  virtual bool delayResponseHeaders() const { return false; }
  // The request is over: sent, failed, or the client went away.
  virtual void connectionDidClose() {}
  virtual int status() const { return 200; }
  virtual std::vector<std::pair<std::string, std::string>> httpHeaders() const { return {}; }
};

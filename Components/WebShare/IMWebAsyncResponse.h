#pragma once
// A web-share response whose body a block fills on the background global
// queue. The headers wait until the block returns; the finish hops back to
// the connection's queue, marks the headers ready and tells the connection.
// A temporary file named by tempFilename is deleted when the connection
// closes, or when the block finishes after the connection has closed.
// Everything after creation runs on the connection's queue, so the
// response holds no lock.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/dispatch.h"
#include "platform/net/HTTPConnection.h"
#include "platform/net/HTTPResponse.h"

class IMWebAsyncResponse : public HTTPResponse, public std::enable_shared_from_this<IMWebAsyncResponse> {
 public:
  using Block = std::function<void(NSBytes& data)>;

  // Starts the block at once. Call on the connection's queue.
  static std::shared_ptr<IMWebAsyncResponse> initWithConnection(const std::shared_ptr<HTTPConnection>& connection,
                                                                Block block);
  explicit IMWebAsyncResponse(const std::shared_ptr<HTTPConnection>& connection);

  const std::string& tempFilename() const { return tempFilename_; }
  // Call on the connection's queue, before the block can finish.
  void setTempFilename(std::string path) { tempFilename_ = std::move(path); }
  // The Content-Type header (none when empty).
  void setContentType(std::string type) { contentType_ = std::move(type); }

  uint64_t contentLength() const override { return data_.size(); }
  uint64_t offset() const override { return 0; }
  void setOffset(uint64_t) override {}
  // The whole body, whatever length is asked.
  NSBytes readDataOfLength(uint64_t length) override;
  bool isDone() const override { return true; }
  bool delayResponseHeaders() const override { return !readyToSendResponseHeaders_; }
  void connectionDidClose() override;
  std::vector<std::pair<std::string, std::string>> httpHeaders() const override;

 protected:
  void start(Block block);

 private:
  void finished();
  void removeTempFile() const;

  std::weak_ptr<HTTPConnection> connection_;
  dispatch_queue_t connectionQueue_;
  std::atomic<bool> readyToSendResponseHeaders_{false};
  NSBytes data_;
  std::string tempFilename_;
  std::string contentType_;
  bool closed_ = false;  // on the connection's queue
};

#pragma once
// Everything a live stream sends to the stream server. The main road is a
// nanomsg PUSH socket (one message per item, sent in order from a send
// queue of width 1 that sheds its 25 oldest items when more than 50 wait);
// a TCP side connection carries the opening "init" chunk and, without the
// PUSH socket, live audio; without it frames and clips go over HTTPS.
// Every nanomsg send has a time-out, so teardown never waits for ever.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_any.h"
#include "platform/net/AsyncTcpSocket.h"

class NSURLSession;

inline constexpr const char* IMStreamBufferingNotification = "IMStreamBufferingNotification";
inline constexpr const char* kStreamBufferingMessage = "Livestream is buffering. Network connection may be too slow.";

// What the output reads of the create reply: missing or unreadable values
// take their defaults (ports 9099 and 82, token "").
struct StreamServerReply {
  int64_t streamId = 0;
  std::string token, server, host;
  int nanoPort = 9099, socketPort = 82;
  static StreamServerReply read(const NSDictionary& reply);
};

class LiveStreamOutput : public AsyncTcpSocketDelegate, public std::enable_shared_from_this<LiveStreamOutput> {
 public:
  static std::shared_ptr<LiveStreamOutput> create();
  ~LiveStreamOutput() override;

  // Sets up the connections from the create reply; once, on the main thread.
  void connect(const NSDictionary& reply);
  // False while 5 or more HTTPS uploads are under way.
  bool isReady() const;
  // A frame tile and its metadata (main thread or the capture thread).
  void outputVideo(NSBytes jpeg, const NSDictionary& params);
  // A live audio piece (M4A bytes).
  void outputAudio(NSBytes m4a, const NSDictionary& params);
  // A finished clip; completion runs once the file is no longer needed.
  void outputAudioClip(const std::string& path, const NSDictionary& params, std::function<void()> completion);
  // A copy of params with "streamId" (integer) and "token" set.
  NSAny supplementHeader(const NSDictionary& params) const;

  int64_t streamId() const { return streamId_; }
  const std::string& authToken() const { return authToken_; }
  const std::string& server() const { return server_; }
  int nanoSocket() const { return nanoSocket_; }
  // The send queue; none without a PUSH socket.
  const std::shared_ptr<NSOperationQueue>& queue() const { return queue_; }
  // Sends waiting or running on the send queue.
  size_t queuedSends();
  // The nanomsg send time-out, in milliseconds (5000 by default).
  static void setSendTimeout(int milliseconds);

 private:
  LiveStreamOutput();
  void connectPush(const std::string& host, int port);
  void connectSide(const std::string& host, int port, const NSDictionary& reply);
  void queueMessage(std::vector<uint8_t> message, std::function<void()> completion = {});
  void shedLoad();
  void postForm(const std::string& path, const NSDictionary& fields, NSBytes file, const char* name,
                const char* fileName, const char* mime, std::function<void()> completion);
  std::vector<uint8_t> headedMessage(uint32_t kind, const NSDictionary& params, const NSBytes& data) const;

  std::string authToken_;
  std::shared_ptr<NSURLSession> manager_;
  std::optional<std::chrono::steady_clock::time_point> lastBufferNotification_;
  int nanoSocket_ = -1;
  std::shared_ptr<NSOperationQueue> queue_;
  std::string server_;
  std::unique_ptr<AsyncTcpSocket> socket_;
  int64_t streamId_ = 0;
  std::mutex sendMutex_;  // the pending list and lastBufferNotification, from any sending thread
  std::deque<std::shared_ptr<NSOperation>> pending_;
  std::shared_ptr<std::atomic<int>> uploads_ = std::make_shared<std::atomic<int>>(0);
};

#pragma once
// A loopback fake of the live-stream server for tests of the stream: a
// nanomsg PULL socket (the frames and audio the output pushes) and a TCP
// listener for the side connection, whose bytes a thread of its own
// collects, connection after connection. Both ports are chosen by the
// system; `createReply` names them as the community service would.
//
//   FakeStreamServer server;
//   output->connect(server.reply(42));
//   auto msg = server.nextMessage(20);        // "rgpj" ...
//   server.waitForSide([](auto& bytes, bool) { return bytes.size() >= 8; }, 20);
#include <nanomsg/nn.h>
#include <nanomsg/pipeline.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/ns_any.h"
#include "tests/support/test_support.h"

namespace inkmoor_test {

class FakeStreamServer {
 public:
  FakeStreamServer() {
    pull_ = nn_socket(AF_SP, NN_PULL);
    // nanomsg cannot report a port it chose: take a free one, again if it was taken meanwhile.
    for (int tries = 0; tries < 10 && nanoPort_ == 0; ++tries) {
      const uint16_t port = freeLoopbackPort();
      if (nn_bind(pull_, ("tcp://127.0.0.1:" + std::to_string(port)).c_str()) >= 0) nanoPort_ = port;
    }
    listener_ = loopbackSocket(&socketPort_, true);
    if (pipe(wake_) == 0 && listener_ >= 0) side_ = std::thread([this] { collectSide(); });
  }
  ~FakeStreamServer() {
    if (side_.joinable()) {
      (void)!write(wake_[1], "x", 1);
      side_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
    nn_close(pull_);
  }
  FakeStreamServer(const FakeStreamServer&) = delete;
  FakeStreamServer& operator=(const FakeStreamServer&) = delete;

  bool ready() const { return nanoPort_ != 0 && listener_ >= 0 && side_.joinable(); }
  uint16_t nanoPort() const { return nanoPort_; }
  uint16_t socketPort() const { return socketPort_; }
  int pullSocket() const { return pull_; }

  // The create reply naming both loopback ports.
  NSAny reply(const NSAny& streamId, const std::string& token = "t0k") const {
    return NSAny::dictionary({{"streamId", streamId},
                              {"token", token},
                              {"server", "127.0.0.1"},
                              {"nanoPort", nanoPort_},
                              {"socketPort", socketPort_}});
  }

  // The next pushed message; none within `seconds` (0: only one already there).
  std::optional<std::string> nextMessage(double seconds) {
    const int timeout = static_cast<int>(seconds * 1000);
    nn_setsockopt(pull_, NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout);
    return receive(seconds > 0 ? 0 : NN_DONTWAIT);
  }
  std::optional<std::string> pollMessage() { return receive(NN_DONTWAIT); }

  // Every byte the side connections sent so far, in order.
  std::string sideBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  // Waits until `done` holds for the side bytes and whether a side
  // connection was closed by its peer; false after `seconds`.
  bool waitForSide(const std::function<bool(const std::string& bytes, bool closed)>& done, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done(bytes_, closed_); });
  }

 private:
  std::optional<std::string> receive(int flags) {
    void* msg = nullptr;
    const int n = nn_recv(pull_, &msg, NN_MSG, flags);
    if (n < 0) return std::nullopt;
    std::string out(static_cast<const char*>(msg), static_cast<size_t>(n));
    nn_freemsg(msg);
    return out;
  }
  void collectSide() {
    int conn = -1;
    for (;;) {
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {conn >= 0 ? conn : listener_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 || fds[0].revents) break;
      if (conn < 0) {
        conn = accept(listener_, nullptr, nullptr);
        continue;
      }
      char buf[4096];
      const ssize_t n = read(conn, buf, sizeof buf);
      std::lock_guard<std::mutex> lock(mutex_);
      if (n > 0) {
        bytes_.append(buf, static_cast<size_t>(n));
      } else {
        close(conn);
        conn = -1;
        closed_ = true;
      }
      changed_.notify_all();
    }
    if (conn >= 0) close(conn);
  }

  int pull_ = -1, listener_ = -1, wake_[2] = {-1, -1};
  uint16_t nanoPort_ = 0, socketPort_ = 0;
  std::thread side_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string bytes_;
  bool closed_ = false;
};

}  // namespace inkmoor_test

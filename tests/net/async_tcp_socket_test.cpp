// The asynchronous TCP client against a loopback listener on a free port:
// writes made before the connection arrive in order, the delegate hears on
// its queue, a refused connection and a stalled write end in a disconnect
// with an error, and disconnect() ends a blocked write at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/dispatch/run_loop.h"
#include "platform/net/AsyncTcpSocket.h"
#include "tests/support/test_support.h"

namespace {

struct Listener {
  uint16_t port = 0;
  int fd = inkmoor_test::loopbackSocket(&port, true);
  Listener() { EXPECT_GE(fd, 0); }
  ~Listener() { close(fd); }
  // Reads everything until the client closes.
  std::string readAll() {
    const int c = accept(fd, nullptr, nullptr);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(c);
    return got;
  }
};

struct Recorder : AsyncTcpSocketDelegate {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
  void socketDidConnect(AsyncTcpSocket*, const std::string& host, uint16_t) override { add("connect " + host); }
  void socketDidWrite(AsyncTcpSocket*, long tag) override { add("write " + std::to_string(tag)); }
  void socketDidDisconnect(AsyncTcpSocket*, const std::string& error) override {
    add(error.empty() ? "closed" : "error");
  }
  bool has(const std::string& e) {
    std::lock_guard lock(mutex);
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(AsyncTcpSocket, WritesBeforeConnectArriveInOrderAndDelegateHearsOnItsQueue) {
  Listener server;
  auto recorder = std::make_shared<Recorder>();
  auto socket = std::make_unique<AsyncTcpSocket>(recorder, dispatch_get_main_queue());
  socket->writeData(bytes("early"), 0, 9);  // before connect: queued too
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", server.port, 30));
  socket->writeData(bytes("-one"), 0, 1);
  socket->writeData(bytes("-two"), 5, 2);
  ASSERT_TRUE(im_run_loop_run_until([&] { return recorder->has("write 2"); }, 30));
  socket->disconnect();
  EXPECT_EQ(server.readAll(), "early-one-two");
  ASSERT_TRUE(im_run_loop_run_until([&] { return recorder->has("closed"); }, 30));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"connect 127.0.0.1", "write 9", "write 1", "write 2", "closed"}));
  EXPECT_FALSE(socket->connectToHost("127.0.0.1", server.port, 30));  // one connection per socket
}

TEST(AsyncTcpSocket, FailuresEndInDisconnectWithError) {
  uint16_t closedPort;
  {
    Listener gone;
    closedPort = gone.port;
  }
  struct Case {
    const char* name;
    uint16_t port;
    bool stall;
  };
  Listener stalled;  // accepts (in the kernel) but never reads
  for (const Case& c : {Case{"refused", closedPort, false}, Case{"write time-out", stalled.port, true}}) {
    SCOPED_TRACE(c.name);
    auto recorder = std::make_shared<Recorder>();
    AsyncTcpSocket socket(recorder, dispatch_get_main_queue());
    ASSERT_TRUE(socket.connectToHost("127.0.0.1", c.port, 30));
    if (c.stall) socket.writeData(std::vector<uint8_t>(64 << 20, 'x'), 0.2, 1);
    ASSERT_TRUE(im_run_loop_run_until([&] { return recorder->has("error"); }, 30));
    EXPECT_FALSE(recorder->has("write 1"));
    EXPECT_TRUE(socket.isDisconnected());
  }
}

TEST(AsyncTcpSocket, DisconnectEndsABlockedWrite) {
  Listener stalled;
  auto recorder = std::make_shared<Recorder>();
  auto socket = std::make_unique<AsyncTcpSocket>(recorder, dispatch_get_main_queue());
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", stalled.port, 30));
  socket->writeData(std::vector<uint8_t>(64 << 20, 'x'), 0, 1);  // no time-out: blocks on the full buffer
  ASSERT_TRUE(im_run_loop_run_until([&] { return socket->isConnected(); }, 30));
  socket->disconnect();
  socket.reset();  // joins the I/O thread: returns only if the write let go
  ASSERT_TRUE(im_run_loop_run_until([&] { return recorder->has("closed"); }, 30));
  EXPECT_FALSE(recorder->has("write 1"));
}

}  // namespace

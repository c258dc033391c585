#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests of network code: nothing
// leaves the machine. It serves fixed replies by path, counts requests,
// and can hold a path's replies until the test releases them (to make one
// download finish after another). Every reply closes its connection.
//
//   LoopbackHttpServer server;
//   server.serve("/a.png", pngBytes);
//   fetch(server.url("/a.png"));
//   EXPECT_EQ(server.requests("/a.png"), 1);
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inkmoor_test {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();  // listening on a free port
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Replies to GET `path` with `status` and `body`; unknown paths get 404.
  void serve(const std::string& path, std::vector<uint8_t> body, int status = 200);
  // While held, requests for `path` wait before their reply.
  void hold(const std::string& path);
  void release(const std::string& path);
  // "http://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const;
  int requests(const std::string& path) const;
  int totalRequests() const;
  // Waits (real time) until `path` has had `count` requests.
  bool waitForRequests(const std::string& path, int count, double seconds = 10) const;

 private:
  void acceptLoop();
  void handle(int fd);

  struct Route {
    std::vector<uint8_t> body;
    int status = 200;
    bool held = false;
  };
  int listenFd_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> counts_;
  int total_ = 0;
  std::thread acceptThread_;
  std::vector<std::thread> connections_;
};

}  // namespace inkmoor_test

#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of network
// code: nothing leaves the machine. It keeps connections open between
// requests, reads request bodies (length or chunked), records every
// request, and answers from fixed replies by path or from a handler. A
// reply can be delayed, cut off before or inside its body, or held until
// the test releases its path. It shares no code with the client under test.
//
//   LoopbackHttpServer server;
//   server.serve("/a.png", pngBytes);
//   fetch(server.url("/a.png"));
//   EXPECT_EQ(server.requests("/a.png"), 1);
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace inkmoor_test {

// One request as it arrived.
struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // without the query
  std::string query;   // without the "?"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::vector<uint8_t> body;
  int connection = 0;  // which accepted connection carried it (1, 2, ...)

  // The first value of a field (names compare without case); "" when absent.
  std::string header(const std::string& name) const;
};

struct HttpReply {
  enum class Cut { None, BeforeReply, InsideBody };
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Length is added
  std::vector<uint8_t> body;
  double delaySeconds = 0;  // waited before replying; stopping the server ends the wait
  Cut cut = Cut::None;      // the connection is closed there
  // The body goes out in chunks with no length given (a HEAD is still told
  // the body's length).
  bool chunked = false;
  // After this many bytes of the body (when non-zero) the reply waits while
  // its path's body is held (holdBody).
  size_t pauseAfter = 0;
};

class LoopbackHttpServer {
 public:
  // Asked for requests no fixed reply answers; nothing gives a 404.
  using Handler = std::function<std::optional<HttpReply>(const RecordedRequest&)>;

  LoopbackHttpServer();  // listening on a free port
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Replies to `path` (any method, any query) with `status` and `body`.
  void serve(const std::string& path, std::vector<uint8_t> body, int status = 200);
  void serveReply(const std::string& path, HttpReply reply);
  void setHandler(Handler handler);
  // While held, requests for `path` wait before their reply.
  void hold(const std::string& path);
  void release(const std::string& path);
  // While held, a reply for `path` with `pauseAfter` set stops there.
  void holdBody(const std::string& path);
  void releaseBody(const std::string& path);

  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const;
  // Requests for `path` (without query) so far.
  int requests(const std::string& path) const;
  int totalRequests() const;
  int connectionsAccepted() const;
  std::vector<RecordedRequest> recorded() const;
  // Waits (real time) until `path` has had `count` requests.
  bool waitForRequests(const std::string& path, int count, double seconds = 10) const;

 private:
  void acceptLoop();
  void serveConnection(int fd, int number);
  void serveRequests(int fd, int number);
  HttpReply replyFor(const RecordedRequest& request);
  bool waitOrStop(double seconds);
  // Sends the reply's head and body; false when the connection must close.
  bool sendReply(int fd, const RecordedRequest& request, const HttpReply& reply, bool close);
  bool sendChunk(int fd, const uint8_t* data, size_t size);

  int listenFd_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, HttpReply> routes_;
  std::set<std::string> held_;
  std::set<std::string> heldBodies_;
  Handler handler_;
  std::vector<RecordedRequest> recorded_;
  std::map<std::string, int> counts_;
  int accepted_ = 0;
  std::set<int> openFds_;
  std::thread acceptThread_;
  std::vector<std::thread> connections_;
};

}  // namespace inkmoor_test

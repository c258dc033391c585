// One thread accepts (polling so that it notices the stop), one thread per
// connection reads requests one after another and answers each. Stopping
// shuts every open connection down, which ends their reads, and wakes every
// delayed or held reply.
#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace inkmoor_test {

namespace {

// Bounds the search for the end of a head or of a chunk-size line. fillUntil tests it between
// reads, so a buffer can pass it by up to one read of 64 KiB before the search gives up.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 256u << 20;

std::string lowerText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a send to a client that has gone into an error; the default SIGPIPE would
    // end the whole test program. send may also take fewer bytes than asked, so the loop goes on
    // from where it stopped.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads from the socket into `buffer` until it holds `want` bytes.
bool fill(int fd, std::string& buffer, size_t want) {
  char chunk[65536];
  while (buffer.size() < want) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// Reads until `buffer` holds `marker`; its position, or npos.
size_t fillUntil(int fd, std::string& buffer, const std::string& marker, size_t limit) {
  char chunk[65536];
  for (;;) {
    // The buffer is searched before reading, because an earlier read may already have brought the
    // marker and a recv could then block. Searching from the start again finds a marker split
    // between two reads.
    size_t at = buffer.find(marker);
    if (at != std::string::npos) return at;
    if (buffer.size() > limit) return std::string::npos;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::string::npos;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

bool parseHead(const std::string& head, RecordedRequest& r) {
  size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  // For "GET /a.png?x=1 HTTP/1.1" the spaces are at 3 and 14, so the target is the 10 characters
  // from 4; its "?" at 6 leaves the path "/a.png" and the query "x=1".
  size_t a = first.find(' '), b = a == std::string::npos ? a : first.find(' ', a + 1);
  if (b == std::string::npos) return false;
  r.method = first.substr(0, a);
  r.target = first.substr(a + 1, b - a - 1);
  size_t q = r.target.find('?');
  r.path = r.target.substr(0, q);
  r.query = q == std::string::npos ? "" : r.target.substr(q + 1);
  size_t at = lineEnd + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    // The caller cuts the head before its blank line, so the last header line comes without a line
    // break and runs to the end of the text.
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    at = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    r.headers.emplace_back(line.substr(0, colon), value);
  }
  return true;
}

// The body of a chunked request, taken from `buffer` (refilled as needed).
bool readChunked(int fd, std::string& buffer, std::vector<uint8_t>& body) {
  for (;;) {
    size_t lineEnd = fillUntil(fd, buffer, "\r\n", kMaxHead);
    if (lineEnd == std::string::npos) return false;
    // Sizes are hexadecimal: "1a" is 26 bytes. stoul stops at the first character that is no
    // digit, such as the ";" of an extension, and throws when there is no number at all, which
    // serveConnection catches.
    size_t size = std::stoul(buffer.substr(0, lineEnd), nullptr, 16);
    buffer.erase(0, lineEnd + 2);
    if (size == 0) {
      size_t end = fillUntil(fd, buffer, "\r\n", kMaxHead);  // no trailers are sent to us
      if (end == std::string::npos) return false;
      buffer.erase(0, end + 2);
      return true;
    }
    // The two extra bytes are the line break after the chunk's data; they must be read and erased
    // with it, or the next size line would come out empty.
    if (body.size() + size > kMaxBody || !fill(fd, buffer, size + 2)) return false;
    body.insert(body.end(), buffer.begin(), buffer.begin() + static_cast<long>(size));
    buffer.erase(0, size + 2);
  }
}

const char* reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return status < 400 ? "OK" : "Error";
  }
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  const std::string want = lowerText(name);
  for (const auto& [n, v] : headers) {
    if (lowerText(n) == want) return v;
  }
  return {};
}

LoopbackHttpServer::LoopbackHttpServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, because the thread uses listenFd_ at once. A client may connect before it runs:
  // the listening socket queues it.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    held_.clear();
    heldBodies_.clear();
    // shutdown rather than close: the blocked reads return, while the descriptor stays taken until
    // serveConnection closes it and cannot pass to another socket.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  // Joined without the lock, which the threads need to finish. The accept thread goes first,
  // because it adds to connections_.
  acceptThread_.join();
  for (auto& t : connections_) t.join();
  ::close(listenFd_);
}

void LoopbackHttpServer::serve(const std::string& path, std::vector<uint8_t> body, int status) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers = {{"Content-Type", "application/octet-stream"}};
  serveReply(path, std::move(reply));
}

void LoopbackHttpServer::serveReply(const std::string& path, HttpReply reply) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(reply);
}

void LoopbackHttpServer::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// Requests are counted before they wait, so a test can hold a path, use waitForRequests to learn
// that one has arrived, and then release it.
void LoopbackHttpServer::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  held_.insert(path);
}

void LoopbackHttpServer::release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(path);
  }
  changed_.notify_all();
}

// This affects chunked replies alone: others leave in one send with no pause.
void LoopbackHttpServer::holdBody(const std::string& path) {
  std::lock_guard lock(mutex_);
  heldBodies_.insert(path);
}

void LoopbackHttpServer::releaseBody(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    heldBodies_.erase(path);
  }
  changed_.notify_all();
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int LoopbackHttpServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

int LoopbackHttpServer::totalRequests() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(recorded_.size());
}

int LoopbackHttpServer::connectionsAccepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::vector<RecordedRequest> LoopbackHttpServer::recorded() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

bool LoopbackHttpServer::waitForRequests(const std::string& path, int count, double seconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
    auto it = counts_.find(path);
    return it != counts_.end() && it->second >= count;
  });
}

void LoopbackHttpServer::acceptLoop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms timeout bounds how long this thread takes to notice stopping_ when no client
    // connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The stop may have come since the check above. The destructor has then already gone through
    // openFds_, so a connection added now would not be shut down and joining its thread could
    // hang.
    if (stopping_) {
      ::close(fd);
      return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    openFds_.insert(fd);
    const int number = ++accepted_;
    connections_.emplace_back([this, fd, number] { serveConnection(fd, number); });
  }
}

bool LoopbackHttpServer::waitOrStop(double seconds) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping_; });
}

HttpReply LoopbackHttpServer::replyFor(const RecordedRequest& request) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || !held_.count(request.path); });
  // Looked up after the wait, so a reply set while the path was held is the one sent. A fixed
  // reply goes before the handler.
  if (auto it = routes_.find(request.path); it != routes_.end()) return it->second;
  // The handler runs from a copy and without the lock: it may call the server's own methods, which
  // take the same non-recursive mutex, and a slow one does not block other connections. Several
  // connections can run it at once.
  Handler handler = handler_;
  lock.unlock();
  if (handler) {
    if (auto reply = handler(request)) return *reply;
  }
  HttpReply missing;
  missing.status = 404;
  return missing;
}

void LoopbackHttpServer::serveConnection(int fd, int number) {
  try {
    serveRequests(fd, number);
  } catch (const std::exception&) {
    // A length or chunk size that is no number: the connection is dropped.
  }
  // Erased and closed under one lock: were the descriptor free before it left the set, accept
  // could reuse it and this erase would drop the new connection from openFds_.
  std::lock_guard lock(mutex_);
  openFds_.erase(fd);
  ::close(fd);
}

void LoopbackHttpServer::serveRequests(int fd, int number) {
  // Lives across requests: bytes of the next request that were read along with this one stay in
  // it.
  std::string buffer;
  for (;;) {
    size_t headEnd = fillUntil(fd, buffer, "\r\n\r\n", kMaxHead);
    if (headEnd == std::string::npos) break;
    RecordedRequest request;
    request.connection = number;
    if (!parseHead(buffer.substr(0, headEnd), request)) break;
    buffer.erase(0, headEnd + 4);
    // A client that sends this field may hold its body back until it gets the interim answer, so
    // that goes out before the body is read. 25 is the length of the text.
    if (lowerText(request.header("Expect")) == "100-continue") sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25);
    if (lowerText(request.header("Transfer-Encoding")) == "chunked") {
      if (!readChunked(fd, buffer, request.body)) break;
    } else if (std::string length = request.header("Content-Length"); !length.empty()) {
      size_t n = std::stoul(length);
      if (n > kMaxBody || !fill(fd, buffer, n)) break;
      request.body.assign(buffer.begin(), buffer.begin() + static_cast<long>(n));
      buffer.erase(0, n);
    }
    {
      // Recorded before the reply goes out: a client that has its answer finds the request already
      // counted.
      std::lock_guard lock(mutex_);
      recorded_.push_back(request);
      counts_[request.path]++;
    }
    changed_.notify_all();

    HttpReply reply = replyFor(request);
    if (reply.delaySeconds > 0 && !waitOrStop(reply.delaySeconds)) break;
    if (reply.cut == HttpReply::Cut::BeforeReply) break;
    const bool close = lowerText(request.header("Connection")) == "close";
    if (!sendReply(fd, request, reply, close)) break;
  }
}

bool LoopbackHttpServer::sendChunk(int fd, const uint8_t* data, size_t size) {
  // A chunk of size 0 marks the end of the body, so an empty piece must send nothing.
  if (size == 0) return true;
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%zx\r\n", size);
  std::string chunk(line, static_cast<size_t>(n));
  chunk.append(reinterpret_cast<const char*>(data), size);
  chunk += "\r\n";
  return sendAll(fd, chunk.data(), chunk.size());
}

bool LoopbackHttpServer::sendReply(int fd, const RecordedRequest& request, const HttpReply& reply, bool close) {
  const bool head = request.method == "HEAD";
  const bool chunked = reply.chunked && !head;
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonFor(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
  text += chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  text += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  size_t bodyBytes = head ? 0 : reply.body.size();
  // Without chunks, the length above still names the whole body: of 1001 bytes 500 are sent, then
  // the connection closes and the client finds the body short.
  if (reply.cut == HttpReply::Cut::InsideBody) bodyBytes /= 2;
  const uint8_t* body = reply.body.data();
  if (!chunked) {
    // One send: a head and a body sent apart wait on the client's delayed ACK.
    text.append(reinterpret_cast<const char*>(body), bodyBytes);
    return sendAll(fd, text.data(), text.size()) && !close && reply.cut != HttpReply::Cut::InsideBody;
  }
  if (!sendAll(fd, text.data(), text.size())) return false;
  // With a body of 1000 and a pauseAfter of 300, 300 bytes go out, the reply waits while held,
  // then 700 follow. A pauseAfter past the end is cut to the body's size; 0 gives an empty first
  // piece and no wait.
  const size_t pause = reply.pauseAfter > 0 ? std::min(reply.pauseAfter, bodyBytes) : 0;
  if (!sendChunk(fd, body, pause)) return false;
  if (pause > 0) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || !heldBodies_.count(request.path); });
  }
  if (!sendChunk(fd, body + pause, bodyBytes - pause)) return false;
  if (reply.cut == HttpReply::Cut::InsideBody) return false;
  return sendAll(fd, "0\r\n\r\n", 5) && !close;
}

}  // namespace inkmoor_test

// One thread accepts (polling so that it notices the stop), one thread per
// connection reads the request head, answers and closes.
#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace inkmoor_test {

LoopbackHttpServer::LoopbackHttpServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [path, route] : routes_) route.held = false;
  }
  changed_.notify_all();
  acceptThread_.join();
  for (auto& t : connections_) t.join();
  ::close(listenFd_);
}

void LoopbackHttpServer::serve(const std::string& path, std::vector<uint8_t> body, int status) {
  std::lock_guard lock(mutex_);
  routes_[path].body = std::move(body);
  routes_[path].status = status;
}

void LoopbackHttpServer::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  routes_[path].held = true;
}

void LoopbackHttpServer::release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    routes_[path].held = false;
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
  return total_;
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
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { handle(fd); });
  }
}

void LoopbackHttpServer::handle(int fd) {
  std::string head;
  char buf[1024];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  // "GET /path HTTP/1.1"
  size_t a = head.find(' '), b = a == std::string::npos ? a : head.find(' ', a + 1);
  std::string path = b == std::string::npos ? "" : head.substr(a + 1, b - a - 1);
  Route route{{}, 404, false};
  {
    std::unique_lock lock(mutex_);
    counts_[path]++;
    total_++;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopping_ || !routes_.count(path) || !routes_[path].held; });
    if (auto it = routes_.find(path); it != routes_.end()) route = it->second;
  }
  std::string reply = "HTTP/1.1 " + std::to_string(route.status) + (route.status < 400 ? " OK" : " Error") +
                      "\r\nContent-Length: " + std::to_string(route.body.size()) +
                      "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  reply.append(route.body.begin(), route.body.end());
  size_t sent = 0;
  while (sent < reply.size()) {
    ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace inkmoor_test

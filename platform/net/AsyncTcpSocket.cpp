// The I/O thread of AsyncTcpSocket: resolve, connect without blocking, then
// send the queued writes in order, sleeping in poll() on the socket and on a
// wake pipe, so that a new write or disconnect() is seen at once.
#include "platform/net/AsyncTcpSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
// Opens one TCP connection per object and sends queued writes from a single I/O thread, which
// takes its orders through a mutex-guarded queue, an atomic stop flag and a wake pipe.
// connectToHost() starts the thread in run(), which connects and then loops: send all that is
// queued, sleep until the socket or the pipe stirs, throw away what came in. Whatever ends that
// loop leads to the same end: the socket is closed, stopped_ is set and the disconnect is
// reported. Results leave the thread only through report(), which posts them to the delegate's
// queue. Time limits are measured on the steady clock, so a change of the system time does not
// move them.
double clockNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

AsyncTcpSocket::AsyncTcpSocket(std::weak_ptr<AsyncTcpSocketDelegate> delegate, dispatch_queue_t delegateQueue)
    : delegate_(std::move(delegate)), queue_(std::move(delegateQueue)) {}

// The order matters: disconnect() wakes the thread, join() waits for it to leave run(), and only
// then are the pipe ends closed, since the thread polls and reads wake_[0] until it ends.
AsyncTcpSocket::~AsyncTcpSocket() {
  disconnect();
  if (thread_.joinable()) thread_.join();
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

bool AsyncTcpSocket::connectToHost(const std::string& host, uint16_t port, double timeout, std::string* error) {
  // started_ is never set back, so an object makes one connection in its life; a new one needs a
  // new object.
  if (started_.exchange(true)) {
    if (error) *error = "Attempting to connect while connected or accepting connections.";
    return false;
  }
  // Non-blocking at both ends: the loop in waitFor() that empties the pipe ends with EAGAIN
  // instead of hanging, and a caller of writeData() or disconnect() is not held up by a full pipe.
  // A byte that no longer fits is no loss, because the unread ones already wake the thread.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (error) *error = std::strerror(errno);
    stopped_ = true;
    return false;
  }
  // Host and port are stored before the thread starts, so it can read them without the lock.
  host_ = host;
  port_ = port;
  thread_ = std::thread([this, timeout] { run(timeout); });
  return true;
}

void AsyncTcpSocket::writeData(std::vector<uint8_t> data, double timeout, long tag) {
  {
    // stopped_ is tested under the lock with which disconnect() sets it and clears the queue, so
    // no write can slip in behind that clearing.
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    writes_.push_back({std::move(data), timeout, tag});
  }
  if (wake_[1] >= 0) (void)!write(wake_[1], "w", 1);
}

void AsyncTcpSocket::disconnect() {
  {
    std::lock_guard lock(mutex_);
    // The flag goes up before the wake byte is written: the thread that wakes on the byte then
    // finds stopped_ set. A second call returns here and sends no byte.
    if (stopped_.exchange(true)) return;
    writes_.clear();
  }
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
}

void AsyncTcpSocket::report(std::function<void(AsyncTcpSocketDelegate&)> call) {
  // The weak pointer is locked only when the block runs on the queue, so a delegate that has gone
  // by then is skipped, and a living one is held for the length of the call.
  dispatch_async(queue_, [weak = delegate_, call = std::move(call)] {
    if (auto delegate = weak.lock()) call(*delegate);
  });
}

// Waits for `events` on fd, or for the wake pipe; false on time-out, error
// or a stop request.
bool AsyncTcpSocket::waitFor(int fd, short events, double timeout, std::string* error) {
  // A fixed deadline, because the loop may go round several times: with a time-out of 5 s and a
  // wake byte after 3 s, the next poll gets the remaining 2 s and not a fresh 5.
  const double deadline = timeout > 0 ? clockNow() + timeout : 0;
  while (!stopped_) {
    pollfd fds[2] = {{fd, events, 0}, {wake_[0], POLLIN, 0}};
    int wait = -1;
    if (timeout > 0) {
      const double left = deadline - clockNow();
      if (left <= 0) {
        *error = "Operation timed out";
        return false;
      }
      // Rounded up by a millisecond: 0.4 ms left would otherwise become 0, and poll() would return
      // at once and spin until the deadline.
      wait = static_cast<int>(left * 1000) + 1;
    }
    if (poll(fds, 2, wait) < 0 && errno != EINTR) {
      *error = std::strerror(errno);
      return false;
    }
    if (fds[1].revents) {
      char sink[64];
      while (read(wake_[0], sink, sizeof sink) > 0) {
      }
      // Only the idle wait in run() asks for POLLIN, and it returns so that drainWrites() can look
      // at the queue. A wait for POLLOUT stays in the loop, as a new write does not make the
      // socket writable.
      if (events == POLLIN) return !stopped_;  // a new write woke the idle thread
    }
    // A hang-up counts as an error only when the awaited event is missing. If it comes together
    // with POLLIN or POLLOUT, the caller goes on and learns more from recv() or SO_ERROR.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL) && !(fds[0].revents & events)) {
      *error = "Socket closed by remote peer";
      return false;
    }
    if (fds[0].revents & events) return true;
  }
  return false;
}

int AsyncTcpSocket::openConnection(double timeout, std::string* error) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  const std::string service = std::to_string(port_);
  if (int rc = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); rc != 0) {
    *error = gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // Tries the resolved addresses in order until one connects; a failed socket is closed and fd set
  // back to -1, which keeps the loop going.
  for (addrinfo* a = found; a && fd < 0 && !stopped_; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && waitConnected(fd, timeout, error)))
      break;
    if (error->empty()) *error = std::strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

bool AsyncTcpSocket::waitConnected(int fd, double timeout, std::string* error) {
  if (!waitFor(fd, POLLOUT, timeout, error)) return false;
  int soError = 0;
  socklen_t len = sizeof soError;
  // Writable only means that the connection attempt is over; SO_ERROR tells whether it succeeded,
  // and 0 means it did.
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
  if (soError != 0) *error = std::strerror(soError);
  return soError == 0;
}

// Sends the whole write, however many pieces the kernel takes it in; of 10 bytes with 4 accepted,
// the next send() starts at byte 4. The time limit runs from here, not from writeData(). An empty
// write succeeds without a send().
bool AsyncTcpSocket::sendOne(int fd, const Write& w, std::string* error) {
  size_t done = 0;
  const double deadline = w.timeout > 0 ? clockNow() + w.timeout : 0;
  while (done < w.bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = send(fd, w.bytes.data() + done, w.bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      *error = std::strerror(errno);
      return false;
    }
    const double left = w.timeout > 0 ? deadline - clockNow() : 0;
    // An expired limit must be caught here, because waitFor() takes zero or less to mean no limit
    // at all.
    if (w.timeout > 0 && left <= 0) {
      *error = "Operation timed out";
      return false;
    }
    if (!waitFor(fd, POLLOUT, left, error)) return false;
  }
  return true;
}

bool AsyncTcpSocket::drainWrites(int fd, std::string* error) {
  for (;;) {
    Write next;
    {
      std::lock_guard lock(mutex_);
      if (stopped_ || writes_.empty()) return !stopped_;
      // The write is moved out and sent with the lock released, so writeData() and disconnect() do
      // not wait for the network.
      next = std::move(writes_.front());
      writes_.pop_front();
    }
    if (!sendOne(fd, next, error)) return false;
    report([this, tag = next.tag](AsyncTcpSocketDelegate& d) { d.socketDidWrite(this, tag); });
  }
}

// This client reads nothing: what the peer sends is dropped; false once the
// peer has closed its side.
bool AsyncTcpSocket::discardIncoming(int fd) {
  char sink[4096];
  // Reads until nothing is left, since poll() would report leftover bytes again at once and the
  // idle thread would not sleep.
  for (;;) {
    const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
  }
}

void AsyncTcpSocket::run(double timeout) {
  std::string error;
  const int fd = openConnection(timeout, &error);
  if (fd >= 0) {
    connected_ = true;
    report([this](AsyncTcpSocketDelegate& d) { d.socketDidConnect(this, host_, port_); });
    // The queue is drained before the first sleep, which sends the writes made while the
    // connection was still being set up.
    while (drainWrites(fd, &error) && waitFor(fd, POLLIN, 0, &error) && discardIncoming(fd)) {
    }
    connected_ = false;
    close(fd);
  }
  stopped_ = true;
  report([this, error](AsyncTcpSocketDelegate& d) { d.socketDidDisconnect(this, error); });
}

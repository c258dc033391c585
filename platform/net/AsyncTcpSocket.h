#pragma once
// An asynchronous TCP client socket: connect with a time-out, writes queued
// in order (those made before the connection is up wait for it), each write
// with its own time-out. One I/O thread per socket does the work; the
// delegate hears of it on the queue it named (the socket pointer it is
// given identifies the socket; it may be gone by then). disconnect() never waits on
// the network: it wakes the thread, which closes at once.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch.h"

class AsyncTcpSocket;

class AsyncTcpSocketDelegate {
 public:
  virtual ~AsyncTcpSocketDelegate() = default;
  virtual void socketDidConnect(AsyncTcpSocket*, const std::string& /*host*/, uint16_t /*port*/) {}
  virtual void socketDidWrite(AsyncTcpSocket*, long /*tag*/) {}
  // error is "" after disconnect() or an orderly close by the peer.
  virtual void socketDidDisconnect(AsyncTcpSocket*, const std::string& /*error*/) {}
};

class AsyncTcpSocket {
 public:
  AsyncTcpSocket(std::weak_ptr<AsyncTcpSocketDelegate> delegate, dispatch_queue_t delegateQueue);
  ~AsyncTcpSocket();
  AsyncTcpSocket(const AsyncTcpSocket&) = delete;
  AsyncTcpSocket& operator=(const AsyncTcpSocket&) = delete;

  // Starts connecting (the name is resolved on the I/O thread); false when
  // a connection was already begun. timeout <= 0: none.
  bool connectToHost(const std::string& host, uint16_t port, double timeout, std::string* error = nullptr);
  // Queues bytes; timeout <= 0 waits as long as it takes. A write that
  // times out drops the connection.
  void writeData(std::vector<uint8_t> data, double timeout, long tag);
  // Closes now; queued writes are dropped. Safe to call more than once.
  void disconnect();
  bool isConnected() const { return connected_; }
  bool isDisconnected() const { return !started_ || stopped_; }

 private:
  struct Write {
    std::vector<uint8_t> bytes;
    double timeout;
    long tag;
  };
  void run(double timeout);
  int openConnection(double timeout, std::string* error);
  bool waitConnected(int fd, double timeout, std::string* error);
  bool drainWrites(int fd, std::string* error);
  bool discardIncoming(int fd);
  bool sendOne(int fd, const Write& write, std::string* error);
  bool waitFor(int fd, short events, double timeout, std::string* error);
  void report(std::function<void(AsyncTcpSocketDelegate&)> call);

  std::weak_ptr<AsyncTcpSocketDelegate> delegate_;
  dispatch_queue_t queue_;
  std::mutex mutex_;
  std::deque<Write> writes_;
  std::atomic<bool> connected_{false}, started_{false}, stopped_{false};
  int wake_[2] = {-1, -1};
  std::string host_;
  uint16_t port_ = 0;
  std::thread thread_;
};

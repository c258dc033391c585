#pragma once
// Between a connection object and the server's socket for its request:
// whether the request waits for its body (suspended), whether the body is
// ready, and whether the request is over. Guarded by its mutex; the
// connection resumes a waiting request through http_connection_link_ready,
// with the server's resume function.
#include <mutex>

struct MHD_Connection;

struct HTTPConnectionLink {
  std::mutex mutex;
  MHD_Connection* socket = nullptr;
  bool suspended = false;  // the server waits for the body
  bool available = false;  // the body is ready
  bool closed = false;     // the request is over, or the server stops
  void (*resume)(MHD_Connection*) = nullptr;  // set by the server
};

// Marks the body ready and resumes the request when it waits (any thread).
void http_connection_link_ready(HTTPConnectionLink& link);

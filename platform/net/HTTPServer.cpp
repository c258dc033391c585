// libmicrohttpd runs a pool of four polling threads; a request's choice of
// response runs synchronously on its connection's queue from one of them.
// Request paths reach the connection undecoded (the unescaper is the
// identity) so that decoding happens once, in http_path_resolve. A parked
// request is resumed only while it is parked, and every parked request is
// resumed before the daemon stops, as libmicrohttpd requires.
#include "platform/net/HTTPServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstdarg>
#include <cstring>

#include "platform/net/HTTPDataResponse.h"
#include "platform/net/HTTPLog.h"
#include "platform/net/NSNetService.h"
#include "platform/net/http_connection_link.h"

namespace {

// Runs the libmicrohttpd daemon and carries each request from its first callback to its end.
// begin() creates the connection object and its link, access() obtains the response and either
// sends or parks it, and requestEnded() cleans up. The links of running requests are kept in a set
// under the server's mutex, so that stop() can find the parked ones; each link has its own mutex
// for its flags and socket. Both mutexes are taken one after the other, not nested.
constexpr unsigned kThreads = 4;
constexpr unsigned kIdleSeconds = 60;

// The daemon's last complaint on this thread: the reason a start failed.
thread_local std::string t_last_error;

// The body is a local buffer, so the library must copy it. Queuing takes a reference of its own,
// which is why the reply is released here whether or not it was queued.
MHD_Result sendResponse(MHD_Connection* socket, HTTPResponse& response) {
  response.setOffset(0);
  NSBytes body = response.readDataOfLength(response.contentLength());
  MHD_Response* reply = MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
  if (!reply) return MHD_NO;
  for (const auto& [name, value] : response.httpHeaders()) MHD_add_response_header(reply, name.c_str(), value.c_str());
  const MHD_Result queued = MHD_queue_response(socket, unsigned(response.status()), reply);
  MHD_destroy_response(reply);
  return queued;
}

}  // namespace

// Lives from begin() to requestEnded(), with the library's context pointer as its only owner in
// between.
struct HTTPServer::Request {
  std::shared_ptr<HTTPConnection> connection;
  std::shared_ptr<HTTPResponse> response;
};

struct HTTPServerCallbacks {
  static size_t keepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

  static void log(void*, const char* fmt, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, args);
    // Kept per thread so that start() can read the reason after a failed MHD_start_daemon(), which
    // complains on the calling thread.
    t_last_error = line;
    while (!t_last_error.empty() && t_last_error.back() == '\n') t_last_error.pop_back();
    HTTPLog::log("HTTP server: %s", t_last_error.c_str());
  }

  static MHD_Result access(void* cls, MHD_Connection* socket, const char* url, const char* method, const char*,
                           const char*, size_t* uploadSize, void** context) {
    auto* server = static_cast<HTTPServer*>(cls);
    auto* request = static_cast<HTTPServer::Request*>(*context);
    // The library calls this several times for one request: first with an empty context, then for
    // each piece of a body, then with size 0, and once more after a parked request is resumed.
    if (!request) return begin(*server, socket, context);
    if (*uploadSize) {  // a body is read and dropped: no route takes one
      *uploadSize = 0;
      return MHD_YES;
    }
    // Chosen once and kept, so the call that follows a resume sends the same response instead of
    // asking the connection again.
    if (!request->response) {
      const std::string verb(method), path(url);
      auto connection = request->connection;
      // The block borrows local variables by reference, which works because dispatch_sync returns
      // only after it has run.
      dispatch_sync(connection->connectionQueue(),
                    [&] { request->response = connection->httpResponseForMethod(verb, path); });
      if (!request->response) request->response = HTTPDataResponse::errorWithStatus(404);
    }
    HTTPConnectionLink& link = *request->connection->link_;
    {
      std::lock_guard lock(link.mutex);
      if (link.closed) return MHD_NO;
      // Test and suspension happen under one lock. A body that gets ready earlier has set
      // available, and one that gets ready later finds suspended set and resumes; without the lock
      // the signal could fall between the two and the request would stay parked.
      if (request->response->delayResponseHeaders() && !link.available) {
        link.suspended = true;
        MHD_suspend_connection(socket);
        return MHD_YES;
      }
    }
    return sendResponse(socket, *request->response);
  }

  static MHD_Result begin(HTTPServer& server, MHD_Connection* socket, void** context) {
    auto connection = server.factory_ ? server.factory_() : std::make_shared<HTTPConnection>();
    if (!connection) return MHD_NO;
    connection->documentRoot_ = server.documentRoot_;
    connection->link_ = std::make_shared<HTTPConnectionLink>();
    connection->link_->socket = socket;
    connection->link_->resume = &MHD_resume_connection;
    {
      std::lock_guard lock(server.mutex_);
      // Checked under the same lock as the insertion: a request is either in the set that stop()
      // copies, or refused here.
      if (server.stopping_) return MHD_NO;
      server.links_.insert(connection->link_);
    }
    *context = new HTTPServer::Request{std::move(connection), nullptr};
    return MHD_YES;
  }

  static void completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto* request = static_cast<HTTPServer::Request*>(*context);
    // A request that begin() refused has no context, so there is nothing to clean up.
    if (!request) return;
    *context = nullptr;
    static_cast<HTTPServer*>(cls)->requestEnded(request);
  }
};

HTTPServer::HTTPServer() = default;

HTTPServer::~HTTPServer() { stop(); }

void HTTPServer::setDocumentRoot(const std::string& folder) {
  std::string root = folder;
  // A relative folder is fixed against the working directory of this moment: "www/" in "/srv"
  // becomes "/srv/www", whatever the directory is later.
  if (!root.empty() && root.front() != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  documentRoot_ = root;
}

bool HTTPServer::start(NSErrorPtr* error) {
  if (daemon_) return true;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // Without an interface the server listens on every IPv4 address; a given one must be numeric, as
  // names are not resolved here.
  if (!interface_.empty() && ::inet_pton(AF_INET, interface_.c_str(), &address.sin_addr) != 1) {
    if (error) *error = NSError::errorWithDomain("HTTPServer", 1, "Not an IPv4 address: " + interface_);
    return false;
  }
  t_last_error.clear();
  daemon_ = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG, port_, nullptr, nullptr,
      &HTTPServerCallbacks::access, this, MHD_OPTION_EXTERNAL_LOGGER, &HTTPServerCallbacks::log, nullptr,
      MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_THREAD_POOL_SIZE, kThreads, MHD_OPTION_CONNECTION_TIMEOUT,
      kIdleSeconds, MHD_OPTION_UNESCAPE_CALLBACK, &HTTPServerCallbacks::keepEscapes, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &HTTPServerCallbacks::completed, this, MHD_OPTION_END);
  if (!daemon_) {
    const std::string reason = t_last_error.empty() ? "The server could not be started." : t_last_error;
    if (error) *error = NSError::errorWithDomain("HTTPServer", 2, reason);
    return false;
  }
  // With port 0 the system picks a free port, so the daemon is asked for the real one, which is
  // then logged and announced.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  listening_ = info ? info->port : port_;
  HTTPLog::log("Started HTTP server on port %u", unsigned(listening_));
  if (!type_.empty()) {
    service_ = std::make_unique<NSNetService>("", type_, name_, listening_);
    service_->publish();
  }
  return true;
}

void HTTPServer::stop() {
  if (!daemon_) return;
  service_.reset();
  std::set<std::shared_ptr<HTTPConnectionLink>> links;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    links = links_;
  }
  for (const auto& link : links) {
    std::lock_guard lock(link->mutex);
    // Closed is set before the resume, so the access() call that follows ends the request with
    // MHD_NO instead of sending or parking again.
    link->closed = true;
    if (link->suspended && link->socket) MHD_resume_connection(link->socket);
    link->suspended = false;
  }
  // No lock may be held here: stopping waits for the polling threads, and their completion
  // callbacks take both mutexes.
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  listening_ = 0;
  std::lock_guard lock(mutex_);
  // Reset only once the old daemon is gone, so that a later start() accepts requests again.
  stopping_ = false;
  HTTPLog::log("Stopped HTTP server");
}

bool HTTPServer::isRunning() const { return daemon_ != nullptr; }

uint16_t HTTPServer::listeningPort() const { return listening_; }

void HTTPServer::requestEnded(Request* request) {
  // A copy of the pointer, so the link outlives the request while it is marked closed and taken
  // out of the set. From then on a late signal that the body is ready does nothing.
  const auto link = request->connection->link_;
  {
    std::lock_guard lock(link->mutex);
    link->closed = true;
    link->suspended = false;
    link->socket = nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    links_.erase(link);
  }
  // Called with both locks released. There is no response if the request ended before one was
  // chosen.
  if (request->response) request->response->connectionDidClose();
  delete request;
}

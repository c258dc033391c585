#pragma once
// The embedded HTTP server, over libmicrohttpd: a small pool of threads
// takes requests; each request gets one object of the connection class,
// whose choice of response runs on that connection's queue. A response
// that delays its headers parks the request (it costs no thread) until
// its connection hears that the body is ready. The server is published on
// the local network under its service type while it runs (NSNetService).
//
//   auto server = HTTPServer::make();
//   server->setConnectionClass<MyConnection>();
//   server->setType("_http._tcp.");
//   server->setDocumentRoot(folder);
//   server->setPort(0);                       // any free port
//   if (!server->start(&error)) ...
//   server->listeningPort();
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/net/HTTPConnection.h"

struct MHD_Daemon;
class NSNetService;

class HTTPServer : public std::enable_shared_from_this<HTTPServer> {
 public:
  using ConnectionFactory = std::function<std::shared_ptr<HTTPConnection>()>;

  static std::shared_ptr<HTTPServer> make() { return std::make_shared<HTTPServer>(); }
  HTTPServer();
  ~HTTPServer();  // stops

  template <class T>
  void setConnectionClass() {
    setConnectionFactory([] { return std::make_shared<T>(); });
  }
  void setConnectionFactory(ConnectionFactory factory) { factory_ = std::move(factory); }
  // The Bonjour service type ("_http._tcp."); "" publishes nothing.
  const std::string& type() const { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  // The published name; "" is the host's.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // Made absolute, without a trailing "/".
  const std::string& documentRoot() const { return documentRoot_; }
  void setDocumentRoot(const std::string& folder);
  // 0: any free port.
  uint16_t port() const { return port_; }
  void setPort(uint16_t port) { port_ = port; }
  // The IPv4 address to listen on; "" for every interface.
  const std::string& interface() const { return interface_; }
  void setInterface(std::string address) { interface_ = std::move(address); }

  // Listens and publishes; false with the reason in `error` when the port
  // cannot be had. A running server is left as it is.
  bool start(NSErrorPtr* error);
  // Ends every request (parked ones too) and closes the port.
  void stop();
  bool isRunning() const;
  // The port it listens on; 0 when stopped.
  uint16_t listeningPort() const;
  // The service published for it while it runs; none when stopped.
  const NSNetService* netService() const { return service_.get(); }

  struct Request;  // one request in flight (HTTPServer.cpp)

 private:
  friend struct HTTPServerCallbacks;
  void requestEnded(Request* request);

  ConnectionFactory factory_;
  std::string type_, name_, documentRoot_, interface_;
  uint16_t port_ = 0;
  uint16_t listening_ = 0;
  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<NSNetService> service_;
  mutable std::mutex mutex_;
  std::set<std::shared_ptr<HTTPConnectionLink>> links_;  // requests in flight
  bool stopping_ = false;
};

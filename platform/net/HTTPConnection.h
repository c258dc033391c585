#pragma once
// One request to the embedded HTTP server (HTTPServer.h), an object of the
// server's connection class. A subclass chooses the response; the base
// offers what the choice needs: the document root, the file a request path
// names there, redirects and the default file response; and it takes word,
// from any thread, that a delayed response's body is ready.
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/dispatch.h"
#include "platform/net/HTTPResponse.h"

struct HTTPConnectionLink;

class HTTPConnection : public std::enable_shared_from_this<HTTPConnection> {
 public:
  HTTPConnection();
  virtual ~HTTPConnection();

  // Runs on the connection's queue; the method is "GET", "HEAD", ... and
  // the path is the request's, undecoded, without its query. By default
  // the default response.
  virtual std::shared_ptr<HTTPResponse> httpResponseForMethod(const std::string& method, const std::string& path);

  // The file under the document root that the request path names once it
  // is decoded and resolved (http_path.h); nothing when it would leave the
  // root, and for a folder without an "index.html" (its index otherwise).
  // The file need not exist.
  std::optional<std::string> filePathForURI(const std::string& path) const;
  // Absolute, without a trailing "/".
  const std::string& documentRoot() const { return documentRoot_; }
  // Set by the server for each request (absolute, no trailing "/").
  void setDocumentRoot(std::string root) { documentRoot_ = std::move(root); }
  // The serial queue this connection's choice runs on.
  const dispatch_queue_t& connectionQueue() const { return queue_; }

  // The delayed response's body is ready: the server sends it. Any thread;
  // nothing happens once the request is over.
  void responseHasAvailableData(const std::shared_ptr<HTTPResponse>& response);
  // 302 Found to the address.
  std::shared_ptr<HTTPResponse> redirectResponse(const std::string& url) const;
  // The regular file the path names, read whole; 404 for anything else,
  // also for a link that leads out of the root.
  std::shared_ptr<HTTPResponse> defaultResponseForMethod(const std::string& method, const std::string& path) const;

 private:
  friend class HTTPServer;
  friend struct HTTPServerCallbacks;
  std::string documentRoot_;
  dispatch_queue_t queue_;
  std::shared_ptr<HTTPConnectionLink> link_;
};

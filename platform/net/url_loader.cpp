// One thread owns the multi handle and every easy handle: other threads
// only queue starts and cancels under a lock and wake the thread, so
// libcurl is never entered from two threads. Time-outs are kept here, on
// the steady clock, against each transfer's last progress, so a stalled
// server is left after the idle time-out however long it would stall.
#include "platform/net/url_loader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/net/curl_library.h"
#include "platform/net/url_error.h"

namespace {

double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Transfer {
  uint64_t id = 0;
  LoaderRequest request;
  std::shared_ptr<LoaderClient> client;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  size_t bodyOffset = 0;
  int64_t lastSent = -1;
  double started = 0, lastProgress = 0;
  bool clientAborted = false;
};

long errorCodeFor(CURLcode code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return NSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return NSURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return NSURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return NSURLErrorTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION: return NSURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return NSURLErrorSecureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return NSURLErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return NSURLErrorBadServerResponse;
    default: return NSURLErrorUnknown;
  }
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->lastProgress = steadyNow();
  if (t->client->onHeaderLine(std::string_view(data, size * count))) return size * count;
  t->clientAborted = true;
  return 0;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->lastProgress = steadyNow();
  if (t->client->onBody(reinterpret_cast<const uint8_t*>(data), size * count)) return size * count;
  t->clientAborted = true;
  return 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const NSBytes& body = *t->request.body;
  const size_t n = std::min(size * count, body.size() - t->bodyOffset);
  std::copy_n(body.data() + t->bodyOffset, n, reinterpret_cast<uint8_t*>(buffer));
  t->bodyOffset += n;
  t->lastProgress = steadyNow();
  return n;
}

// A retry on a connection the server had closed sends the body again.
int onSeek(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > t->request.body->size())
    return CURL_SEEKFUNC_CANTSEEK;
  t->bodyOffset = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request.body && ulnow != t->lastSent) {
    t->lastSent = ulnow;
    t->lastProgress = steadyNow();
    t->client->onUploadProgress(ulnow, ultotal > 0 ? ultotal : static_cast<int64_t>(t->request.body->size()));
  }
  return 0;
}

void setMethodAndBody(const CurlLibrary& c, Transfer& t) {
  CURL* e = t.easy;
  const std::string& m = t.request.method;
  const bool withBody = t.request.body && m != "GET" && m != "HEAD";
  if (m == "HEAD") {
    c.easySetopt(e, CURLOPT_NOBODY, 1L);
  } else if (m == "POST") {
    c.easySetopt(e, CURLOPT_POST, 1L);
    c.easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(withBody ? t.request.body->size() : 0));
  } else if (withBody) {
    c.easySetopt(e, CURLOPT_UPLOAD, 1L);
    c.easySetopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.request.body->size()));
  } else {
    c.easySetopt(e, CURLOPT_HTTPGET, 1L);
  }
  if (m != "GET" && m != "HEAD" && m != "POST") c.easySetopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  if (withBody) {
    c.easySetopt(e, CURLOPT_READFUNCTION, onRead);
    c.easySetopt(e, CURLOPT_READDATA, &t);
    c.easySetopt(e, CURLOPT_SEEKFUNCTION, onSeek);
    c.easySetopt(e, CURLOPT_SEEKDATA, &t);
  } else {
    t.request.body.reset();
  }
}

bool configure(const CurlLibrary& c, Transfer& t) {
  CURL* e = t.easy = c.easyInit();
  if (!e) return false;
  c.easySetopt(e, CURLOPT_URL, t.request.url.c_str());
  c.easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  c.easySetopt(e, CURLOPT_NOSIGNAL, 1L);
  c.easySetopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");  // loopback never goes through a proxy
  c.easySetopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  c.easySetopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // A trust store of the caller's instead of the system's (tests with a
  // certificate of their own).
  if (const char* ca = std::getenv("INKMOOR_CA_FILE"); ca && *ca) c.easySetopt(e, CURLOPT_CAINFO, ca);
  c.easySetopt(e, CURLOPT_PRIVATE, &t);
  for (const std::string& line : t.request.headerLines) t.headers = c.slistAppend(t.headers, line.c_str());
  t.headers = c.slistAppend(t.headers, "Expect:");  // no 100-continue round trip before a body
  c.easySetopt(e, CURLOPT_HTTPHEADER, t.headers);
  c.easySetopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  c.easySetopt(e, CURLOPT_HEADERDATA, &t);
  c.easySetopt(e, CURLOPT_WRITEFUNCTION, onWrite);
  c.easySetopt(e, CURLOPT_WRITEDATA, &t);
  c.easySetopt(e, CURLOPT_NOPROGRESS, 0L);
  c.easySetopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  c.easySetopt(e, CURLOPT_XFERINFODATA, &t);
  setMethodAndBody(c, t);
  return true;
}

class Loader {
 public:
  static constexpr double kExpiryStep = 0.05;

  static Loader& shared() {
    static Loader* loader = new Loader();  // never destroyed: its thread runs to the end of the process
    return *loader;
  }

  uint64_t start(LoaderRequest request, std::shared_ptr<LoaderClient> client) {
    const CurlLibrary& c = curl_library();
    if (!c.loaded()) {
      client->onDone(NSURLErrorUnknown, c.loadError);
      return 0;
    }
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->client = std::move(client);
    std::lock_guard lock(mutex_);
    t->id = ++lastId_;
    const uint64_t id = t->id;
    starts_.push_back(std::move(t));
    wakeLocked();
    return id;
  }

  void cancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    cancels_.push_back(id);
    wakeLocked();
  }

 private:
  void wakeLocked() {
    const CurlLibrary& c = curl_library();
    if (!multi_) {
      multi_ = c.multiInit();
      c.multiSetopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
      std::thread([this] { run(); }).detach();
    }
    // One wake-up per batch: a burst of starts is taken in one go.
    if (!wakePending_) c.multiWakeup(multi_);
    wakePending_ = true;
  }

  // Deadlines are looked at every 50 ms, not on every event: with a
  // thousand transfers queued, a walk over all of them per event would be
  // most of the loop's work.
  void run() {
    double nextExpiry = 0;
    for (;;) {
      takeQueued();
      int running = 0;
      lib().multiPerform(multi_, &running);
      readFinished();
      const double now = steadyNow();
      if (now >= nextExpiry) {
        expire(now);
        nextExpiry = now + kExpiryStep;
      }
      const double wait = active_.empty() ? 1.0 : nextExpiry - now;
      int ready = 0;
      lib().multiPoll(multi_, nullptr, 0, std::max(1, static_cast<int>(wait * 1000) + 1), &ready);
    }
  }

  static const CurlLibrary& lib() { return curl_library(); }

  void takeQueued() {
    std::vector<std::unique_ptr<Transfer>> starts;
    std::vector<uint64_t> cancels;
    {
      std::lock_guard lock(mutex_);
      starts.swap(starts_);
      cancels.swap(cancels_);
      wakePending_ = false;
    }
    for (auto& t : starts) {
      t->started = t->lastProgress = steadyNow();
      if (!configure(lib(), *t)) {
        finish(std::move(t), NSURLErrorUnknown, "cannot start a transfer");
        continue;
      }
      lib().multiAddHandle(multi_, t->easy);
      const uint64_t id = t->id;
      active_[id] = std::move(t);
    }
    for (uint64_t id : cancels) end(id, NSURLErrorCancelled);
  }

  void readFinished() {
    int left = 0;
    while (CURLMsg* msg = lib().multiInfoRead(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      lib().easyGetinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      const CURLcode result = msg->data.result;
      long code = errorCodeFor(result);
      std::string detail;
      if (code == NSURLErrorUnknown && !t->clientAborted) detail = lib().easyStrerror(result);
      end(t->id, code, detail);
    }
  }

  void expire(double now) {
    std::vector<uint64_t> late;
    for (const auto& [id, t] : active_) {
      if (now - t->lastProgress > t->request.idleTimeout || now - t->started > t->request.totalTimeout)
        late.push_back(id);
    }
    for (uint64_t id : late) end(id, NSURLErrorTimedOut);
  }

  void end(uint64_t id, long code, const std::string& detail = {}) {
    auto it = active_.find(id);
    if (it == active_.end()) return;  // ended already
    std::unique_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);
    lib().multiRemoveHandle(multi_, t->easy);
    finish(std::move(t), code, detail);
  }

  void finish(std::unique_ptr<Transfer> t, long code, const std::string& detail) {
    if (t->easy) lib().easyCleanup(t->easy);
    if (t->headers) lib().slistFreeAll(t->headers);
    t->client->onDone(code, detail);
  }

  std::mutex mutex_;
  CURLM* multi_ = nullptr;
  bool wakePending_ = false;  // a wake-up was sent and the queue not yet taken
  uint64_t lastId_ = 0;
  std::vector<std::unique_ptr<Transfer>> starts_;
  std::vector<uint64_t> cancels_;
  std::unordered_map<uint64_t, std::unique_ptr<Transfer>> active_;  // loader thread only
};

}  // namespace

uint64_t url_loader_start(LoaderRequest request, std::shared_ptr<LoaderClient> client) {
  return Loader::shared().start(std::move(request), std::move(client));
}

void url_loader_cancel(uint64_t id) {
  if (id != 0) Loader::shared().cancel(id);
}


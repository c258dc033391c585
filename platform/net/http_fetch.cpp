// libcurl, loaded on the first fetch rather than when the program starts:
// with the libraries it pulls in (TLS, Kerberos, LDAP, SSH, ...) it is a
// third of the shared libraries the program would load, and loading them
// costs every start of the program (and of every test) about ten
// milliseconds, while most runs never fetch anything. The process-wide
// initialisation is done once; each fetch has its own easy handle, so
// fetches on several threads share nothing.
#include "platform/net/http_fetch.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <string>

namespace {

// The few entry points a fetch uses, from the library loaded at run time.
struct Curl {
  std::string loadError;  // empty once every entry point is found
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
};

template <class Fn>
bool bind(void* lib, const char* name, Fn*& fn) {
  fn = reinterpret_cast<Fn*>(dlsym(lib, name));
  return fn != nullptr;
}

Curl loadCurl() {
  Curl c;
  void* lib = nullptr;
  for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"})
    if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
  if (!lib) {
    const char* why = dlerror();
    c.loadError = std::string("cannot load the network library (libcurl): ") + (why ? why : "not found");
    return c;
  }
  // Never closed: the library stays for the life of the process.
  if (!(bind(lib, "curl_global_init", c.globalInit) && bind(lib, "curl_easy_init", c.easyInit) &&
        bind(lib, "curl_easy_setopt", c.easySetopt) && bind(lib, "curl_easy_perform", c.easyPerform) &&
        bind(lib, "curl_easy_getinfo", c.easyGetinfo) && bind(lib, "curl_easy_cleanup", c.easyCleanup) &&
        bind(lib, "curl_easy_strerror", c.easyStrerror))) {
    c.loadError = "the network library (libcurl) lacks an entry point";
    return c;
  }
  c.globalInit(CURL_GLOBAL_DEFAULT);
  return c;
}

const Curl& curlLibrary() {
  static const Curl c = loadCurl();
  return c;
}

struct Sink {
  NSBytes bytes;
  size_t maxBytes = 0;
  bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->bytes.size() + n > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  sink->bytes.insert(sink->bytes.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
  return n;
}

}  // namespace

HttpFetchResult http_fetch(const std::string& url, const HttpFetchOptions& options) {
  HttpFetchResult result;
  const Curl& lib = curlLibrary();
  if (!lib.loadError.empty()) {
    result.error = lib.loadError;
    return result;
  }
  CURL* curl = lib.easyInit();
  if (!curl) {
    result.error = "cannot start a transfer";
    return result;
  }
  Sink sink;
  sink.maxBytes = options.maxBytes;
  char message[CURL_ERROR_SIZE] = {0};
  lib.easySetopt(curl, CURLOPT_URL, url.c_str());
  lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
  lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easySetopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");  // loopback never goes through a proxy
  lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  lib.easySetopt(curl, CURLOPT_TIMEOUT, options.timeoutSeconds);
  lib.easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  lib.easySetopt(curl, CURLOPT_WRITEDATA, &sink);
  lib.easySetopt(curl, CURLOPT_ERRORBUFFER, message);
  CURLcode code = lib.easyPerform(curl);
  lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  lib.easyCleanup(curl);
  if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "reply larger than " + std::to_string(options.maxBytes) + " bytes";
  } else if (code != CURLE_OK) {
    result.error = message[0] ? message : lib.easyStrerror(code);
  } else if (result.status >= 400) {
    result.error = "HTTP status " + std::to_string(result.status);
  } else {
    result.body = NSAny::data(std::move(sink.bytes));
  }
  return result;
}

#pragma once
// A fake of the community web service on 127.0.0.1 (a free port), for
// tests of everything that talks to it: it answers the service's
// endpoints from the JSON fixtures in tests/support/community/, records
// every request with its query, form fields and uploaded files, and can be
// told, path by path, to fail with a status, stall, cut the connection,
// send malformed JSON, set a cookie, redirect, or answer something else.
//
//   FakeCommunityService fake;
//   community_set_base_address(fake.baseAddress());
//   fake.delay("/api/v2/sk/list", 30);
//   ...
//   auto sent = fake.requestsTo("/upload");
//   EXPECT_EQ(sent[0].files[0].name, "pngfile");
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/http_form.h"
#include "tests/support/loopback_http_server.h"

namespace inkmoor_test {

// A recorded request with its form read.
struct FakeRequest : RecordedRequest {
  std::map<std::string, std::string> queryItems;
  std::map<std::string, std::string> fields;  // urlencoded fields, or the multipart parts without a file name
  std::vector<FormPart> files;                // multipart parts with a file name
  std::string bodyText() const { return std::string(body.begin(), body.end()); }
};

class FakeCommunityService {
 public:
  FakeCommunityService();

  // "http://127.0.0.1:<port>", the community base address to use.
  std::string baseAddress() const;
  std::string url(const std::string& pathAndQuery) const { return baseAddress() + pathAndQuery; }
  LoopbackHttpServer& server() { return server_; }

  std::vector<FakeRequest> requests() const;
  // The requests whose path (without query) is `path`, in arrival order.
  std::vector<FakeRequest> requestsTo(const std::string& path) const;
  bool waitForRequests(const std::string& path, int count, double seconds = 10) const;

  // Behaviour of one path (without query), until clearScripts().
  void failWith(const std::string& path, int status);  // a JSON error body with that status
  void delay(const std::string& path, double seconds);  // stall, then answer
  void cutConnection(const std::string& path);          // close without a reply
  void cutInsideBody(const std::string& path);          // close halfway through the body
  void sendMalformedJson(const std::string& path);      // 200 with JSON cut short
  void addCookie(const std::string& path, const std::string& setCookie);
  // `times` < 0: every request; else only the next `times` requests.
  void redirect(const std::string& path, const std::string& location, int status = 302, int times = -1);
  void reply(const std::string& path, int status, std::string body,
             std::string contentType = "application/json",
             std::vector<std::pair<std::string, std::string>> headers = {});
  void clearScripts();

  // The route table: method, path pattern (fnmatch, "*" within a segment),
  // fixture file in tests/support/community/.
  struct Route {
    const char* method;
    const char* pattern;
    const char* fixture;
  };
  static const std::vector<Route>& routes();

 private:
  struct Script {
    std::optional<HttpReply> replacement;
    int replacementsLeft = -1;  // < 0: no limit
    std::optional<int> failStatus;
    double delaySeconds = 0;
    HttpReply::Cut cut = HttpReply::Cut::None;
    bool malformed = false;
    std::vector<std::string> cookies;
  };
  std::optional<HttpReply> handle(const RecordedRequest& request);
  HttpReply fixtureReply(const RecordedRequest& request) const;
  Script& scriptLocked(const std::string& path);

  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  LoopbackHttpServer server_;  // last: its threads stop before the scripts go
};

// A request as the fake reads it.
FakeRequest readFakeRequest(const RecordedRequest& request);

}  // namespace inkmoor_test

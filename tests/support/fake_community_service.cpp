// Requests are matched against the route table in order; the path's
// script (if any) then changes the reply. Fixtures are read from the
// source tree on each request, so a test may look at the same file.
#include "tests/support/fake_community_service.h"

#include <fnmatch.h>

#include <fstream>
#include <iterator>

#include "tests/support/test_support.h"

namespace inkmoor_test {

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> readFixture(const std::string& name) {
  std::ifstream in(sourceDir() / "tests" / "support" / "community" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string contentTypeOf(const std::string& fixture) {
  return fixture.ends_with(".html") ? "text/html; charset=utf-8" : "application/json";
}

HttpReply jsonReply(int status, const std::string& json) {
  HttpReply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = bytesOf(json);
  return r;
}

}  // namespace

const std::vector<FakeCommunityService::Route>& FakeCommunityService::routes() {
  static const std::vector<Route> table = {
      // Identity and device authentication
      {"POST", "/api/v2/auth", "auth.json"},
      {"POST", "/api/v2/authAppleId", "authAppleId.json"},
      {"POST", "/api/v2/home", "home.json"},
      {"GET", "/me", "me.json"},
      {"POST", "/logout", "logout.json"},
      {"POST", "/api/updatePushToken", "empty.json"},
      {"POST", "/facebook/login", "facebook-login.json"},
      {"GET", "/deviceAuth", "deviceAuth.html"},
      // Uploads
      {"GET", "/upload", "upload.html"},
      {"POST", "/upload", "upload-reply.json"},
      // Community TV: comments, ratings, feeds, sketches, events
      {"POST", "/comment", "comment.json"},
      {"POST", "/rate", "rate.json"},
      {"GET", "/featuredSketches/*", "feed.json"},
      {"GET", "/recentGallery/*", "feed.json"},
      {"GET", "/recentSketches/*", "feed.json"},
      {"GET", "/topSketches/*", "feed.json"},
      {"GET", "/challenge/*/*", "feed.json"},
      {"GET", "/compo/*/*", "feed.json"},
      {"GET", "/group/*/*", "feed.json"},
      {"GET", "/user/*/sketches", "feed.json"},
      {"GET", "/tag/*/sketches", "feed.json"},
      {"GET", "/activity/*", "feed.json"},
      {"GET", "/sketch/*", "sketch.json"},
      {"GET", "/api/challenges/*", "events.json"},
      {"GET", "/api/compos/*", "events.json"},
      {"GET", "/api/groups/*", "events.json"},
      // Templates, brushes, co-ops
      {"GET", "/api/templates", "templates.json"},
      {"GET", "/api/brushes", "brushes.json"},
      {"GET", "/api/v2/cached/co-ops", "coops.json"},
      // Live sessions and live streams
      {"POST", "/api/v2/sk/list", "sk-list.json"},
      {"POST", "/api/v2/sk/new", "sk-new.json"},
      {"POST", "/api/v2/sk/update", "empty.json"},
      {"POST", "/stream/create", "stream-create.json"},
      {"POST", "/stream/stop", "empty.json"},
      {"GET", "/stream/sheet", "stream-sheet.html"},
      {"POST", "/stream/frame", "empty.json"},
      {"POST", "/stream/audio", "empty.json"},
  };
  return table;
}

FakeRequest readFakeRequest(const RecordedRequest& request) {
  FakeRequest r;
  static_cast<RecordedRequest&>(r) = request;
  r.queryItems = parseUrlEncoded(request.query);
  const std::string type = request.header("Content-Type");
  if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
    r.fields = parseUrlEncoded(r.bodyText());
  } else if (type.rfind("multipart/form-data", 0) == 0) {
    for (FormPart& part : parseMultipart(request.body, type)) {
      if (part.hasFileName) {
        r.files.push_back(std::move(part));
      } else {
        r.fields[part.name] = std::string(part.data.begin(), part.data.end());
      }
    }
  }
  return r;
}

FakeCommunityService::FakeCommunityService() {
  server_.setHandler([this](const RecordedRequest& request) { return handle(request); });
}

std::string FakeCommunityService::baseAddress() const { return server_.url(""); }

std::vector<FakeRequest> FakeCommunityService::requests() const {
  std::vector<FakeRequest> out;
  for (const RecordedRequest& r : server_.recorded()) out.push_back(readFakeRequest(r));
  return out;
}

std::vector<FakeRequest> FakeCommunityService::requestsTo(const std::string& path) const {
  std::vector<FakeRequest> out;
  for (const RecordedRequest& r : server_.recorded()) {
    if (r.path == path) out.push_back(readFakeRequest(r));
  }
  return out;
}

bool FakeCommunityService::waitForRequests(const std::string& path, int count, double seconds) const {
  return server_.waitForRequests(path, count, seconds);
}

FakeCommunityService::Script& FakeCommunityService::scriptLocked(const std::string& path) { return scripts_[path]; }

void FakeCommunityService::failWith(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  scriptLocked(path).failStatus = status;
}

void FakeCommunityService::delay(const std::string& path, double seconds) {
  std::lock_guard lock(mutex_);
  scriptLocked(path).delaySeconds = seconds;
}

void FakeCommunityService::cutConnection(const std::string& path) {
  std::lock_guard lock(mutex_);
  scriptLocked(path).cut = HttpReply::Cut::BeforeReply;
}

void FakeCommunityService::cutInsideBody(const std::string& path) {
  std::lock_guard lock(mutex_);
  scriptLocked(path).cut = HttpReply::Cut::InsideBody;
}

void FakeCommunityService::sendMalformedJson(const std::string& path) {
  std::lock_guard lock(mutex_);
  scriptLocked(path).malformed = true;
}

void FakeCommunityService::addCookie(const std::string& path, const std::string& setCookie) {
  std::lock_guard lock(mutex_);
  scriptLocked(path).cookies.push_back(setCookie);
}

void FakeCommunityService::redirect(const std::string& path, const std::string& location, int status, int times) {
  HttpReply r;
  r.status = status;
  r.headers = {{"Location", location}, {"Content-Type", "text/html"}};
  r.body = bytesOf("<a href=\"" + location + "\">moved</a>");
  std::lock_guard lock(mutex_);
  scriptLocked(path).replacement = r;
  scriptLocked(path).replacementsLeft = times;
}

void FakeCommunityService::reply(const std::string& path, int status, std::string body, std::string contentType,
                                 std::vector<std::pair<std::string, std::string>> headers) {
  HttpReply r;
  r.status = status;
  r.headers = std::move(headers);
  r.headers.emplace_back("Content-Type", std::move(contentType));
  r.body = bytesOf(body);
  std::lock_guard lock(mutex_);
  scriptLocked(path).replacement = r;
  scriptLocked(path).replacementsLeft = -1;
}

void FakeCommunityService::clearScripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

HttpReply FakeCommunityService::fixtureReply(const RecordedRequest& request) const {
  const std::string method = request.method == "HEAD" ? "GET" : request.method;
  bool pathKnown = false;
  for (const Route& route : routes()) {
    if (fnmatch(route.pattern, request.path.c_str(), FNM_PATHNAME) != 0) continue;
    pathKnown = true;
    if (method != route.method) continue;
    HttpReply r;
    r.headers = {{"Content-Type", contentTypeOf(route.fixture)}};
    r.body = readFixture(route.fixture);
    return r;
  }
  return pathKnown ? jsonReply(405, "{\"error\":\"method not allowed\"}") : jsonReply(404, "{\"error\":\"not found\"}");
}

std::optional<HttpReply> FakeCommunityService::handle(const RecordedRequest& request) {
  Script script;
  {
    std::lock_guard lock(mutex_);
    if (auto it = scripts_.find(request.path); it != scripts_.end()) {
      script = it->second;
      // A limited replacement is used up request by request.
      if (script.replacementsLeft == 0) script.replacement.reset();
      if (script.replacementsLeft > 0) --it->second.replacementsLeft;
    }
  }
  HttpReply r = script.replacement ? *script.replacement : fixtureReply(request);
  if (script.failStatus) {
    r = jsonReply(*script.failStatus, "{\"error\":\"HTTP " + std::to_string(*script.failStatus) + "\"}");
  }
  if (script.malformed) r = jsonReply(200, "{\"items\": [{\"room_key\": \"r-1\", \"ip\": ");
  for (const std::string& cookie : script.cookies) r.headers.emplace_back("Set-Cookie", cookie);
  r.delaySeconds = script.delaySeconds;
  r.cut = script.cut;
  return r;
}

}  // namespace inkmoor_test

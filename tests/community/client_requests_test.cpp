// The community client's requests against the fake service: replies parsed
// or nil, the device-authentication answer (once per request, on both
// sessions), multipart uploads with their fields and files, cancelling an
// upload across a re-send, and downloads into the temporary folder.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "platform/foundation/ns_json.h"
#include "tests/community/community_fixture.h"

namespace {

using namespace inkmoor_test;
namespace fs = std::filesystem;

// These tests send real HTTP requests to the local fake service and wait on the run loop until the
// collected reply arrives. The central path is device authentication: a redirect to this address
// makes the client send an answer to /api/v2/auth and then repeat the original request once. Two
// client objects share the work, and each keeps the pending address in its `authUrl()`, which must
// be null again once a request is settled. Scripts and holds on the fake are set before the step
// they affect, so each test decides what the service does and when.
constexpr const char* kChallenge = "/deviceAuth?challenge=abc&redirect=/x";


// A port nothing listens on (bound, then closed).
int closedPort() {
  // The address is left with port 0, so the system picks a free port when the socket is bound.
  // `getsockname` then reads back which one it was. After the close, a connection to it is refused
  // at once, so the caller need not wait for a time-out.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port is stored in network byte order and must be converted before it is put into an
  // address text.
  return ntohs(addr.sin_port);
}

class CommunityRequestsTest : public CommunityTest {};

// Each of the three request kinds, on its session.
struct RequestCase {
  const char* name;
  const char* path;  // what the fake sees
  // `base` is passed in because one test starts a fake of its own for each case. `serverApiV2`
  // ignores it and uses the configured base address.
  std::function<void(const std::string& base, IMNetwork::JsonBlock)> send;
};
// One list serves both redirect tests, so a request kind added here is checked for the single
// answer and for the loop limit alike.
const std::vector<RequestCase>& requestCases() {
  static const std::vector<RequestCase> cases = {
      {"fetchJson", "/me", [](const std::string& base, IMNetwork::JsonBlock b) {
         IMNetwork::fetchJson(base + "/me?format=json", std::move(b));
       }},
      {"postTo", "/comment", [](const std::string& base, IMNetwork::JsonBlock b) {
         IMNetwork::postTo(base + "/comment", NSAny::dictionary({{"comment", "nice"}}), std::move(b));
       }},
      {"serverApiV2", "/api/v2/home", [](const std::string&, IMNetwork::JsonBlock b) {
         IMNetwork::serverApiV2("home", NSAny::dictionary({{"action", "home"}}), std::move(b));
       }},
  };
  return cases;
}

TEST_F(CommunityRequestsTest, ARedirectToDeviceAuthenticationIsAnsweredAndTheRequestSentAgain) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    // The fake keeps its requests over all cases, so answers are counted as a difference. The
    // request paths differ from case to case and can be counted from zero.
    const size_t answersBefore = fake_.requestsTo("/api/v2/auth").size();
    // With one redirect scripted, the first attempt is sent to authenticate and the second gets
    // the fake's normal reply. That makes two requests to the path and one answer.
    fake_.redirect(c.path, kChallenge, 302, /*times=*/1);
    Replies got = replies();
    c.send(fake_.baseAddress(), collect(got));
    ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
    // The caller hears back once: the redirected first attempt must not be reported on its own.
    EXPECT_EQ(got->size(), 1u);
    EXPECT_TRUE(got->front().isDictionary()) << "the second attempt's reply reaches the caller";
    EXPECT_EQ(fake_.requestsTo(c.path).size(), 2u);
    EXPECT_EQ(fake_.requestsTo("/api/v2/auth").size(), answersBefore + 1);
    EXPECT_TRUE(IMApiV2::api()->authUrl() == nullptr && IMApiLegacy::api()->authUrl() == nullptr);
    fake_.clearScripts();
  }
}

TEST_F(CommunityRequestsTest, AServiceThatAlwaysRedirectsCostsOneAnswer) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    // A new fake for each case starts all request counts at zero, so the exact numbers below need
    // no offset.
    FakeCommunityService fake;
    // The address is changed before the two resets, so clients that start over do so with this
    // case's fake already configured.
    community_set_base_address(fake.baseAddress());
    IMApiV2::reset();
    IMApiLegacy::reset();
    // Without a count the redirect never ends. The client must stop after the repeat, with two
    // requests and one answer, and report nil instead of looping.
    fake.redirect(c.path, kChallenge);
    Replies got = replies();
    c.send(fake.baseAddress(), collect(got));
    ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
    EXPECT_EQ(got->size(), 1u);
    EXPECT_TRUE(got->front().isNil());
    EXPECT_EQ(fake.requestsTo(c.path).size(), 2u);
    EXPECT_EQ(fake.requestsTo("/api/v2/auth").size(), 1u);
    EXPECT_TRUE(IMApiV2::api()->authUrl() == nullptr && IMApiLegacy::api()->authUrl() == nullptr);
  }
}

// A reply counts only if it is a JSON container. A bare JSON string is well formed and still gives
// nil, while the array at the end is passed on.
TEST_F(CommunityRequestsTest, FailedOrUnreadableRepliesGiveNil) {
  struct Case {
    const char* name;
    std::function<void(FakeCommunityService&)> script;
  } cases[] = {
      {"500", [](FakeCommunityService& f) { f.failWith("/me", 500); }},
      {"not JSON", [](FakeCommunityService& f) { f.reply("/me", 200, "<html>hello</html>", "text/html"); }},
      {"empty 200", [](FakeCommunityService& f) { f.reply("/me", 200, ""); }},
      {"JSON text", [](FakeCommunityService& f) { f.reply("/me", 200, "\"just a string\""); }},
      {"cut off", [](FakeCommunityService& f) { f.cutInsideBody("/me"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases script the same path, so the previous script is cleared first.
    fake_.clearScripts();
    c.script(fake_);
    Replies got = replies();
    IMNetwork::fetchJson(url("/me?format=json"), collect(got));
    ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
    EXPECT_TRUE(got->front().isNil());
  }
  // A reply that is an array comes as it is.
  fake_.clearScripts();
  fake_.reply("/me", 200, "[1, 2]");
  Replies got = replies();
  IMNetwork::fetchJson(url("/me?format=json"), collect(got));
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  EXPECT_TRUE(got->front() == jsonOf("[1, 2]"));
}

TEST_F(CommunityRequestsTest, AnUploadSendsEveryFieldAndFilePart) {
  NSBytes png(50000);
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats; index 37 gives
  // 259, stored as 3. The file therefore contains zero bytes and line breaks, which would expose a
  // multipart encoder or parser that treats it as text.
  for (size_t i = 0; i < png.size(); ++i) png[i] = static_cast<uint8_t>(i * 7);
  // The start value lies outside 0 to 1, so a progress block that is never called cannot pass the
  // check. The shared atomic may be written from another thread and stays alive as long as the
  // block does.
  auto progress = std::make_shared<std::atomic<float>>(-1.f);
  Replies got = replies();
  auto handle = IMNetwork::postTo(
      url("/upload"), NSAny::dictionary({{"title64", "SGk="}, {"build", 212}}),
      [&](MultipartFormData& form) {
        form.appendPartWithFileData(png, "pngfile", "U.png", "image/png");
        form.appendPartWithFileData({'{', '}'}, "statsfile", "U.stats", "application/octet-stream");
      },
      [progress](float f) { progress->store(f); }, collect(got));
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  EXPECT_TRUE(got->front() == jsonOf(R"({"id": 4242, "message": "Thanks for sharing!"})"));
  EXPECT_FLOAT_EQ(progress->load(), 1.f);
  // The long time-out is the upload's own; the session keeps its default.
  EXPECT_EQ(handle->task()->originalRequest().timeoutInterval(), 600);
  EXPECT_EQ(handle->task()->priority(), NSURLSessionTaskPriorityHigh);
  EXPECT_EQ(IMApiLegacy::api()->session()->configuration().timeoutIntervalForRequest(), 60);

  auto sent = fake_.requestsTo("/upload");
  ASSERT_EQ(sent.size(), 1u);
  // Form fields travel as text, so the number 212 arrives as the string "212".
  EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"title64", "SGk="}, {"build", "212"}}));
  ASSERT_EQ(sent[0].files.size(), 2u);
  EXPECT_EQ(sent[0].files[0].name, "pngfile");
  EXPECT_EQ(sent[0].files[0].fileName, "U.png");
  EXPECT_EQ(sent[0].files[0].contentType, "image/png");
  EXPECT_EQ(sent[0].files[0].data, png);
  EXPECT_EQ(sent[0].files[1].name, "statsfile");
  EXPECT_EQ(sent[0].files[1].fileName, "U.stats");
  EXPECT_EQ(sent[0].files[1].contentType, "application/octet-stream");
}

TEST_F(CommunityRequestsTest, AnUploadThatCannotConnectGivesTheErrorText) {
  Replies got = replies();
  IMNetwork::postTo("http://127.0.0.1:" + std::to_string(closedPort()) + "/upload", NSAny::dictionary(), nullptr,
                    nullptr, collect(got));
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  // An upload reports a transport failure as a dictionary with a "message", where `fetchJson`
  // gives nil, so the caller has a text to show.
  EXPECT_TRUE(got->front() == NSAny::dictionary({{"message", "Could not connect to the server."}}));
}

// The sheet's Cancel after the service asked the device to authenticate:
// the answer arrives after the cancel, and the upload is never sent again.
TEST_F(CommunityRequestsTest, CancellingAnUploadDuringItsAnswerPublishesNothing) {
  fake_.redirect("/upload", kChallenge, 302, /*times=*/1);
  // Holding the answer keeps the upload between its two attempts, so the cancel falls into that
  // gap on every run and does not depend on timing.
  fake_.server().hold("/api/v2/auth");
  Replies got = replies();
  auto handle = IMNetwork::postTo(url("/upload"), NSAny::dictionary({{"title64", "SGk="}}), nullptr, nullptr,
                                  collect(got));
  ASSERT_TRUE(waitUntil([&] { return fake_.server().requests("/api/v2/auth") == 1; }));
  handle->cancel();
  // The answer is released only after the cancel. A client that merely cancelled the finished
  // first task would now send the upload again.
  fake_.server().release("/api/v2/auth");
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  EXPECT_TRUE(got->front() == NSAny::dictionary({{"message", "cancelled"}}));
  EXPECT_EQ(fake_.requestsTo("/upload").size(), 1u) << "only the redirected attempt";
}

TEST_F(CommunityRequestsTest, CancellingTheResentUploadStopsIt) {
  fake_.redirect("/upload", kChallenge, 302, /*times=*/1);
  fake_.server().hold("/api/v2/auth");
  Replies got = replies();
  auto handle = IMNetwork::postTo(url("/upload"), NSAny::dictionary({{"title64", "SGk="}}), nullptr, nullptr,
                                  collect(got));
  ASSERT_TRUE(waitUntil([&] { return fake_.server().requests("/api/v2/auth") == 1; }));
  // The re-sent attempt waits at the service until the test lets it go.
  fake_.server().hold("/upload");
  fake_.server().release("/api/v2/auth");
  // The count of 2 is the redirected attempt plus the repeat, which is now held at the service.
  ASSERT_TRUE(waitUntil([&] { return fake_.server().requests("/upload") == 2; }));
  handle->cancel();
  // The reply arrives while the service still holds the request, so only the cancel can have ended
  // it.
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  EXPECT_TRUE(got->front() == NSAny::dictionary({{"message", "cancelled"}}));
  // The handle must refer to the repeated task by now, not to the first one; otherwise the cancel
  // would have had no effect.
  EXPECT_EQ(handle->task()->state(), NSURLSessionTaskStateCompleted);
  // Lets the held request go, so that the fake is not left with one waiting.
  fake_.server().release("/upload");
}

TEST_F(CommunityRequestsTest, ADownloadLandsInTheTemporaryFolderOrNowhere) {
  fake_.reply("/files/a.bin", 200, "abc", "application/octet-stream");
  fake_.failWith("/files/missing.bin", 404);
  fake_.redirect("/files/moved.bin", kChallenge);
  // The name is a fixed prefix and a UUID in upper-case hex, so downloads of the same address do
  // not collide.
  const std::regex name("imn_dl_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  struct Case {
    const char* path;
    const char* content;  // null: no file
  } cases[] = {{"/files/a.bin", "abc"}, {"/files/missing.bin", nullptr}, {"/files/moved.bin", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Replies got = replies();
    std::vector<float> progress;  // reported on the main thread
    IMNetwork::download(url(c.path), [&](float f) { progress.push_back(f); }, collect(got));
    ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
    if (!c.content) {
      EXPECT_TRUE(got->front().isNil());
      continue;
    }
    ASSERT_TRUE(got->front().isString());
    const fs::path file = got->front().string();
    // The temporary folder's path ends in a slash, and `parent_path` on it only strips that slash.
    // Both sides are therefore the folder itself.
    EXPECT_EQ(file.parent_path(), fs::path(NSTemporaryDirectory()).parent_path());
    EXPECT_TRUE(std::regex_match(file.filename().string(), name)) << file;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.f);
  }
  // The one file counted is the successful download. The client leaves it in place, since its path
  // now belongs to the caller.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(NSTemporaryDirectory()))
    files += entry.path().filename().string().starts_with("imn_dl_");
  EXPECT_EQ(files, 1) << "failed downloads leave no file";
  // A redirected download is not answered; its address waits for the next
  // failing request of the form session.
  EXPECT_TRUE(IMApiLegacy::api()->authUrl() != nullptr);
}

}  // namespace

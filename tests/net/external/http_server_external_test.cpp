// The embedded HTTP server from outside, with curl as the client: the
// default file response stays inside its root, delayed responses wait for
// their body, redirects, a taken port, and stopping with a request parked.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/net/HTTPDataResponse.h"
#include "platform/net/HTTPServer.h"
#include "tests/support/test_support.h"

namespace {

// A response whose body arrives when the test says so.
class LateResponse : public HTTPDataResponse {
 public:
  LateResponse() : HTTPDataResponse(NSBytes{'l', 'a', 't', 'e'}) {}
  bool delayResponseHeaders() const override { return !ready; }
  void connectionDidClose() override { closed = true; }
  std::atomic<bool> ready{false}, closed{false};
};

// "/late" parks until released; "/away" redirects; anything else is the
// default file response.
struct Script {
  std::shared_ptr<LateResponse> late = std::make_shared<LateResponse>();
  std::shared_ptr<HTTPConnection> lateConnection;
  std::promise<void> asked;
};
Script* g_script = nullptr;

class ScriptedConnection : public HTTPConnection {
 public:
  std::shared_ptr<HTTPResponse> httpResponseForMethod(const std::string& method, const std::string& path) override {
    if (path == "/away") return redirectResponse("http://example.invalid/x");
    if (path != "/late") return HTTPConnection::httpResponseForMethod(method, path);
    g_script->lateConnection = shared_from_this();
    g_script->asked.set_value();
    return g_script->late;
  }
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    std::ofstream(root_ / "hello.txt") << "hello";
    std::filesystem::create_directories(root_ / "sub");
    std::ofstream(outside_ / "secret.txt") << "secret";
    std::filesystem::create_symlink(outside_ / "secret.txt", root_ / "link.txt");
    server_->setConnectionClass<ScriptedConnection>();
    server_->setDocumentRoot(root_.path().string());
    server_->setInterface("127.0.0.1");
    NSErrorPtr error;
    ASSERT_TRUE(server_->start(&error)) << (error ? error->localizedDescription() : "");
  }
  void TearDown() override {
    server_->stop();
    g_script = nullptr;
  }
  // curl's output: the body, then the status code on a line of its own.
  std::string get(const std::string& path, const std::string& options = "") {
    std::string out;
    inkmoor_test::runCommand("curl -s --max-time 20 --path-as-is -w '\\n%{http_code}' " + options + " 'http://127.0.0.1:" +
                                 std::to_string(server_->listeningPort()) + path + "'",
                             &out);
    return out;
  }

  inkmoor_test::TempDir root_, outside_;
  std::shared_ptr<HTTPServer> server_ = HTTPServer::make();
  Script script_;
};

TEST_F(HttpServerTest, DefaultResponseServesOnlyRegularFilesInsideTheRoot) {
  EXPECT_NE(server_->listeningPort(), 0);
  const struct {
    const char* path;
    const char* reply;
  } cases[] = {
      {"/hello.txt", "hello\n200"},
      {"/sub/../hello.txt", "hello\n200"},
      {"/missing", "\n404"},
      {"/sub/", "\n404"},
      {"/link.txt", "\n404"},
      {"/../outside/secret.txt", "\n404"},
      {"/%2e%2e/%2e%2e/etc/passwd", "\n404"},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.path), c.reply) << c.path;
}

TEST_F(HttpServerTest, DelayedHeadersWaitForTheBodyFromAnotherThread) {
  auto reply = std::async(std::launch::async, [this] { return get("/late"); });
  ASSERT_EQ(script_.asked.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "nothing sent yet";
  std::thread([this] {
    script_.late->ready = true;
    script_.lateConnection->responseHasAvailableData(script_.late);
  }).join();
  EXPECT_EQ(reply.get(), "late\n200");
  for (int i = 0; i < 200 && !script_.late->closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(script_.late->closed);
  // Word after the request is over changes nothing.
  script_.lateConnection->responseHasAvailableData(script_.late);
}

TEST_F(HttpServerTest, RedirectAnswersFoundWithLocation) {
  const std::string head = get("/away", "-I");
  EXPECT_NE(head.find("HTTP/1.1 302"), std::string::npos) << head;
  EXPECT_NE(head.find("Location: http://example.invalid/x"), std::string::npos) << head;
}

TEST_F(HttpServerTest, TakenPortFailsWithItsReasonAndStopClosesThePort) {
  uint16_t taken = 0;
  const int holder = inkmoor_test::loopbackSocket(&taken, true);
  ASSERT_GE(holder, 0);
  auto other = HTTPServer::make();
  other->setInterface("127.0.0.1");
  other->setPort(taken);
  NSErrorPtr error;
  EXPECT_FALSE(other->start(&error));
  ASSERT_TRUE(error);
  EXPECT_NE(error->localizedDescription().find("in use"), std::string::npos) << error->localizedDescription();
  EXPECT_FALSE(other->isRunning());
  ::close(holder);

  const uint16_t port = server_->listeningPort();
  server_->stop();
  EXPECT_FALSE(server_->isRunning());
  EXPECT_EQ(server_->listeningPort(), 0);
  std::string out;
  EXPECT_EQ(inkmoor_test::runCommand("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port) + "/hello.txt",
                                     &out),
            7)
      << "connection refused";
}

TEST_F(HttpServerTest, StopEndsAParkedRequest) {
  auto reply = std::async(std::launch::async, [this] { return get("/late"); });
  ASSERT_EQ(script_.asked.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  server_->stop();
  EXPECT_TRUE(script_.late->closed);
  EXPECT_EQ(reply.get(), "\n000") << "the client saw the connection end";
  script_.lateConnection->responseHasAvailableData(script_.late);  // too late: ignored
}

}  // namespace

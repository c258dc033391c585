// "im-save:" links fetched again over https: a TLS front (Python's ssl
// module, with a certificate openssl makes for the test) forwards to the
// fake service, and the client trusts that certificate alone. A picture
// lands in the photo stand-in with "Downloaded"; a file that is no picture
// is removed without a word.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "panels/ActivityView.h"
#include "platform/foundation/ns_paths.h"
#include "tests/community/web/web_fixture.h"
#include "tests/support/solid_png.h"

// The fixture builds a chain for each test: openssl writes a key and certificate, a Python child
// ends TLS and relays the bytes to the fake server's plain port, and the browser opens its start
// page. The child picks its own port and prints it, so SetUp has to read that number before a link
// can be built. Links go in through the web view as page navigations. Results are read from the
// alert, the photo library, the fake's request log and the temporary folder. The environ declared
// here passes this process's environment on to the child.
extern char** environ;

namespace inkmoor_test {
namespace {

namespace fs = std::filesystem;

// Accepts TLS on a free port, prints it, and pipes each connection to the
// plain port given.
constexpr const char* kTlsFront = R"(
import socket, ssl, sys, threading
cert, key, target = sys.argv[1], sys.argv[2], int(sys.argv[3])
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)
def pipe(a, b):
    try:
        while True:
            d = a.recv(65536)
            if not d:
                break
            b.sendall(d)
    except OSError:
        pass
    finally:
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
def serve(c):
    try:
        t = ctx.wrap_socket(c, server_side=True)
    except (ssl.SSLError, OSError):
        return
    u = socket.create_connection(("127.0.0.1", target))
    threading.Thread(target=pipe, args=(u, t), daemon=True).start()
    pipe(t, u)
while True:
    c, _ = srv.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)";

class ImageSaveTls : public WebScreenTest {
 protected:
  // The base SetUp comes first because the home folder and the fake server's port are used below.
  // A failed ASSERT in here makes gtest skip the test body, but TearDown still runs.
  void SetUp() override {
    WebScreenTest::SetUp();
    const std::string cert = (home_.path() / "cert.pem").string(), key = (home_.path() / "key.pem").string();
    // Links name the host by IP address, which TLS clients look up in subjectAltName, so it is
    // listed there as well as in the CN. -nodes leaves the key without a passphrase, so the child
    // can load it unattended.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                             " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string script = (home_.path() / "tls_front.py").string();
    std::ofstream(script) << kTlsFront;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end of the pipe becomes the child's standard output, which is how the port number
    // printed by the script gets back here.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string target = std::to_string(fake_.server().port());
    const char* argv[] = {"/usr/bin/python3", script.c_str(), cert.c_str(), key.c_str(), target.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&front_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go: if the child died before printing, an open
    // copy would keep the read below waiting instead of ending it.
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    // Blocks until the child prints its port. The script listens before it prints, so connections
    // are accepted from here on.
    ASSERT_EQ(std::fscanf(in, "%d", &tlsPort_), 1);
    std::fclose(in);
    setenv("INKMOOR_CA_FILE", cert.c_str(), 1);
    browser_ = IMWebViewController::make();
    browser_->setStartPage("/start");
    nav_ = UINavigationController::make(browser_);
    window_->setRootViewController(nav_);
    root_ = nav_;
    browser_->loadViewIfNeeded();
    answerScripts(*browser_->webView(), {});
    ASSERT_TRUE(waitForPage(*browser_->webView(), "/start"));
  }
  // front_ is still 0 if SetUp stopped before the spawn, and kill with pid 0 would signal the
  // test's own process group. waitpid reaps the child so that no zombie stays behind.
  void TearDown() override {
    unsetenv("INKMOOR_CA_FILE");
    if (front_ > 0) {
      kill(front_, SIGTERM);
      waitpid(front_, nullptr, 0);
    }
    browser_.reset();
    nav_.reset();
    WebScreenTest::TearDown();
  }
  void save(const std::string& path) {
    browser_->webView()->pageNavigates(
        NSURL::URLWithString("im-save://127.0.0.1:" + std::to_string(tlsPort_) + path));
  }
  size_t leftovers() const {
    size_t n = 0;
    for (const auto& f : filesUnder(NSTemporaryDirectory())) n += f.find("web_dl_") != std::string::npos;
    return n;
  }

  pid_t front_ = 0;
  int tlsPort_ = 0;
  std::shared_ptr<IMWebViewController> browser_;
  std::shared_ptr<UINavigationController> nav_;
};

TEST_F(ImageSaveTls, APictureIsSavedToPhotosAndOtherFilesAreRemoved) {
  const std::vector<uint8_t> png = solidPng(8, 8, 0x2040c0);
  fake_.reply("/p.png", 200, std::string(png.begin(), png.end()), "image/png");
  save("/p.png");
  ASSERT_TRUE(waitForAlert());
  EXPECT_EQ(topAlert(), "Downloaded: PNG has been downloaded and saved to your Photos Library");
  ASSERT_EQ(UIPhotoLibrary::sharedPhotoLibrary()->savedFiles().size(), 1u);
  // A single request shows that the save is the one fetch and that the page does not load the
  // address too.
  EXPECT_EQ(fake_.requestsTo("/p.png").size(), 1u);
  EXPECT_EQ(leftovers(), 0u);
  tapAlertButton("OK");

  // The name ends in .png and the status is 200, so only the content type and the bytes tell that
  // this is no picture.
  fake_.reply("/n.png", 200, "<html>not a picture</html>", "text/html");
  save("/n.png");
  // The download ends when its activity display has gone.
  ASSERT_TRUE(waitUntil([&] { return fake_.requestsTo("/n.png").size() == 1 && !ActivityView::active(); }));
  EXPECT_EQ(topAlert(), "");
  // The count is still the one from the first picture.
  EXPECT_EQ(UIPhotoLibrary::sharedPhotoLibrary()->savedFiles().size(), 1u);
  EXPECT_EQ(leftovers(), 0u);
}

}  // namespace
}  // namespace inkmoor_test

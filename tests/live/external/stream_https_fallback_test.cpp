// Without a PULL side, frame tiles go to "https://<server>/stream/frame" as
// a multipart form. A Python TLS server (certificate made by openssl for the
// test and trusted through $INKMOOR_CA_FILE alone) keeps the body; Python's
// email parser reads it: the metadata fields as they came, no token, and a
// part "frame" named "frame.jpg" of type image/jpeg with the JPEG bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "live/LiveStreamOutput.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/test_support.h"

// Sends one frame through LiveStreamOutput to a local HTTPS server and checks the form that
// arrives. The test writes two Python scripts to a temporary folder, starts the first as the
// server and learns its port through a pipe. It then connects the output with that port, sends the
// frame and waits for the server's output file. After stopping the server it runs the second
// script on that file, whose exit status is the verdict.
extern char** environ;

namespace inkmoor_test {
namespace {

namespace fs = std::filesystem;

// Port 0 lets the system pick a free port, and the flushed print hands it to the test at once. The
// request goes to a temporary name that is then renamed, so the output file is complete as soon as
// it exists.
constexpr const char* kTlsFormServer = R"(
import http.server, ssl, sys
cert, key, out = sys.argv[1:4]
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers['Content-Length']))
        with open(out + '.tmp', 'wb') as f:
            f.write(('%s\n%s\n' % (self.path, self.headers['Content-Type'])).encode() + body)
        import os; os.rename(out + '.tmp', out)
        self.send_response(200); self.send_header('Content-Length', '2'); self.end_headers(); self.wfile.write(b'{}')
    def log_message(self, *a): pass
srv = http.server.HTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain(cert, key)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(srv.server_address[1], flush=True)
srv.serve_forever()
)";

// Splitting at most twice leaves newlines inside the body alone. The saved content type carries
// the multipart boundary, so it is put back as a header for the parser. Comparing the whole set of
// names makes any extra field, such as a token, fail.
constexpr const char* kMultipartCheck = R"(
import email, sys
raw = open(sys.argv[1], 'rb').read()
path, ctype, body = raw.split(b'\n', 2)
assert path == b'/stream/frame', path
msg = email.message_from_bytes(b'Content-Type: ' + ctype + b'\r\n\r\n' + body)
parts = {p.get_param('name', header='content-disposition'): p for p in msg.get_payload()}
assert set(parts) == {'x', 'y', 'streamId', 'frame'}, sorted(parts)
assert parts['x'].get_payload(decode=True) == b'8' and parts['streamId'].get_payload(decode=True) == b'42'
f = parts['frame']
assert f.get_filename() == 'frame.jpg' and f.get_content_type() == 'image/jpeg', (f.get_filename(), f.get_content_type())
assert f.get_payload(decode=True) == b'\xff\xd8jpeg\xff\xd9'
print('ok')
)";

TEST(StreamHttpsFallback, FramesGoAsMultipartWithoutToken) {
  TempDir dir;
  const std::string cert = (dir.path() / "cert.pem").string(), key = (dir.path() / "key.pem").string();
  // The client connects to an IP address, so the certificate names it as a subjectAltName; -nodes
  // leaves the key without a passphrase the server would have to ask for.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const fs::path server = dir.path() / "server.py", check = dir.path() / "check.py", out = dir.path() / "post.bin";
  std::ofstream(server) << kTlsFormServer;
  std::ofstream(check) << kMultipartCheck;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const char* argv[] = {"/usr/bin/python3", server.c_str(), cert.c_str(), key.c_str(), out.c_str(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of the write end closed, a server that dies before printing its port
  // gives end of file here instead of a read that blocks for ever.
  close(pipeFds[1]);
  FILE* in = fdopen(pipeFds[0], "r");
  int port = 0;
  ASSERT_EQ(std::fscanf(in, "%d", &port), 1);
  std::fclose(in);
  // Declared before the output, so it is destroyed after it and the variable stays set for the
  // output's whole life.
  ScopedEnv trust("INKMOOR_CA_FILE", cert);

  auto output = LiveStreamOutput::create();
  // A port nanomsg refuses leaves no PUSH socket: the fallback.
  output->connect(NSAny::dictionary({{"streamId", 42}, {"token", "secret"},
                                     {"server", "127.0.0.1:" + std::to_string(port)}, {"nanoPort", -1},
                                     {"socketPort", 1}}));
  ASSERT_EQ(output->nanoSocket(), -1);
  const std::string jpeg = "\xff\xd8jpeg\xff\xd9";
  output->outputVideo(NSBytes(jpeg.begin(), jpeg.end()),
                      NSAny::dictionary({{"x", "8"}, {"y", "0"}, {"streamId", "42"}}));
  // The file shows that the server has the request, and isReady() is awaited as well. The result
  // is asserted only after the server is killed and reaped, so a timeout leaves no process behind.
  const bool posted = im_run_loop_run_until([&] { return fs::exists(out) && output->isReady(); }, 30);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(posted);
  EXPECT_EQ(std::system(("/usr/bin/python3 " + check.string() + " " + out.string()).c_str()), 0);
}

}  // namespace
}  // namespace inkmoor_test

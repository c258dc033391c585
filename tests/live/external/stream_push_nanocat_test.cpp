// A frame tile sent over the PUSH socket, received by nanocat (nanomsg's own
// tool, bound as the PULL side) and read back by Python's msgpack: the
// message starts "rgpj", its map holds an integer "streamId", the token and
// a double "time", and its length is 8 + map + 8 + JPEG.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "live/LiveStreamOutput.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace inkmoor_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPushMapCheck = R"(
import msgpack, struct, sys
b = open(sys.argv[1], 'rb').read()
assert b[:4] == b'rgpj', b[:4]
n = struct.unpack('<I', b[4:8])[0]
m = msgpack.unpackb(b[8:8 + n], raw=False)
assert isinstance(m['streamId'], int) and m['streamId'] == 42, m
assert m['token'] == 'tk' and isinstance(m['time'], float) and m['x'] == '8', m
rest = b[8 + n:]
assert rest[:4] == b'atad' and struct.unpack('<I', rest[4:8])[0] == 1000 and len(rest) == 1008, len(rest)
print('ok')
)";

TEST(StreamPushExternal, NanocatReceivesTheFrameAndPythonReadsTheMap) {
  TempDir home;
  const fs::path out = home.path() / "received.bin", script = home.path() / "check.py";
  std::ofstream(script) << kPushMapCheck;
  const uint16_t port = inkmoor_test::freeLoopbackPort();
  const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"/usr/bin/nanocat", "--pull", "--bind", address.c_str(), "--raw", nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto output = LiveStreamOutput::create();
  output->connect(NSAny::dictionary({{"streamId", "42"}, {"token", "tk"}, {"server", "127.0.0.1"},
                                     {"nanoPort", port}, {"socketPort", inkmoor_test::freeLoopbackPort()}}));
  output->outputVideo(NSBytes(1000, 7), NSAny::dictionary({{"streamId", "42"}, {"x", "8"}, {"time", 0.25}}));
  const bool arrived = im_run_loop_run_until(
      [&] { return fs::exists(out) && fs::file_size(out) >= 1008; }, 30);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  output.reset();
  ASSERT_TRUE(arrived);
  const std::string cmd = "/usr/bin/python3 " + script.string() + " " + out.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace inkmoor_test

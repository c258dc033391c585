/*
 * Gives tests their surroundings: folders, a file size limit and environment values that last as
 * long as an object, outside commands, and loopback sockets. The scoped types make their change in
 * the constructor and undo it in the destructor. The limit and the environment belong to the whole
 * process, so nested objects must go in reverse order of creation. runPython builds on TempDir and
 * runCommand, freeLoopbackPort on loopbackSocket.
 */
#include "tests/support/test_support.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace inkmoor_test {

std::filesystem::path sourceDir() {
  if (const char* env = std::getenv("INKMOOR_SOURCE_DIR")) return env;
  return INKMOOR_SOURCE_DIR;
}

std::string outputPath(const std::string& name) {
  auto dir = std::filesystem::path(INKMOOR_BINARY_DIR) / "tests-output";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  saved_ = limit.rlim_cur;
  signal(SIGXFSZ, SIG_IGN);
  // Just the soft limit moves: with the hard limit left alone, the destructor can raise it again
  // without privileges.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = saved_;
  setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = getenv(name)) {
    had_ = true;
    // Copied before setenv, which may invalidate the pointer.
    saved_ = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), saved_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto name = "inkmoor-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) +
              "-" + std::to_string(rd());
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int runCommand(const std::string& command, std::string* output) {
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf{};
  std::string out;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  int status = pclose(pipe);
  if (output) *output = out;
  // A command that exits with 3 gives 3; one ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runPython(const std::string& code, const std::string& args, std::string* output) {
  TempDir dir;
  auto script = dir / "check.py";
  // The unnamed stream closes at the end of this statement, so the script is complete before
  // Python starts.
  std::ofstream(script) << code;
  return runCommand("/usr/bin/python3 " + script.string() + " " + args, output);
}

int loopbackSocket(uint16_t* port, bool listening) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && ::listen(fd, 4) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

uint16_t freeLoopbackPort() {
  // Stays 0 when no socket could be bound.
  uint16_t port = 0;
  const int fd = loopbackSocket(&port, false);
  if (fd >= 0) ::close(fd);
  return port;
}

}  // namespace inkmoor_test

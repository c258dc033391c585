#pragma once
// Small helpers for tests: a temporary folder that removes itself, the
// repository's source folder, and running outside tools.
#include <cstdint>
#include <filesystem>
#include <string>

namespace inkmoor_test {

// Root of the repository (for resources and fixtures).
std::filesystem::path sourceDir();

// A file in the build folder's tests-output/ (made when missing), where
// tests leave pictures for a person to look at.
std::string outputPath(const std::string& name);

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// While it lives, no file this process writes may grow past `bytes` (a
// nearly full disk: a write past it fails instead of stopping the process);
// the earlier limit comes back when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t saved_ = 0;
};

// While it lives, the environment variable `name` holds `value`; the
// earlier value (or its absence) comes back when it goes. Test programs run
// with INKMOOR_HOME naming a container of their own: a fixture that moves
// the container gives it back this way.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, saved_;
  bool had_ = false;
};

// Runs a shell command; returns its exit status and fills `output` with
// what it printed on standard output and standard error.
int runCommand(const std::string& command, std::string* output = nullptr);

// Runs a Python snippet with Debian's interpreter (which has PIL and the
// other checkers); arguments are passed as sys.argv[1:].
int runPython(const std::string& code, const std::string& args, std::string* output = nullptr);

// A TCP socket bound to a free loopback port (port 0), listening when
// asked; `*port` gets the port. -1 when the system refuses.
int loopbackSocket(uint16_t* port, bool listening);

// A loopback port nobody listens on: bound, then let go.
uint16_t freeLoopbackPort();

}  // namespace inkmoor_test

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"

namespace {

// CTest runs many test programs side by side: each keeps its documents,
// caches and user defaults in a container of its own, so one program's
// settings never show up in another's. Returns the folder this process
// made (and removes at exit); empty when INKMOOR_HOME was already given,
// as it is for a program a test starts.
std::string own_container() {
  if (const char* given = getenv("INKMOOR_HOME"); given && *given) return "";
  std::string pattern = (std::filesystem::temp_directory_path() / "inkmoor-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return "";
  setenv("INKMOOR_HOME", pattern.c_str(), 1);
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string container = own_container();
  testing::InitGoogleTest(&argc, argv);
  // Worker pools are running in most programs: fork-and-exec death tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int status = RUN_ALL_TESTS();
  // A load or a save a test started may still be running on a worker: let
  // it finish before the statics it uses go away.
  if (!im_dispatch_wait_idle(30)) im_log("test main: background work still running at exit");
  if (!container.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(container, ec);
  }
  return status;
}

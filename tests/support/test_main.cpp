#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INKMOOR_TEST_LEAK_CHECK 1
#include <sanitizer/lsan_interface.h>
#endif
#endif
#if !defined(INKMOOR_TEST_LEAK_CHECK) && defined(__SANITIZE_ADDRESS__)
#define INKMOOR_TEST_LEAK_CHECK 1
#include <sanitizer/lsan_interface.h>
#endif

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
  // The first resource lookup syncs layouts from the storage folder: no
  // test reaches out unless it points the folder at its own fake.
  setenv("INKMOOR_STORAGE_URL", "http://storage.invalid", 0);
  // Worker pools are running in most programs: fork-and-exec death tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int status = RUN_ALL_TESTS();
  // A load or a save a test started may still be running on a worker: let
  // it finish before the statics it uses go away.
  if (!im_dispatch_wait_idle(30)) im_log("test main: background work still running at exit");
#ifdef INKMOOR_TEST_LEAK_CHECK
  // Look for leaks now, while the workers are parked, rather than at exit
  // while threads are going away (the leak checker's tracer has crashed on
  // such threads). It is the one check: none runs again at exit.
  __lsan_do_leak_check();
#endif
  if (!container.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(container, ec);
  }
  return status;
}

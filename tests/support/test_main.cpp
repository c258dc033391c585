#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"

int main(int argc, char** argv) {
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
  return status;
}

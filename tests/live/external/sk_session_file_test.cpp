// A saved live session read by tools written apart from the engine: unzip
// lists "h" and the tiles, and the session reader (Python, numpy, flatc)
// parses the history back and reads every tile.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "live/SkDocument.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/metal/metal.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_msg.h"
#include "sk/sk_state.h"
#include "tests/support/test_support.h"

namespace {

// Saves a live document holding one layer and its fill, then has unzip and a Python reader check
// the written file. The test runs two messages on the document's state, waits on the run loop for
// the save callback, and then examines the file, first as a listing and then unpacked. Teardown
// waits for the GPU before draining the run loop, and the temporary folder goes only after that,
// when the fixture's members are destroyed.
class SkSessionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    ns_container_set_path(home_.path().string());
  }
  void TearDown() override {
    MTLWaitUntilIdle();
    im_run_loop_drain();
    ns_container_set_path("");
  }
  inkmoor_test::TempDir home_;
};

TEST_F(SkSessionFileTest, UnzipListsTheEntriesAndTheReaderParsesThem) {
  const std::string path = (home_ / "one.inkmoorSession").string();
  auto doc = SkDocument::make(path);
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(doc->state(), mtl, mtl->newCommandQueue());
  sk_state_s* s = doc->state();
  // Both messages are built in the state's one FlatBuffers builder, so it is cleared before each;
  // otherwise the second would be added to the first's bytes.
  s->builder.Clear();
  sk__state_run(s, sk::MessageData_canvasLayerAdd, sk::CreatecanvasLayerAdd(s->builder, 0, 3).Union());
  s->builder.Clear();
  sk::Color4 c(0.25f, 0.5f, 0.75f, 1);
  sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 3, &c).Union());
  sk_state_update(s);
  // Stays -1 until the callback runs, then becomes 0 or 1, so the wait below also ends on a failed
  // save.
  int saved = -1;
  doc->saveToURL(path, UIDocumentSaveForCreating, [&saved](bool ok) { saved = ok; });
  ASSERT_TRUE(im_run_loop_run_until([&] { return saved >= 0; }, 20));
  ASSERT_EQ(saved, 1);
  EXPECT_FALSE(doc->hasUnsavedChanges());

  std::string listing;
  ASSERT_EQ(inkmoor_test::runCommand("unzip -l " + path, &listing), 0) << listing;
  EXPECT_TRUE(std::regex_search(listing, std::regex(R"(\s+h\n)"))) << listing;
  // Matches rows of 524288 uncompressed bytes whose name starts with 3, the layer number in both
  // messages. A match consumes its newline, but unzip pads the size column, so the next row still
  // offers the leading space.
  const std::regex tile(R"(\s524288\s.*\s3_\d_\d_\d+\n)");
  const auto tiles = std::distance(std::sregex_iterator(listing.begin(), listing.end(), tile), std::sregex_iterator());
  EXPECT_EQ(tiles, 48) << listing;

  const std::string folder = (home_ / "unpacked").string();
  std::filesystem::create_directories(folder);
  std::string unpacked;
  ASSERT_EQ(inkmoor_test::runCommand("unzip -q " + path + " -d " + folder + "/one 2>&1", &unpacked), 0) << unpacked;
  std::string summary;
  const std::string reader = (inkmoor_test::sourceDir() / "tests/sk/net/processes/sk_session_files.py").string();
  ASSERT_EQ(inkmoor_test::runCommand("/usr/bin/python3 " + reader + " " SK_FLATC_PATH " " SK_SCHEMA_PATH " " +
                                         folder + " one",
                                     &summary),
            0)
      << summary;
  // The local participant's information, the layer and its fill.
  EXPECT_NE(summary.find("\"commands\": 3"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\"canvasLayerFill\": 1"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\"painted\": 48"), std::string::npos) << summary;
}

}  // namespace

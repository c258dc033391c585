// Clearing the temporary folder while jobs use their temporary files (the
// usage page's clear-caches action, a writer's retry): the files a running
// job uses survive and a stray file goes; once the job is over none of its
// files is held any longer, so the next clearing removes what it left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "canvas/SketchDocumentWriter.h"
#include "community/IMApiLegacy.h"
#include "community/IMNetwork.h"
#include "documents/IMSketchFileExport.h"
#include "live/AudioClipRecorder.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/AudioQueue.h"
#include "platform/media/AudioSession.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "tests/support/fake_community_service.h"
#include "util/IMTemporaryFiles.h"
#include "util/community_address.h"

namespace temporary_holds_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStray = "stray.txt";

std::set<std::string> temporaryEntries() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(NSTemporaryDirectory(), ec))
    names.insert(entry.path().filename().string());
  return names;
}

class TemporaryHoldsTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    IMSketchFileExport::connectCanvas();
    im_audio_session_reset();
    im_audio_session_set_hardware(48000, 1);
    AudioInputSource sine;
    sine.kind = AudioInputSource::Sine;
    im_audio_input_set_source(sine);
    AudioSessionInitialize(nullptr, nullptr, nullptr, nullptr);
    AudioSessionSetActive(true);
    community_set_base_address(fake_.baseAddress());
    IMApiLegacy::reset();
    fake_.reply("/files/brush.bin", 200, "brush bytes", "application/octet-stream");
    canvas_ = SketchView::create();
    paint(*canvas_->getLayer(0), CGRectMake(0, 0, 160, 240), 0xffff0000u);
    fs::create_directories(NSTemporaryDirectory());
  }
  void TearDown() override {
    SketchDocumentWriter::singleFileFactory() = nullptr;
    im_audio_input_set_source({});
    im_audio_session_reset();
    IMApiLegacy::reset();
    SketchViewTest::TearDown();
  }

  inkmoor_test::FakeCommunityService fake_;
};

// A job runs and calls `midway` while it uses its temporary files.
struct Job {
  const char* name;
  std::function<void(const std::function<void()>& midway)> run;
};

TEST_F(TemporaryHoldsTest, ClearingSparesTheFilesOfRunningJobsOnly) {
  const std::string tmp = NSTemporaryDirectory();
  const Job jobs[] = {
      {"document export",
       [&](const std::function<void()>& midway) {
         // The layers are encoded before the export reports 0.7.
         const bool ok = canvas_->exportInkmoorFileToPath((home_.path() / "out.inkmoor").string(), [&](float f) {
           if (f == 0.7f) midway();
         });
         EXPECT_TRUE(ok) << "the layer files were read back whole";
       }},
      {"voice clip",
       [&](const std::function<void()>& midway) {
         AudioClipRecorder clip;
         ASSERT_TRUE(clip.startRecording("recording0.caf"));
         midway();
         clip.stopRecording();
         EXPECT_TRUE(fs::exists(tmp + "recording0.caf"));
       }},
      {"download",
       [&](const std::function<void()>& midway) {
         bool done = false;
         IMNetwork::download(fake_.url("/files/brush.bin"), nullptr, [&](const NSAny& path) {
           EXPECT_TRUE(path.isString());
           midway();
           std::ifstream in(path.string());
           EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "brush bytes");
           done = true;
         });
         ASSERT_TRUE(im_run_loop_run_until([&] { return done; }, 30));
       }},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    IMTemporaryFiles::clearUnheld();
    ASSERT_TRUE(temporaryEntries().empty());
    std::set<std::string> used;  // the job's entries when the folder was cleared
    job.run([&] {
      used = temporaryEntries();
      std::ofstream(tmp + kStray) << "x";
      IMTemporaryFiles::clearUnheld();
      EXPECT_EQ(temporaryEntries(), used);
    });
    ASSERT_FALSE(used.empty()) << "the job used no temporary file";
    // The hold may go with the job's last handler, after it has run.
    EXPECT_TRUE(im_run_loop_run_until(
        [&] {
          for (const auto& name : used)
            if (IMTemporaryFiles::isHeld(tmp + name)) return false;
          return true;
        },
        30));
    IMTemporaryFiles::clearUnheld();
    EXPECT_TRUE(temporaryEntries().empty());
  }
}

}  // namespace
}  // namespace temporary_holds_test

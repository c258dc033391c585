// The main job's saves and start under faults found from outside: a layer
// whose file cannot be written, an autosave that does not read whole, an
// autosave folder linked elsewhere, and part files left by killed exports.
#include <filesystem>
#include <fstream>
#include <random>

#include "app/LibrarySave.h"
#include "app/MainJob.h"
#include "canvas/AutosaveSweeper.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "tests/app/main_job_fixture.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;

class MainJobFaultsTest : public MainJobTest {
 protected:
  void SetUp() override {
    MainJobTest::SetUp();
    SketchViewHost::alertShow() = [this](const std::string& title, const std::string&) { alerts_.push_back(title); };
  }
  void TearDown() override {
    SketchViewHost::alertShow() = nullptr;
    MainJobTest::TearDown();
  }
  // A job of the shipped script with the application's autosave steps.
  void newJob() {
    job_ = std::make_unique<MainJob>(MainJob::defaultScript());
    job_->recoverAutosaveStep() = MainJob::recoverAutosave;
    job_->autosaveStep() = MainJob::autosave;
  }
  // A run stopped after drawing: its drawing is only in the autosave.
  void leaveAnAutosave() {
    newJob();
    ASSERT_TRUE(job_->open() && job_->draw()) << job_->result().error;
    job_.reset();
    im_run_loop_drain();
    // The sweep after the last autosave removes stray list temporaries:
    // the test's own rewrite of the list comes after it.
    AutosaveSweeper::shared().wait();
    ASSERT_TRUE(SketchView::autosaveExists());
  }
  static std::map<std::string, NSBytes> filesOf(const fs::path& folder) {
    std::map<std::string, NSBytes> out;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) out[e.path().filename().string()] = ns_data_with_contents_of_file(e.path().string()).bytes();
    return out;
  }
  static std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& slot : SketchSaveSlots::queryAllSketchSlots()) out.push_back(slot->title().string());
    return out;
  }

  std::vector<std::string> alerts_;
};

// Every layer's PNG is larger than the file-size limit (a full disk): the
// save fails with its error shown, no record or folder is left, and the
// drawing stays unsaved.
TEST_F(MainJobFaultsTest, ALayerThatCannotBeWrittenLeavesNoSlot) {
  auto canvas = SketchView::create();
  canvas->newSketch(CGSizeMake(320, 240));
  std::vector<uint32_t> px(320 * 240);
  std::mt19937 rng(7);
  for (uint32_t& p : px) p = 0xFF000000u | (rng() & 0xFFFFFFu);
  canvas->getLayer(0)->setBits(px.data(), CGRectMake(0, 0, 320, 240));
  canvas->setUnsavedChanges(true);
  std::string error;
  std::shared_ptr<Slot> slot;
  {
    // The settings, statistics and thumbnail fit, a layer does not.
    const inkmoor_test::FileSizeLimit small(128 << 10);
    slot = library_save_new_slot(*canvas, "Cannot save", &error);
  }
  EXPECT_FALSE(slot);
  EXPECT_EQ(error, "a file of the drawing could not be written");
  EXPECT_EQ(alerts_, std::vector<std::string>{"Error"});
  EXPECT_TRUE(SketchSaveSlots::queryAllSketchSlots().empty());
  for (const auto& e : fs::directory_iterator(Util::getPrivateDocsDir()))
    EXPECT_FALSE(e.is_directory() && e.path().filename() != "autosave") << e.path();
  EXPECT_TRUE(canvas->unsavedChanges());
}

// One changed byte in the autosave list ("format" L to U): the next start
// does not read it whole, so no empty "Recovered drawing" is made, and the
// autosave is kept aside, untouched by the new drawing's own.
TEST_F(MainJobFaultsTest, AnAutosaveNotReadWholeIsKeptAsideNotRecovered) {
  leaveAnAutosave();
  const std::string list = SketchView::autosaveFolder() + "/autosave";
  NSAny plist = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(list),
                                                                  NSPropertyListMutableContainers);
  plist.setObject(NSAny::string("U"), "format");
  ASSERT_TRUE(ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0),
                                    list, true));
  const auto before = filesOf(SketchView::autosaveFolder());
  newJob();
  const MainJobResult& r = job_->run();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.recovered);
  EXPECT_EQ(titles(), std::vector<std::string>{"Main job 1"});
  EXPECT_EQ(filesOf(SketchView::autosaveFolder() + ".kept-1"), before);
}

// The autosave folder is a link to a folder of the user's: a whole run,
// its autosaves and their clean-up, leaves that folder as it was.
TEST_F(MainJobFaultsTest, ALinkedAutosaveFolderIsLeftAsItWas) {
  const fs::path elsewhere = home_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  for (const char* name : {"cafe", "1", "2024", "autosave"})
    ASSERT_TRUE(ns_data_write_to_file(NSAny::data(name, std::strlen(name)), (elsewhere / name).string(), false));
  const auto before = filesOf(elsewhere);
  fs::create_directories(fs::path(SketchView::autosaveFolder()).parent_path());
  fs::remove_all(SketchView::autosaveFolder());
  fs::create_directory_symlink(elsewhere, SketchView::autosaveFolder());
  newJob();
  ASSERT_TRUE(job_->run().ok) << job_->result().error;
  EXPECT_FALSE(job_->result().recovered);
  EXPECT_EQ(filesOf(elsewhere), before);
}

// Part files of exports and temporaries of atomic writes that killed runs
// left are removed at start; the user's files stay.
TEST_F(MainJobFaultsTest, StartRemovesWhatKilledWritesLeft) {
  const fs::path docs = documents_directory_path(), priv = Util::getPrivateDocsDir();
  fs::create_directories(docs);
  const std::vector<fs::path> stale = {docs / ".psd-4242-0.part", docs / ".gif-4242-3.part",
                                       docs / ".Main-job-1.png.tmp-a1B2c3", priv / ".slots.db.tmp-x9Y8z7"};
  const std::vector<fs::path> kept = {docs / "Main-job-1.png", docs / "notes.part", docs / ".profile",
                                      docs / ".x.tmp-toolong7"};
  for (const auto& p : stale) std::ofstream(p) << "left by a killed run";
  for (const auto& p : kept) std::ofstream(p) << "the user's";
  newJob();
  ASSERT_TRUE(job_->open()) << job_->result().error;
  for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

}  // namespace

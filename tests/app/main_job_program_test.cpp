// The application program in a container of its own: a second run adds a
// second slot and leaves the first as it was; killed with SIGKILL at random
// moments, it never leaves the library a slot that does not open whole.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "tests/app/main_job_program_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST_F(MainJobProgramTest, ASecondRunAddsASlotAndLeavesTheFirst) {
  std::map<std::string, std::string> first, second;
  ASSERT_EQ(runToEnd(&first), 0);
  EXPECT_EQ(first["Slot title"], "Main job 1");
  for (const char* key : {"Slot folder", "PNG", "PSD", "GIF"}) EXPECT_TRUE(fs::exists(first[key])) << key;
  const auto before = folderHashes(first["Slot folder"]);
  EXPECT_TRUE(before.contains("settings.plist") && before.contains("0.png"));

  ASSERT_EQ(runToEnd(&second), 0);
  EXPECT_EQ(second["Slot title"], "Main job 2");
  EXPECT_NE(second["Slot folder"], first["Slot folder"]);
  EXPECT_EQ(folderHashes(first["Slot folder"]), before);
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  ASSERT_EQ(slots.size(), 2u);
  CanvasRecord a, b;
  ASSERT_TRUE(open(slots[0], &a));
  ASSERT_TRUE(open(slots[1], &b));
  EXPECT_EQ(a, b) << "the job draws the same picture every run: " << record_diff(a, b);
}

// Kills land anywhere in a run, and every other one while the drawing is
// being saved (a hidden folder in the slot folders' place). The 50 kills
// are shared by 5 test cases of 10, each in a container of its own, so
// that each stays short and they can run side by side.
class KilledRuns : public MainJobProgramTest, public ::testing::WithParamInterface<int> {
 protected:
  static constexpr int kKills = 10;

  bool saving() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Util::getPrivateDocsDir(), ec))
      if (e.path().filename().string().starts_with(".saving-")) return true;
    return false;
  }
  // Starts a run and kills it; the run may also end first.
  void killOneRun(int round, double runSeconds, std::mt19937& rng) {
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    const auto t0 = std::chrono::steady_clock::now();
    const auto elapsed = [&t0] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    double delay = std::uniform_real_distribution<double>(0, runSeconds)(rng);
    if (round % 2 == 1) {
      while (!saving() && elapsed() < 3 * runSeconds) usleep(1000);
      delay = elapsed() + std::uniform_real_distribution<double>(0, 0.25)(rng);
    }
    while (elapsed() < delay && waitpid(pid, nullptr, WNOHANG) == 0) usleep(1000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Every slot the library holds, and every slot folder it does not (which
  // orphan recovery would bring back), opens as the reference drawing.
  void checkLibrary(const CanvasRecord& reference, std::set<std::string>* verified) {
    SketchSaveSlots::resetSharedSlots();
    const std::string docs = Util::getPrivateDocsDir();
    ASSERT_FALSE(fs::exists(docs + "/slots.db.unreadable")) << "the library store was lost";
    std::set<std::string> recorded;
    for (const auto& slot : SketchSaveSlots::queryAllSketchSlots()) {
      recorded.insert(slot->uuid());
      if (verified->contains(slot->uuid())) continue;
      CanvasRecord got;
      ASSERT_TRUE(open(slot, &got)) << slot->uuid();
      ASSERT_EQ(got, reference) << slot->uuid() << ": " << record_diff(got, reference);
      verified->insert(slot->uuid());
    }
    SketchSaveSlots::resetSharedSlots();
    for (const auto& e : fs::directory_iterator(docs)) {
      const std::string name = e.path().filename().string();
      if (!e.is_directory() || name.size() != 36 || recorded.contains(name) || verified->contains(name)) continue;
      CanvasRecord got;
      ASSERT_TRUE(open(std::make_shared<BareFolderSlot>(e.path().string()), &got)) << name;
      ASSERT_EQ(got, reference) << "slot folder without a record " << name << ": " << record_diff(got, reference);
      verified->insert(name);
    }
  }
};

TEST_P(KilledRuns, TheLibraryHoldsEachSlotWholeOrNotAtAll) {
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(runToEnd(), 0);
  const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  ASSERT_EQ(slots.size(), 1u);
  CanvasRecord reference;
  ASSERT_TRUE(open(slots[0], &reference));
  std::set<std::string> verified = {slots[0]->uuid()};

  std::mt19937 rng(2024 + unsigned(GetParam()));
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE(round);
    killOneRun(round, runSeconds, rng);
    checkLibrary(reference, &verified);
    if (HasFatalFailure()) return;
  }
  // After the kills a run still goes to its end and adds a whole slot.
  std::map<std::string, std::string> lines;
  ASSERT_EQ(runToEnd(&lines), 0);
  EXPECT_TRUE(fs::exists(lines["PNG"]));
  checkLibrary(reference, &verified);
  EXPECT_TRUE(verified.contains(fs::path(lines["Slot folder"]).filename().string()));
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledRuns, ::testing::Range(0, 5));

}  // namespace

// The application program in a container of its own: a second run adds a
// second slot and leaves the first as it was; killed with SIGKILL at random
// moments, it never leaves the library a slot that does not open whole, and
// a drawing its autosave held at the kill comes back at the next start.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Kills land anywhere in a run, while the drawing is being saved (a hidden
// folder in the slot folders' place), or while it is drawn, just after an
// autosave. The 50 kills are shared by 5 test cases of 10, each in a
// container of its own, so that each stays short and they can run side by
// side.
class KilledRuns : public MainJobProgramTest, public ::testing::WithParamInterface<int> {
 protected:
  static constexpr int kKills = 10;

  bool saving() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Util::getPrivateDocsDir(), ec))
      if (e.path().filename().string().starts_with(".saving-")) return true;
    return false;
  }
  static std::string autosaveList() { return SketchView::autosaveFolder() + "/autosave"; }
  static ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Starts a run and kills it; the run may also end first.
  void killOneRun(int round, double runSeconds, std::mt19937& rng) {
    // The list as it was before the run, held open so that its inode is
    // not handed to the run's own list.
    const int held = ::open(autosaveList().c_str(), O_RDONLY | O_CLOEXEC);
    const ino_t oldList = inodeOf(autosaveList());
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    const auto t0 = std::chrono::steady_clock::now();
    const auto elapsed = [&t0] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    const auto newList = [&] { return inodeOf(autosaveList()) != 0 && inodeOf(autosaveList()) != oldList; };
    double delay = std::uniform_real_distribution<double>(0, runSeconds)(rng);
    if (round % 3 != 0) {
      while (!(round % 3 == 1 ? saving() : newList()) && elapsed() < 3 * runSeconds) usleep(1000);
      delay = elapsed() + std::uniform_real_distribution<double>(0, 0.25)(rng);
    }
    while (elapsed() < delay && waitpid(pid, nullptr, WNOHANG) == 0) usleep(1000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (held >= 0) ::close(held);
  }
  // The drawing the autosave holds, as the next start opens it; none
  // without an autosave. Read as after a load that never finished, which
  // leaves the program's history and its load counter alone.
  std::optional<CanvasRecord> autosaved() {
    if (!SketchView::autosaveExists()) return std::nullopt;
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("undo_persist"));
    canvas_ = SketchView::create();
    canvas_->setAutoSaveEnabled(false);
    bool done = false;
    std::optional<CanvasRecord> record;
    if (canvas_->loadFromAutoSaveAsync(false, [](float) {}, 1, [&done] { done = true; }) &&
        im_run_loop_run_until([&done] { return done; }, 120))
      record = record_canvas(*canvas_);
    EXPECT_TRUE(record) << "the autosave did not open";
    canvas_.reset();
    im_run_loop_drain();
    return record;
  }
  // What a slot of the last run must hold: a recovered drawing is the one
  // the autosave held before that run, anything else the job's own.
  const CanvasRecord& expected(const std::string& title) const {
    if (title.starts_with("Recovered drawing")) {
      EXPECT_TRUE(before_) << title << " kept without an autosave before the run";
      if (before_) return *before_;
    }
    return reference_;
  }
  // Every slot the library holds, and every slot folder it does not (which
  // orphan recovery would bring back), opens as the drawing it must hold.
  void checkLibrary(std::set<std::string>* verified) {
    SketchSaveSlots::resetSharedSlots();
    const std::string docs = Util::getPrivateDocsDir();
    ASSERT_FALSE(fs::exists(docs + "/slots.db.unreadable")) << "the library store was lost";
    std::set<std::string> recorded;
    for (const auto& slot : SketchSaveSlots::queryAllSketchSlots()) {
      recorded.insert(slot->uuid());
      if (verified->contains(slot->uuid())) continue;
      CanvasRecord got;
      ASSERT_TRUE(open(slot, &got)) << slot->uuid();
      const std::string title = slot->title().isString() ? slot->title().string() : "";
      const CanvasRecord& want = expected(title);
      ASSERT_EQ(got, want) << title << " " << slot->uuid() << ": " << record_diff(got, want);
      verified->insert(slot->uuid());
    }
    SketchSaveSlots::resetSharedSlots();
    for (const auto& e : fs::directory_iterator(docs)) {
      const std::string name = e.path().filename().string();
      if (!e.is_directory() || name.size() != 36 || recorded.contains(name) || verified->contains(name)) continue;
      CanvasRecord got;
      ASSERT_TRUE(open(std::make_shared<BareFolderSlot>(e.path().string()), &got)) << name;
      ASSERT_TRUE(got == reference_ || (before_ && got == *before_))
          << "slot folder without a record " << name << ": " << record_diff(got, reference_);
      verified->insert(name);
    }
  }

  CanvasRecord reference_;
  // The autosave's drawing before the last run started.
  std::optional<CanvasRecord> before_;
};

TEST_P(KilledRuns, TheLibraryHoldsEachSlotWholeOrNotAtAll) {
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(runToEnd(), 0);
  const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_FALSE(SketchView::autosaveExists()) << "a finished run leaves no autosave";
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  ASSERT_EQ(slots.size(), 1u);
  ASSERT_TRUE(open(slots[0], &reference_));
  std::set<std::string> verified = {slots[0]->uuid()};

  std::mt19937 rng(2024 + unsigned(GetParam()));
  int autosavesLeft = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE(round);
    killOneRun(round, runSeconds, rng);
    checkLibrary(&verified);
    if (HasFatalFailure()) return;
    before_ = autosaved();
    autosavesLeft += before_.has_value();
  }
  // After the kills a run still goes to its end and adds a whole slot; it
  // first keeps the drawing an autosave held, if one did.
  std::map<std::string, std::string> lines;
  ASSERT_EQ(runToEnd(&lines), 0);
  EXPECT_TRUE(fs::exists(lines["PNG"]));
  if (before_) {
    const std::string kept = lines["Recovered drawing kept as slot"];
    EXPECT_TRUE(kept.starts_with("Recovered drawing")) << "the autosave left by the last kill was not recovered";
  }
  checkLibrary(&verified);
  EXPECT_TRUE(verified.contains(fs::path(lines["Slot folder"]).filename().string()));
  EXPECT_FALSE(SketchView::autosaveExists());
  EXPECT_GT(autosavesLeft, 0) << "no kill left an autosave: recovery was never tried";
  RecordProperty("autosaves_left_by_kills", autosavesLeft);
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledRuns, ::testing::Range(0, 5));

}  // namespace

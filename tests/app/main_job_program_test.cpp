// The application program in a container of its own: a second run adds a
// second slot and leaves the first as it was; killed with SIGKILL at random
// moments, on a nearly full disk and with its store held by another
// program, it never loses a drawing, never leaves the library a slot that
// does not open whole or an export cut short, and a drawing its autosave
// held at the kill comes back at the next start.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>

#include "tests/app/main_job_program_fixture.h"
#include "util/paths.h"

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

// The kill harness. Runs are killed with SIGKILL anywhere in a run, while
// the drawing is being saved (a hidden folder in the slot folders' place),
// or while it is drawn, just after an autosave; a quarter of them run under
// a file-size limit (a nearly full disk: writes past it fail), and some
// start while a second program holds the library store, for less or more
// than the store's busy wait. After each run: every slot the library lists
// opens whole, the store was never moved aside, the drawing the autosave
// held before the run is still in the library, the autosave or an autosave
// kept aside, and every export in Documents is complete. After the last
// run (a whole one), no temporary file of any write is left (but in an
// autosave kept aside, which stays as it was). The kills are
// shared by 5 test cases, each in a container of its own, so that each
// stays short and they can run side by side: 5 each (25 in all), or
// INKMOOR_KILL_RUNS in all (the full harness runs 100).
class KilledRuns : public MainJobProgramTest, public ::testing::WithParamInterface<int> {
 protected:
  static int kills() {
    const char* runs = std::getenv("INKMOOR_KILL_RUNS");
    return std::max(1, (runs ? std::atoi(runs) : 25) / 5);
  }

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
  // A second program holding the store's write lock for `seconds`; its pid.
  pid_t holdStore(double seconds) {
    const std::string log = (home_.path() / "holder.log").string();
    std::remove(log.c_str());
    const pid_t pid = start(log, RLIM_INFINITY, {INKMOOR_HOSTILE_CHILD, "hold-store", std::to_string(seconds)});
    for (int i = 0; i < 2000; ++i) {
      std::ifstream in(log);
      std::string line;
      if (std::getline(in, line) && line == "held") return pid;
      if (waitpid(pid, nullptr, WNOHANG) != 0) return 0;
      usleep(5000);
    }
    return pid;
  }
  // Starts a run and kills it; the run may also end first. A run that
  // waits `storeHeld` seconds for the store may reach the moment it is killed at
  // that much later.
  void killOneRun(int round, double runSeconds, double storeHeld, rlim_t limit, std::mt19937& rng) {
    // The list as it was before the run, held open so that its inode is
    // not handed to the run's own list.
    const int held = ::open(autosaveList().c_str(), O_RDONLY | O_CLOEXEC);
    const ino_t oldList = inodeOf(autosaveList());
    const pid_t pid = start("/dev/null", limit);
    ASSERT_GT(pid, 0);
    const auto t0 = std::chrono::steady_clock::now();
    const auto elapsed = [&t0] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    const auto newList = [&] { return inodeOf(autosaveList()) != 0 && inodeOf(autosaveList()) != oldList; };
    const auto ended = [pid] { return waitpid(pid, nullptr, WNOHANG) != 0; };
    double delay = std::uniform_real_distribution<double>(0, runSeconds)(rng);
    if (round % 3 != 0) {
      bool gone = false;
      while (!(round % 3 == 1 ? saving() : newList()) && elapsed() < storeHeld + 3 * runSeconds && !(gone = ended()))
        usleep(1000);
      if (gone) {
        if (held >= 0) ::close(held);
        return;
      }
      delay = elapsed() + std::uniform_real_distribution<double>(0, 0.25)(rng);
    }
    while (elapsed() < delay && waitpid(pid, nullptr, WNOHANG) == 0) usleep(1000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (held >= 0) ::close(held);
  }
  // The drawing the autosave folder holds, as the next start opens it;
  // none without an autosave. Read as after a load that never finished,
  // which leaves the program's history and its load counter alone.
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
  // The drawings of the autosaves kept aside (read in the autosave
  // folder's place, then put back).
  std::vector<CanvasRecord> keptAside() {
    std::vector<CanvasRecord> out;
    const std::string folder = SketchView::autosaveFolder(), parked = folder + ".parked";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Util::getPrivateDocsDir(), ec)) {
      if (!e.path().filename().string().starts_with("autosave.kept-")) continue;
      fs::rename(folder, parked, ec);
      fs::rename(e.path(), folder);
      if (auto record = autosaved()) out.push_back(*record);
      fs::rename(folder, e.path());
      if (fs::exists(parked)) fs::rename(parked, folder);
    }
    return out;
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
      kept_.push_back(got);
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
      kept_.push_back(got);
    }
  }
  // The drawing the autosave held before the run is still somewhere the
  // next start finds it.
  void checkAutosaveKept(const std::optional<CanvasRecord>& now) {
    if (!before_) return;
    if (now && *now == *before_) return;
    for (const auto& k : kept_)
      if (k == *before_) return;
    for (const auto& k : keptAside())
      if (k == *before_) return;
    ADD_FAILURE() << "the drawing the autosave held before the run is gone";
  }
  // Every export in Documents is whole: a PNG ends with its end chunk, a
  // GIF with its trailer, and a PSD's sections and compressed image data
  // add up to its length.
  static void checkExports() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(documents_directory_path(), ec)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".")) continue;
      const NSBytes b = ns_data_with_contents_of_file(e.path().string()).bytes();
      if (name.ends_with(".png")) {
        ASSERT_TRUE(b.size() > 12 && std::memcmp(&b[b.size() - 12], "\0\0\0\0IEND\xae\x42\x60\x82", 12) == 0) << name;
      } else if (name.ends_with(".gif")) {
        ASSERT_TRUE(b.size() > 13 && std::memcmp(b.data(), "GIF89a", 6) == 0 && b.back() == 0x3B) << name;
      } else if (name.ends_with(".psd")) {
        ASSERT_TRUE(psdWhole(b)) << name;
      }
    }
  }
  static bool psdWhole(const NSBytes& b) {
    const auto be = [&b](size_t at, int n) {
      uint64_t v = 0;
      for (int i = 0; i < n; ++i) v = v << 8 | b[at + size_t(i)];
      return v;
    };
    if (b.size() < 26 || std::memcmp(b.data(), "8BPS", 4) != 0) return false;
    const uint64_t channels = be(12, 2), height = be(14, 4);
    size_t at = 26;
    for (int section = 0; section < 3; ++section) {
      if (at + 4 > b.size()) return false;
      at += 4 + be(at, 4);
    }
    if (at + 2 + channels * height * 2 > b.size() || be(at, 2) != 1) return false;
    uint64_t data = 0;
    for (uint64_t row = 0; row < channels * height; ++row) data += be(at + 2 + row * 2, 2);
    return at + 2 + channels * height * 2 + data == b.size();
  }
  // Temporary files of writes (part files, atomic-write temporaries, the
  // hidden folders of slot saves) anywhere in the container, but in the
  // autosaves kept aside: those stay as the kill left them.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(home_.path()); it != fs::recursive_directory_iterator(); ++it) {
      const fs::directory_entry& e = *it;
      const std::string name = e.path().filename().string();
      if (e.is_directory() && name.starts_with("autosave.kept-")) {
        it.disable_recursion_pending();
        continue;
      }
      if (name.starts_with(".saving-") || (name.starts_with(".") && name.ends_with(".part")) ||
          (name.starts_with(".") && name.find(".tmp-") != std::string::npos))
        out.push_back(fs::relative(e.path(), home_.path()).string());
    }
    return out;
  }

  // Whether the log of the last run that went to its end holds `text`.
  bool programLogHas(const std::string& text) const {
    std::ifstream in((home_.path() / "program.log").string());
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  CanvasRecord reference_;
  // The autosave's drawing before the last run started.
  std::optional<CanvasRecord> before_;
  // Every drawing the library was found to hold.
  std::vector<CanvasRecord> kept_;
};

TEST_P(KilledRuns, NothingAUserMadeIsLost) {
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(runToEnd(), 0);
  const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_FALSE(SketchView::autosaveExists()) << "a finished run leaves no autosave";
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  ASSERT_EQ(slots.size(), 1u);
  ASSERT_TRUE(open(slots[0], &reference_));
  std::set<std::string> verified = {slots[0]->uuid()};
  kept_.push_back(reference_);

  std::mt19937 rng(2024 + unsigned(GetParam()));
  int autosavesLeft = 0, limitedRuns = 0, lockedRuns = 0;
  static const rlim_t kLimits[] = {48 << 10, 160 << 10, 640 << 10, 3 << 20};
  for (int round = 0; round < kills(); ++round) {
    SCOPED_TRACE(round);
    const rlim_t limit = round % 4 == 3 ? kLimits[rng() % 4] : RLIM_INFINITY;
    limitedRuns += limit != RLIM_INFINITY;
    pid_t holder = 0;
    double held = 0;
    if (round % 5 == 2) {
      held = std::uniform_real_distribution<double>(1, 8)(rng);
      holder = holdStore(held);
      lockedRuns += holder > 0;
    }
    killOneRun(round, runSeconds, holder > 0 ? held : 0, limit, rng);
    if (holder > 0) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
    checkLibrary(&verified);
    if (HasFatalFailure()) return;
    checkExports();
    if (HasFatalFailure()) return;
    const std::optional<CanvasRecord> now = autosaved();
    checkAutosaveKept(now);
    before_ = now;
    autosavesLeft += before_.has_value();
  }
  // After the kills a run still goes to its end and adds a whole slot; it
  // first keeps the drawing an autosave held, if one did, and clears every
  // temporary file killed writes left.
  std::map<std::string, std::string> lines;
  ASSERT_EQ(runToEnd(&lines), 0);
  EXPECT_TRUE(fs::exists(lines["PNG"]));
  if (before_) {
    // When the kills cut two loads of it short, the start gives the
    // autosave up and keeps it aside whole instead.
    if (programLogHas("given up on after two loads that never finished")) {
      checkAutosaveKept(std::nullopt);
    } else {
      const std::string kept = lines["Recovered drawing kept as slot"];
      EXPECT_TRUE(kept.starts_with("Recovered drawing")) << "the autosave left by the last kill was not recovered";
    }
  }
  checkLibrary(&verified);
  checkExports();
  EXPECT_TRUE(verified.contains(fs::path(lines["Slot folder"]).filename().string()));
  EXPECT_FALSE(SketchView::autosaveExists());
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_GT(autosavesLeft, 0) << "no kill left an autosave: recovery was never tried";
  RecordProperty("kills", kills());
  RecordProperty("limited_runs", limitedRuns);
  RecordProperty("locked_runs", lockedRuns);
  RecordProperty("autosaves_left_by_kills", autosavesLeft);
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledRuns, ::testing::Range(0, 5));

}  // namespace

#pragma once
// The application program run as a child in a fresh container: a run to
// its end with what it printed, a run killed part-way, and the drawings of
// that container's library read back in this process (see
// tests/canvas/sketch_view_undo_fixture.h for the canvas records).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "canvas/SketchViewSlot.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "platform/foundation/ns_data_file.h"
#include "tests/canvas/sketch_view_undo_fixture.h"
#include "tests/support/content_hash.h"

extern char** environ;

// A slot on a bare folder, for a slot folder the library holds no record of.
class BareFolderSlot : public SketchViewSlot {
 public:
  explicit BareFolderSlot(std::string folder) : folder_(std::move(folder)) {}
  std::string uuid() const override { return std::filesystem::path(folder_).filename().string(); }
  void setChanged(const NSAny&) override {}
  std::shared_ptr<SketchViewSlotWriter> sketchWriter() const override { return nullptr; }
  NSData loadLayerData(int index) const override { return read(std::to_string(index) + ".png"); }
  NSData loadPrefsData() const override { return read("settings.plist"); }
  NSData loadStatsData() const override { return read("stats"); }

 private:
  NSData read(const std::string& name) const { return ns_data_with_contents_of_file(folder_ + "/" + name); }
  std::string folder_;
};

class MainJobProgramTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    SketchSaveSlots::resetSharedSlots();
  }
  void TearDown() override {
    SketchSaveSlots::resetSharedSlots();
    SketchViewTest::TearDown();
  }

  // Starts the program with this test's container as its home; its output
  // goes to `outputPath` (or nowhere). With `fileSizeLimit`, no file it
  // writes may grow past that many bytes (a nearly full disk: the write
  // fails, as with no space left).
  pid_t start(const std::string& outputPath = "/dev/null", rlim_t fileSizeLimit = RLIM_INFINITY,
              const std::vector<std::string>& programAndArgs = {}) const {
    std::vector<std::string> env;
    // Headless, as on a machine without a display.
    for (char** e = environ; *e; ++e) {
      const std::string var(*e);
      if (!var.starts_with("INKMOOR_HOME=") && !var.starts_with("DISPLAY=") && !var.starts_with("WAYLAND_DISPLAY="))
        env.push_back(var);
    }
    env.push_back("INKMOOR_HOME=" + home_.path().string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> args = programAndArgs;
    if (args.empty()) args.push_back(INKMOOR_APP_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out, 1);
      dup2(out, 2);
      if (fileSizeLimit != RLIM_INFINITY) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of stopping the program
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ::close(out);
    return pid;
  }
  // Runs the program to its end: its exit status, and its "Key: value"
  // lines in `lines` (a key seen twice keeps the last value).
  int runToEnd(std::map<std::string, std::string>* lines = nullptr, std::vector<std::string> args = {}) const {
    const std::string log = (home_.path() / "program.log").string();
    args.insert(args.begin(), INKMOOR_APP_PROGRAM);
    const pid_t pid = start(log, RLIM_INFINITY, args);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    std::ifstream in(log);
    for (std::string line; lines && std::getline(in, line);) {
      const size_t colon = line.find(": ");
      if (colon != std::string::npos) (*lines)[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The drawing in a slot folder, opened as the application opens it;
  // false when the load never finished.
  bool open(const std::shared_ptr<SketchViewSlot>& slot, CanvasRecord* record) {
    canvas_ = SketchView::create();
    bool done = false;
    canvas_->loadFromObject(slot, false, [&done] { done = true; });
    if (!im_run_loop_run_until([&done] { return done; }, 120)) return false;
    *record = record_canvas(*canvas_);
    canvas_.reset();
    im_run_loop_drain();
    return true;
  }
  // Every file of a folder with its bytes' hash.
  static std::map<std::string, uint64_t> folderHashes(const std::string& folder) {
    std::map<std::string, uint64_t> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const NSData data = ns_data_with_contents_of_file(e.path().string());
      out[e.path().filename().string()] = inkmoor_test::contentHash(data.bytes().data(), data.bytes().size());
    }
    return out;
  }
};

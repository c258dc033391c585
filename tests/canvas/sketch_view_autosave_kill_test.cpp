// A program editing and autosaving a drawing (see autosave_child/) killed
// with SIGKILL at random moments, 200 times in four runs of 50, each with
// its seeds logged. After every kill the autosave must open as a drawing
// the program had reached at or after its last finished autosave, never a
// mix of two, and the history must come back exactly when the list says
// it was saved: one undo then gives the drawing before the last step.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "canvas/autosave_list.h"
#include "tests/canvas/sketch_view_autosave_fixture.h"

namespace autosave_kill_test {
namespace {

constexpr int kKillsPerRun = 50;

// Spawned without copying this (sanitized, large) process first.
pid_t startChild(const std::string& container, const std::string& log, int seed) {
  std::string program = INKMOOR_AUTOSAVE_CHILD, home = container, path = log, seedText = std::to_string(seed);
  char* argv[] = {program.data(), home.data(), path.data(), seedText.data(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The child's log: every drawing it reached ("E"), and its synchronous
// autosaves ("B" with the drawing and the one an undo gives; "F" when done).
size_t linesSince(const std::string& path, size_t offset) {
  std::ifstream in(path);
  in.seekg(std::streamoff(offset));
  return size_t(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

struct Entry {
  char kind;
  std::string state, undoState;
};

class AutoSaveKill : public AutoSaveTest, public ::testing::WithParamInterface<int> {
 protected:
  // Appends the whole lines written since the last read.
  void readLog() {
    std::ifstream in(log_);
    in.seekg(std::streamoff(offset_));
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line the kill cut short
      offset_ += line.size() + 1;
      if (line == "F") {
        for (size_t i = entries_.size(); i-- > 0;)
          if (entries_[i].kind == 'B') {
            lastFinished_ = i;
            finished_ = true;
            break;
          }
      } else if (line.size() > 2 && line[0] == 'E') {
        entries_.push_back({'E', line.substr(2), ""});
      } else if (line.size() > 2 && line[0] == 'B') {
        const size_t bar = line.find('|');
        entries_.push_back({'B', line.substr(2, bar - 2), line.substr(bar + 1)});
      }
    }
  }
  // Opens the autosave in the loading canvas and checks it.
  void checkRestart() {
    const auto list = autosave_list_read(listPath());
    ASSERT_TRUE(list);
    loader_->loadFromAutoSaveAsync(false);
    turn();
    const std::string state = autosave_state(*loader_);
    bool known = false;
    std::vector<const Entry*> saves;
    for (size_t i = lastFinished_; i < entries_.size(); ++i) {
      known |= entries_[i].state == state;
      if (entries_[i].kind == 'B' && entries_[i].state == state) saves.push_back(&entries_[i]);
    }
    ASSERT_TRUE(known) << "the autosave holds a drawing the program never had at or after its last autosave: "
                       << state;
    if (!list->undoHistory) {
      EXPECT_FALSE(loader_->canUndo());
      return;
    }
    ASSERT_FALSE(saves.empty()) << "a list with history that no synchronous autosave began";
    const bool undoable = saves.back()->undoState != "-";
    ASSERT_EQ(loader_->canUndo(), undoable);
    if (!undoable) return;
    loader_->undo();
    const std::string undone = autosave_state(*loader_);
    EXPECT_TRUE(std::any_of(saves.begin(), saves.end(), [&](const Entry* e) { return e->undoState == undone; }))
        << "undo after the restart gave " << undone;
  }

  std::string log_;
  size_t offset_ = 0;
  std::vector<Entry> entries_;
  size_t lastFinished_ = 0;  // the entry of the last finished synchronous autosave
  bool finished_ = false;
  std::shared_ptr<SketchView> loader_;
};

TEST_P(AutoSaveKill, EveryRestartOpensOneWholeAutosave) {
  canvas_->setAutoSaveEnabled(false);
  loader_ = SketchView::create();
  loader_->setAutoSaveEnabled(false);
  log_ = (home_.path() / "child.log").string();
  std::mt19937 delays{unsigned(GetParam())};
  for (int round = 0; round < kKillsPerRun; ++round) {
    const int seed = GetParam() * 1000 + round;
    SCOPED_TRACE("child seed " + std::to_string(seed));
    const pid_t pid = startChild(home_.path().string(), log_, seed);
    ASSERT_GT(pid, 0);
    // The kill falls after a random number of logged steps (so the child
    // gets as far on a slow machine as on a fast one), at a random moment
    // within the step that follows.
    const size_t steps = 1 + delays() % 25;
    for (int i = 0; i < 20000 && linesSince(log_, offset_) < steps; ++i) usleep(1000);
    usleep(useconds_t(delays() % 4000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    readLog();
    if (!SketchView::autosaveExists()) {
      ASSERT_FALSE(finished_) << "the autosave went away";
      continue;
    }
    checkRestart();
    if (HasFatalFailure()) return;
    EXPECT_EQ(attemptCounter(), 0);
  }
  EXPECT_TRUE(finished_) << "no synchronous autosave ever finished";
}

INSTANTIATE_TEST_SUITE_P(Seeds, AutoSaveKill, ::testing::Values(1, 2, 3, 4));

}  // namespace
}  // namespace autosave_kill_test

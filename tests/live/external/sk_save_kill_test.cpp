// A live session killed with SIGKILL while it writes a save: the file keeps
// the previous save whole (unzip tests every member, and the session reader
// finds the history and tiles of that save, not of the one cut short).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace {

// The last round the child began a save of, and the last it finished.
std::pair<int, int> loggedRounds(const std::string& path) {
  std::ifstream in(path);
  std::pair<int, int> rounds{0, 0};
  for (std::string line; std::getline(in, line);) {
    if (in.eof() || line.size() < 3) break;  // a line still being written
    (line[0] == 'B' ? rounds.first : rounds.second) = std::stoi(line.substr(2));
  }
  return rounds;
}

// The temporary file of an atomic write in progress beside `file`.
bool writeInProgress(const std::filesystem::path& file) {
  const std::string prefix = "." + file.filename().string() + ".tmp-";
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST(SkSaveKillTest, AKilledSaveLeavesThePreviousFileWhole) {
  inkmoor_test::TempDir home;
  const auto file = home / "one.inkmoorSession";
  std::string program = INKMOOR_SAVE_CHILD, container = home.path().string(), path = file.string(),
              log = (home / "child.log").string();
  char* argv[] = {program.data(), container.data(), path.data(), log.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Two whole saves, then the third one caught while it writes.
  bool caught = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!caught && std::chrono::steady_clock::now() < deadline) {
    caught = loggedRounds(log).second >= 2 && writeInProgress(file);
    if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(caught);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto [begun, saved] = loggedRounds(log);
  ASSERT_EQ(begun, saved + 1);
  ASSERT_TRUE(writeInProgress(file));  // killed before the rename

  std::string tested;
  ASSERT_EQ(inkmoor_test::runCommand("unzip -tq " + path + " 2>&1", &tested), 0) << tested;
  const std::string folder = (home / "unpacked").string();
  std::filesystem::create_directories(folder);
  std::string unpacked;
  ASSERT_EQ(inkmoor_test::runCommand("unzip -q " + path + " -d " + folder + "/one 2>&1", &unpacked), 0) << unpacked;
  std::string summary;
  const std::string reader = (inkmoor_test::sourceDir() / "tests/sk/net/processes/sk_session_files.py").string();
  ASSERT_EQ(inkmoor_test::runCommand("/usr/bin/python3 " + reader + " " SK_FLATC_PATH " " SK_SCHEMA_PATH " " + folder +
                                         " one",
                                     &summary),
            0)
      << summary;
  // The painted layer and one more per whole save.
  EXPECT_NE(summary.find("\"canvasLayerAdd\": " + std::to_string(1 + saved)), std::string::npos) << saved << summary;
  EXPECT_NE(summary.find("\"painted\": 48"), std::string::npos) << summary;
}

}  // namespace

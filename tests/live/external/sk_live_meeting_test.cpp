// Two devices meeting over loopback, each its own process: the host
// (sk_live_host_child) hosts from the list's add button and is announced to
// the fake service; this program lists it, joins by a tap, watches the
// sheets, draws, and both saved session files end with the same tiles
// (sha256 per tile, by the session reader). Cancel on a sheet then makes the
// host see this device leave, and the host leaving while a sheet is up
// pops the joined screen with "Error connecting". Marks in a shared folder pace the two.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "live/SkNetModalViewController.h"
#include "platform/uikit/UILabel.h"
#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_msg.h"
#include "tests/live/sk_document_screen_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

class MeetingTest : public DocumentScreenTest {
 protected:
  void TearDown() override {
    if (host_ > 0) {
      kill(host_, SIGKILL);
      waitpid(host_, nullptr, 0);
    }
    DocumentScreenTest::TearDown();
  }
  // Starts the host with its marks folder and this fake as its service.
  void startHost() {
    const std::string dirVar = "INKMOOR_LIVE_DIR=" + dir_.path().string();
    const std::string serviceVar = "INKMOOR_LIVE_SERVICE=" + fake_.baseAddress();
    const fs::path home = dir_ / "A-home";
    fs::create_directory(home);
    const std::string homeVar = "INKMOOR_HOME=" + home.string();
    // Ours first: the first of two same names is the one read.
    std::vector<char*> env = {const_cast<char*>(homeVar.c_str())};
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(dirVar.c_str()));
    env.push_back(const_cast<char*>(serviceVar.c_str()));
    env.push_back(nullptr);
    std::string path = INKMOOR_HOST_CHILD, filter = "--gtest_filter=HostSide.*";
    char* argv[] = {path.data(), filter.data(), nullptr};
    const std::string log = (dir_ / "A.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ASSERT_EQ(posix_spawn(&host_, path.c_str(), &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // Whether the host still runs; its log's end when it does not.
  bool hostRuns() {
    int status = 0;
    if (host_ <= 0 || waitpid(host_, &status, WNOHANG) != host_) return true;
    host_ = 0;
    hostStatus_ = status;
    return false;
  }
  // Pumps until `done`, or false as soon as the host has ended.
  bool await(const std::function<bool()>& done, double seconds) {
    return pump([&] { return done() || !hostRuns(); }, seconds) && done();
  }
  std::string hostLog() const { return firstLines(dir_ / "A.log"); }
  static std::string firstLines(const fs::path& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
  }
  // Written aside and renamed: the host, which reads a mark as soon as it
  // exists, never sees it half written.
  void mark(const std::string& name, const std::string& text = "") {
    const fs::path part = dir_ / (name + ".part");
    std::ofstream(part) << text;
    fs::rename(part, dir_ / name);
  }
  // Unzips one device's session file into its own folder.
  void unpack(const std::string& name) {
    std::string out;
    ASSERT_EQ(inkmoor_test::runCommand("unzip -q " + (dir_ / (name + ".inkmoorSession")).string() + " -d " +
                                           (dir_ / name).string() + " 2>&1", &out), 0) << out;
  }

  inkmoor_test::TempDir dir_;
  pid_t host_ = 0;
  int hostStatus_ = -1;
};

TEST_F(MeetingTest, HostFromTheAddButtonJoinByATapAndLeave) {
  startHost();
  ASSERT_TRUE(await([&] { return !fake_.requestsTo("/api/v2/sk/new").empty() && fs::exists(dir_ / "A.hosting"); }, 60))
      << hostLog();
  const auto announced = fake_.requestsTo("/api/v2/sk/new")[0].fields;
  ASSERT_EQ(announced.at("port"), firstLine(dir_ / "A.hosting"));
  fake_.reply("/api/v2/sk/list", 200,
              R"({"items": [{"nickname": "A", "room_key": "a", "ip": "127.0.0.1", "port": )" + announced.at("port") +
                  R"(, "protocol": )" + announced.at("protocol") + "}]}");

  // The sheets go "Connecting..." then "Syncing..." then away. Each is seen
  // as the device connects and as its sync begins and ends, before the
  // screen takes it down (these observers come before the screen's): the
  // join may run while the tap is still being served.
  std::vector<std::string> sheets;
  auto record = [&](const NSNotification&) {
    if (auto sheet = std::dynamic_pointer_cast<SkNetModalViewController>(presented()))
      if (sheets.empty() || sheets.back() != sheet->label()->text()) sheets.push_back(sheet->label()->text());
  };
  auto watcher = std::make_shared<int>(0);
  for (const auto& name : {DocConnected, DocSyncBegin, DocSyncEnd})
    NSNotificationCenter::defaultCenter()->addObserver(watcher, name, NSAny(), record);

  // The list shows the host; a tap on it joins.
  joinByTap();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(await([&] { return sk_state_get_client_count(state()) == 2 && !presented(); }, 30)) << hostLog();
  EXPECT_EQ(sheets, (std::vector<std::string>{"Connecting...", "Syncing..."}));
  EXPECT_EQ(firstLine(dir_ / "A.clients"), "2");

  // Touches on both devices; both end with the same history and tiles.
  mark("draw");
  UITouchInjector in(window_);
  in.down(2, {200, 400}, 30);
  for (int i = 1; i <= 12; ++i) in.move(2, {200.0 + 30 * i, 400.0 + 12 * i}, 30 + 0.03 * i);
  in.up(2, {560, 544}, 30.4);
  auto settled = [&] {
    for (uint32_t i = 0; i < sk_state_get_client_count(state()); ++i)
      if (sk_client_get_stroke(sk_state_get_client_at_index(state(), i))) return false;
    int strokes = 0;
    for (const auto& e : state()->history->committed)
      strokes += sk::GetMessage(e.bytes.data())->data_type() == sk::MessageData_canvasStroke;
    return strokes == 2;
  };
  ASSERT_TRUE(await(settled, 30)) << hostLog();
  mark("save", std::to_string(sk_history_get_count_committed(state()->history)));
  int saved = -1;
  screen_->document()->saveToURL((dir_ / "B.inkmoorSession").string(), UIDocumentSaveForCreating,
                                 [&saved](bool ok) { saved = ok; });
  ASSERT_TRUE(await([&] { return saved == 1 && fs::exists(dir_ / "A.saved"); }, 30)) << hostLog();
  unpack("A");
  unpack("B");
  std::string read;
  const std::string reader = (inkmoor_test::sourceDir() / "tests/sk/net/processes/sk_session_files.py").string();
  ASSERT_EQ(inkmoor_test::runCommand("/usr/bin/python3 " + reader + " " SK_FLATC_PATH " " SK_SCHEMA_PATH " " +
                                         dir_.path().string() + " A B 2>&1", &read), 0) << read;
  EXPECT_EQ(read.find("\"painted\": 0,"), std::string::npos) << read;

  // Cancel on a sheet leaves: the host sees this device go.
  NSNotificationCenter::defaultCenter()->postNotificationName(DocSyncBegin);
  auto sheet = screen_->modalSyncing();
  ASSERT_TRUE(sheet);
  std::weak_ptr<SkDocumentViewController> gone = screen_;
  screen_.reset();
  sheet->handleCancel();
  sheet.reset();
  EXPECT_TRUE(await([&] { return gone.expired() && firstLine(dir_ / "A.clients") == "1"; }, 20)) << hostLog();
  EXPECT_EQ(nav_->topViewController(), list_);

  // Joined again, with a sheet up: the host leaving pops this screen with
  // "Error connecting".
  joinByTap();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(await([&] { return sk_state_get_client_count(state()) == 2 && !presented(); }, 30)) << hostLog();
  NSNotificationCenter::defaultCenter()->postNotificationName(DocSyncBegin);
  ASSERT_TRUE(screen_->modalSyncing());
  mark("quit");
  ASSERT_TRUE(pump([&] { return !hostRuns(); }, 30));
  EXPECT_TRUE(WIFEXITED(hostStatus_) && WEXITSTATUS(hostStatus_) == 0) << hostLog();
  ASSERT_TRUE(pump([&] { return nav_->topViewController() == list_; }, 20));
  auto alert = std::dynamic_pointer_cast<UIAlertController>(presented());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error connecting");
}

}  // namespace

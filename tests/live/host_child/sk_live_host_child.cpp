// The hosting device of the two-process meeting: hosts from the session
// list's add button (announced to the service named by INKMOOR_LIVE_SERVICE)
// and talks to the test through marks in INKMOOR_LIVE_DIR: it writes
// "A.hosting" and "A.clients" (its participant count, on every change),
// draws a stroke when "draw" appears, saves "A.inkmoorSession" once its
// history holds the count written in "save", and ends when "quit" appears.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "live/SkSessionsController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UITouchInjector.h"
#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_net.h"
#include "tests/live/sk_document_screen_fixture.h"

namespace {

namespace fs = std::filesystem;

// Writes `text` to `path` whole: the reader never sees half of it.
void writeMark(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  std::ofstream(part) << text;
  fs::rename(part, path);
}

std::string readMark(const fs::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

class HostSide : public DocumentScreenTest {
 protected:
  // The hosting screen pushed by the list's add button.
  void hostFromTheAddButton(const std::string& service) {
    community_set_base_address(service);
    SkDocumentViewController::setDefaultHostingPort(0);
    im_device_set_profile(im_device_pad_mini());
    window_->setFrame(CGRectMake(0, 0, 768, 1024));
    auto list = SkSessionsController::make();
    nav_ = UINavigationController::make(list);
    window_->setRootViewController(nav_);
    window_->layoutIfNeeded();
    list->navigationItem().rightBarButtonItems().at(0)->performAction();
    screen_ = std::dynamic_pointer_cast<SkDocumentViewController>(nav_->topViewController());
    SkDocumentViewController::setDefaultHostingPort(SkDocument::kSessionPort);
  }
  // Reports the participant count whenever it changes.
  void reportClients(const fs::path& dir) {
    const int n = int(sk_state_get_client_count(state()));
    if (n != clients_) writeMark(dir / "A.clients", std::to_string(clients_ = n));
  }
  void stroke() {
    UITouchInjector in(window_);
    in.down(1, {150, 700}, 30);
    for (int i = 1; i <= 10; ++i) in.move(1, {150.0 + 40 * i, 700.0 - 20 * i}, 30 + 0.03 * i);
    in.up(1, {550, 500}, 30.35);
  }
  bool settled(uint32_t count) const {
    return sk_history_get_count_committed(state()->history) == count && !sk_client_get_stroke(sk_state_get_client(state()));
  }

  int clients_ = -1;
};

TEST_F(HostSide, HostsDrawsAndSaves) {
  const char* dirText = getenv("INKMOOR_LIVE_DIR");
  const char* service = getenv("INKMOOR_LIVE_SERVICE");
  if (!dirText || !service) GTEST_SKIP() << "started by the meeting test only";
  const fs::path dir = dirText;
  hostFromTheAddButton(service);
  ASSERT_TRUE(screen_);
  ASSERT_TRUE(pump([&] { return screen_->canvas() && screen_->document() && state()->net; }, 30));
  window_->layoutIfNeeded();
  writeMark(dir / "A.hosting", std::to_string(state()->net->port));
  bool drawn = false;
  ASSERT_TRUE(pump([&] {
    reportClients(dir);
    if (!drawn && fs::exists(dir / "draw")) {
      drawn = true;
      stroke();
    }
    return fs::exists(dir / "save");
  }, 90));
  const auto count = uint32_t(std::stoul(readMark(dir / "save")));
  ASSERT_TRUE(pump([&] { return settled(count); }, 30)) << sk_history_get_count_committed(state()->history);
  int saved = -1;
  const std::string file = (dir / "A.inkmoorSession").string();
  screen_->document()->saveToURL(file, UIDocumentSaveForCreating, [&saved](bool ok) { saved = ok; });
  ASSERT_TRUE(pump([&] { return saved >= 0; }, 30));
  ASSERT_EQ(saved, 1);
  writeMark(dir / "A.saved", "1");
  ASSERT_TRUE(pump([&] {
    reportClients(dir);
    return fs::exists(dir / "quit");
  }, 90));
}

}  // namespace

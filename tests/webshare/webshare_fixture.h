#pragma once
// The web share on loopback: a library of real sketches (the export
// tests' fixture), the templates from resources/, the loopback interface
// as the one whose address the screen shows, and a port the test holds as
// the one the server tries first. Outside clients run while the main
// queue is drained, since the share reads the library there.
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "Components/WebShare/IMWebShare.h"
#include "panels/IMPanelHost.h"
#include "platform/net/HTTPServer.h"
#include "platform/net/net_interfaces.h"
#include "platform/uikit/UILabel.h"
#include "tests/gallery/gallery_export_fixture.h"

class WebShareTest : public GalleryExportTest {
 protected:
  void SetUp() override {
    GalleryLibraryTest::SetUp();
    darkTheme();
    IMPanelHost::resourceString() = [](const std::string& name) {
      std::ifstream in(inkmoor_test::sourceDir() / "resources" / name);
      std::stringstream text;
      text << in.rdbuf();
      return in ? NSAny::string(text.str()) : NSAny();
    };
    net_set_wifi_interface("lo");
    holder_ = inkmoor_test::loopbackSocket(&heldPort_, true);
    ASSERT_GE(holder_, 0);
    IMWebShare::serverOptions() = {heldPort_, "127.0.0.1"};
    root_ = std::make_shared<UIViewController>();
    window_->setRootViewController(root_);
  }
  void TearDown() override {
    close();
    ::close(holder_);
    IMWebShare::serverOptions() = {};
    net_set_wifi_interface("");
    IMPanelHost::resourceString() = nullptr;
    GalleryExportTest::TearDown();
  }
  // Presents the screen; its server starts as the view loads.
  void open() {
    share_ = IMWebShare::initWithNibName();
    root_->presentViewController(share_, false);
    im_run_loop_drain();
  }
  void close() {
    if (!share_) return;
    share_->doneTapped();
    wait(1);
    share_.reset();
  }
  uint16_t port() const { return share_->httpServer()->listeningPort(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

  // Runs an outside command while the main queue is drained; its exit
  // status, with what it printed in `out`.
  static int whileServing(const std::function<int(std::string*)>& command, std::string* out) {
    auto result = std::async(std::launch::async, [&] { return command(out); });
    drainUntil([&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return result.get();
  }
  static int python(const std::string& code, const std::string& args, std::string* out) {
    return whileServing([&](std::string* o) { return inkmoor_test::runPython(code, args, o); }, out);
  }
  static int shell(const std::string& command, std::string* out) {
    return whileServing([&](std::string* o) { return inkmoor_test::runCommand(command, o); }, out);
  }
  // The download files the share has left in the temporary folder.
  static size_t leftDownloads() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(NSTemporaryDirectory()))
      if (e.path().extension() == ".inkmoor") ++n;
    return n;
  }
  static std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::shared_ptr<UIViewController> root_;
  std::shared_ptr<IMWebShare> share_;
  int holder_ = -1;
  uint16_t heldPort_ = 0;
};

#pragma once
// A canvas whose autosave timer runs on a virtual clock (tick() moves it
// one period and lets the save queue finish), the "undo_persist" default
// registered as the shell does, and what the canvas reported: toasts,
// alerts, analytics names and requests to leave for the gallery.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "canvas/AutosaveSweeper.h"
#include "canvas/SketchViewHost.h"
#include "platform/base/im_clock.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "tests/canvas/autosave_state.h"
#include "tests/canvas/sketch_view_fixture.h"

class AutoSaveTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    registerShellDefaults();
    canvas_ = SketchView::create();
    turn();
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(observer_, IMAppDesktopNotification, NSAny(),
                        [this](const NSNotification& note) { toasts_.push_back(note.object().string()); });
    center->addObserver(observer_, IMAppWumbleNotification, NSAny(), [this](const NSNotification&) { ++wumbles_; });
    SketchViewHost::alertShow() = [this](const std::string& title, const std::string&) { alerts_.push_back(title); };
    SketchViewHost::analyticsEvent() = [this](const std::string& name, const NSAny&) { reports_.push_back(name); };
    SketchViewHost::analyticsError() = [this](const std::string& name) { reports_.push_back(name); };
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
    SketchViewHost::alertShow() = nullptr;
    SketchViewHost::analyticsEvent() = nullptr;
    SketchViewHost::analyticsError() = nullptr;
    other_.reset();
    SketchViewTest::TearDown();
    im_clock_set(nullptr);
  }
  static void registerShellDefaults() {
    NSUserDefaults::standardUserDefaults()->registerDefaults(NSAny::dictionary({{"undo_persist", true}}));
  }
  // One timer period, then what the save queue, the main queue and the
  // folder's sweep owe.
  void tick() {
    clock_->advance(4);
    turn();
    canvas_->flushQueue();
    turn();
    AutosaveSweeper::shared().wait();
  }
  static std::string folder() { return SketchView::autosaveFolder(); }
  static std::string listPath() { return folder() + "/autosave"; }
  // The list's inode; 0 when missing.
  static ino_t listInode() {
    struct stat st {};
    return ::stat(listPath().c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // The list as it is now, held open and read. A write of the list puts a
  // file in its place that is either new (and a freed inode may be handed
  // to the very next file, so only a list kept open proves that a rewrite
  // shows a new inode) or a kept older list, written over; so a
  // rewrite shows another inode or other bytes.
  class ListMark {
   public:
    ListMark() : fd_(::open(listPath().c_str(), O_RDONLY | O_CLOEXEC)), bytes_(currentBytes()) {
      struct stat st {};
      ino_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_ino : 0;
    }
    ~ListMark() {
      if (fd_ >= 0) ::close(fd_);
    }
    ListMark(const ListMark&) = delete;
    ListMark& operator=(const ListMark&) = delete;
    bool rewritten() const { return listInode() != ino_ || currentBytes() != bytes_; }

   private:
    static NSBytes currentBytes() { return ns_data_with_contents_of_file(listPath()).bytes(); }
    int fd_;
    NSBytes bytes_;
    ino_t ino_ = 0;
  };
  static bool exists(const std::string& name) {
    struct stat st {};
    return ::stat((folder() + "/" + name).c_str(), &st) == 0;
  }
  void fill(uint32_t layer, double red, double green, double blue) {
    canvas_->fillLayer(layer, UIColor::colorWithRed(red, green, blue, 1));
  }
  // Opaque noise over the whole layer (tiles that do not compress),
  // recorded as one step.
  void noise(uint32_t layer, unsigned seed) {
    const CGSize size = canvas_->getCanvasSize();
    std::vector<uint32_t> px(size_t(size.width) * size_t(size.height));
    std::mt19937 rng(seed);
    for (uint32_t& p : px) p = 0xFF000000u | (rng() & 0xFFFFFFu);
    canvas_->setActiveLayer(layer);
    canvas_->undoStage();
    canvas_->getLayer(layer)->setBits(px.data(), CGRectMake(0, 0, size.width, size.height));
    canvas_->undoStore(CGRectMake(0, 0, size.width, size.height), "Noise");
    canvas_->dirtyLayer(layer);
  }
  // The autosave as a second canvas opens it (in `other_`).
  std::string loaded() {
    other_.reset();
    other_ = SketchView::create();
    other_->setAutoSaveEnabled(false);
    other_->loadFromAutoSaveAsync(false);
    turn();
    return autosave_state(*other_);
  }
  static int64_t attemptCounter() { return NSUserDefaults::standardUserDefaults()->integerForKey("AutoSaveAttempt"); }

  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<SketchView> other_;
  std::shared_ptr<int> observer_ = std::make_shared<int>(0);
  std::vector<std::string> toasts_, alerts_, reports_;
  int wumbles_ = 0;
};

#pragma once
// The older gallery in a navigation controller filling the window, over
// the library fixture, with the layouts read from resources/ and the
// notifications it posts to the shell counted by name.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "documents/Util.h"
#include "documents/screens/IMUsageStats.h"
#include "gallery/IMSketchCell.h"
#include "gallery/IMSketchCollectionController.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/net/NSURLCache.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/gallery/gallery_fixture.h"
#include "util/json_file.h"

class LegacyGalleryTest : public GalleryLibraryTest {
 protected:
  void SetUp() override {
    GalleryLibraryTest::SetUp();
    darkTheme();
    // The URL cache's disk store in this test's container, as the shell
    // makes it at launch.
    NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(1 << 20, 1 << 20, "nsurlcache"));
    IMPanelHost::resourceJson() = [](const std::string& layout) {
      return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
    };
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : {IMAppNewSketchNotification, IMAppLoadSaveSlotNotification, IMAppSketchNotification,
                             IMAppRunCommandNotification, IMAppSaveMigrationNotification})
      tokens_.push_back(center->addObserverForName(name, NSAny(), [this, name](const NSNotification& n) {
        ++posted_[name];
        lastObject_[name] = n.object();
      }));
  }
  void TearDown() override {
    for (const auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t);
    im_run_loop_run_until([] { return false; }, 0.5);
    im_run_loop_drain();
    window_->setRootViewController(nullptr);
    gallery_.reset();
    IMPanelHost::resourceJson() = nullptr;
    NSURLCache::setSharedURLCache(nullptr);
    GalleryLibraryTest::TearDown();
  }
  // The usage page's seven folders: private documents, public Documents,
  // temporary, then the four caches.
  static std::vector<std::string> usageFolders() {
    const auto f = IMUsageStats::folders();
    std::vector<std::string> all{f.sketches, f.shared, f.temporary};
    all.insert(all.end(), f.caches.begin(), f.caches.end());
    return all;
  }
  // A new gallery in a window tall enough that the preview button along the
  // bottom covers no tile the tests touch, laid out.
  void show() {
    window_->setFrame(CGRectMake(0, 0, 480, 720));
    gallery_ = IMSketchCollectionController::make();
    window_->setRootViewController(UINavigationController::make(gallery_));
    window_->layoutIfNeeded();
    gallery_->collectionView()->layoutIfNeeded();
  }
  std::shared_ptr<UICollectionView> grid() const { return gallery_->collectionView(); }
  std::shared_ptr<IMSketchCell> cellAt(long item) {
    grid()->layoutIfNeeded();
    return std::dynamic_pointer_cast<IMSketchCell>(grid()->cellForItemAtIndexPath({0, item}));
  }
  CGPoint centreOf(long item) {
    grid()->layoutIfNeeded();
    CGRect r = grid()->convertRectToView(grid()->layoutAttributesForItemAtIndexPath({0, item})->frame, nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
  }
  void tapItem(long item) {
    const CGPoint p = centreOf(item);
    injector_->down(1, p, now());
    wait(0.05);
    injector_->up(1, p, now());
    wait(0.4);  // past a double tap's window
  }
  void doubleTapItem(long item) {
    const CGPoint p = centreOf(item);
    for (int i = 0; i < 2; ++i) {
      injector_->down(1, p, now());
      wait(0.05);
      injector_->up(1, p, now());
      wait(0.05);
    }
    wait(0.4);
  }
  void longPressItem(long item) {
    const CGPoint p = centreOf(item);
    injector_->down(1, p, now());
    wait(0.7);
    injector_->up(1, p, now());
    wait(0.1);
  }
  // Presses an item long enough to pick it up, drags it onto another and lifts.
  void dragItem(long from, long to) {
    const CGPoint a = centreOf(from), b = centreOf(to);
    injector_->down(1, a, now());
    wait(0.7);
    for (int i = 1; i <= 4; ++i) {
      injector_->move(1, {a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4}, now());
      wait(0.02);
    }
    injector_->up(1, b, now());
    wait(0.3);
  }
  // The titles of the slot items, in grid order.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    auto source = gallery_->dataSource();
    for (long i = source->reservedSlots(); i < grid()->numberOfItemsInSection(0); ++i) {
      auto slot = source->slotAtIndexPath({0, i});
      out.push_back(slot && slot->title().isString() ? slot->title().stringValue() : "");
    }
    return out;
  }
  static std::shared_ptr<UIAlertController> alert() {
    return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  }
  // Marks the library as holding an autosaved drawing.
  static void writeAutosave() {
    std::ofstream(Util::getAutosaveDir() + "autosave") << "autosave";
  }

  std::shared_ptr<IMSketchCollectionController> gallery_;
  std::vector<NSNotificationObserverToken> tokens_;
  std::map<std::string, int> posted_;
  std::map<std::string, NSAny> lastObject_;
};

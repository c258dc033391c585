#pragma once
// The world of a gallery test: the view toolkit's fixture over a temporary
// home holding the container, the defaults and the save-slot library;
// sketches made through the library; a gallery shown in the root tabs; and
// the dark theme the application derives by default.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIDragDropSystem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "tests/support/test_support.h"
#include "tests/uikit/uikit_fixture.h"
#include "util/UIColorAdditions.h"

class GalleryLibraryTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    SketchSaveSlots::resetSharedSlots();
  }
  void TearDown() override {
    SketchSaveSlots::resetSharedSlots();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
    UIKitTest::TearDown();
  }
  // A sketch in the root or `parent`, with a settings file unless told not to.
  static std::shared_ptr<Slot> sketch(const std::string& title, const std::shared_ptr<Slot>& parent = nullptr,
                                      bool settings = true) {
    auto slots = SketchSaveSlots::sharedSlots();
    auto s = slots->newSlot();
    s->setTitle(title);
    if (parent) slots->moveSlot(s, parent);
    slots->saveChanges();
    if (settings) {
      std::filesystem::create_directories(s->path());
      std::ofstream(s->path() + "/settings.plist") << "settings";
    }
    return s;
  }
  // The gallery in a navigation controller in the root tabs, laid out.
  std::shared_ptr<UITabBarController> showInTabs(const std::shared_ptr<SkGalleryController>& gallery) {
    auto tabs = UITabBarController::make();
    tabs->setViewControllers({UINavigationController::make(gallery)});
    window_->setRootViewController(tabs);
    window_->layoutIfNeeded();
    gallery->collectionView()->layoutIfNeeded();
    return tabs;
  }
  // A tile's centre in the window.
  static CGPoint tileCentre(SkGalleryController& gallery, NSIndexPath ip) {
    auto grid = gallery.collectionView();
    grid->layoutIfNeeded();
    CGRect r = grid->convertRectToView(grid->layoutAttributesForItemAtIndexPath(ip)->frame, nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
  }
  // Presses the tile long enough for its menu, moves on to the other tile
  // (the menu becomes a drag) and lifts there. True when a drag ran;
  // `operation` gets what the grid proposed just before the lift.
  bool dragTile(SkGalleryController& gallery, NSIndexPath from, NSIndexPath to,
                UIDropOperation* operation = nullptr) {
    return dragTile(gallery, from, tileCentre(gallery, to), operation);
  }
  bool dragTile(SkGalleryController& gallery, NSIndexPath from, CGPoint b, UIDropOperation* operation = nullptr) {
    CGPoint a = tileCentre(gallery, from);
    injector_->down(1, a, now());
    wait(0.6);
    bool dragged = false;
    for (int i = 1; i <= 4; ++i) {
      injector_->move(1, {a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4}, now());
      dragged = dragged || UIDragDropSystem::isDragging();
      wait(0.02);
    }
    if (operation) *operation = UIDragDropSystem::currentOperation();
    injector_->up(1, b, now());
    wait(1);
    return dragged;
  }
  static void darkTheme() {
    auto set = [](uint32_t rgb, std::initializer_list<const char*> keys) {
      for (auto* k : keys) IMStyle::setColor(color_from_rgb_hex(rgb), k);
    };
    set(0xc30c2b, {kIMStyleAccent, kIMStyleSelection});
    set(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg, "$badge-border"});
    set(0xe0e0e0, {kIMStyleTextColor, kIMStyleBtnDefaultColor, kIMStyleNavbarText, kIMStyleNavbarTint});
    set(0x3a3a3a, {kIMStyleBtnDefaultBg});
    set(0xffffff, {kIMStyleBtnAccentColor});
    IMStyle::applyGlobalAppearances();
  }

  inkmoor_test::TempDir home_;
};

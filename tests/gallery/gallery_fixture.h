#pragma once
// The world of a gallery test: the view toolkit's fixture over a temporary
// home holding the container, the defaults and the save-slot library;
// sketches made through the library, and drawings with real layer files
// (coloured rectangles on their first layers, the rest transparent); a
// gallery shown in the root tabs; and the dark theme the application
// derives by default.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_paths.h"
#include "platform/cg/cg_context.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIDragDropSystem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"
#include "tests/uikit/uikit_fixture.h"
#include "util/UIColorAdditions.h"

class GalleryLibraryTest : public UIKitTest {
 public:
  struct Rect {
    int x, y, w, h;
    uint32_t rgb;
  };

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
  // A sketch of `width` × `height` whose layer i holds rects[i] (a layer
  // without one is transparent), with a thumbnail unless told not to.
  static std::shared_ptr<Slot> drawing(const std::string& title, int width, int height, const std::vector<Rect>& rects,
                                       bool thumbnail = true, const std::shared_ptr<Slot>& parent = nullptr) {
    auto s = sketch(title, parent, false);
    std::filesystem::create_directories(s->path());
    NSAny settings = NSAny::dictionary({{"Width", width}, {"Height", height}, {"LayerCount", 3}});
    for (int i = 0; i < 3; ++i) {
      settings.setObject(true, "Visible" + std::to_string(i));
      settings.setObject(NSAny::string("Layer " + std::to_string(i + 1)), "Name" + std::to_string(i));
    }
    ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0),
                          s->path() + "/settings.plist", true);
    for (size_t i = 0; i < rects.size(); ++i)
      ns_data_write_to_file(layerPng(width, height, rects[i]), s->path() + "/" + std::to_string(i) + ".png", true);
    if (thumbnail) {
      auto thumb = UIImage::imageWithData(NSAny::data(inkmoor_test::solidPng(40, 30, 0x3366cc)));
      ns_data_write_to_file(UIImageJPEGRepresentation(thumb, 0.8), s->path() + "/thumbnail.jpg", true);
    }
    return s;
  }
  static NSAny layerPng(int width, int height, const Rect& r) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), false, 1);
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), color_from_rgb_hex(r.rgb)->CGColor());
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(r.x, r.y, r.w, r.h));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return UIImagePNGRepresentation(image);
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

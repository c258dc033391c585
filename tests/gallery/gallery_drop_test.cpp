// Drag and drop on the gallery, played with touches (a long press that
// moves on turns the tile's menu into a drag) and with drags from another
// application: where dragged sketches land, what is refused, and what a
// dropped document becomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "documents/IMSketchFileWriter.h"
#include "gallery/SkGalleryCell.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIContextMenuView.h"
#include "platform/uikit/UIDragDropSystem.h"
#include "tests/gallery/gallery_fixture.h"

namespace {

// Plays whole drags against a gallery on screen and compares the library, the fetched titles and
// the tiles afterwards. Each test fills the shared library, opens a folder with show(), then drags
// either by touch through dragTile(), with a UIDragSession built by hand, or from outside through
// dropFromOutside(). Moves inside the library can be checked right after the drop, but outside
// documents are imported later, so those checks run the run loop until a result appears. Item 0 is
// the reserved tile, so the first fetched slot sits at item 1.
class GalleryDropTest : public GalleryLibraryTest {
 protected:
  void SetUp() override {
    GalleryLibraryTest::SetUp();
    im_device_set_profile(im_device_phone());  // where drags are off unless the gallery asks
    darkTheme();
  }
  // The drag and the menu are ended and the run loop drained while the gallery still exists, so
  // work they queued doesn't run after it is released.
  void TearDown() override {
    UIDragDropSystem::cancelDrag();
    if (auto m = UIContextMenuView::visibleMenu()) m->dismiss();
    im_run_loop_drain();
    gallery_.reset();
    GalleryLibraryTest::TearDown();
  }
  // The sort is stored in the user defaults before the controller is made, so that it is already
  // in place when the gallery opens. A null folder opens the root.
  void show(const std::shared_ptr<Slot>& folder, int sort) {
    NSUserDefaults::standardUserDefaults()->setObject(NSAny(Slot::sortName(sort)), SkGalleryController::kSortKey);
    gallery_ = SkGalleryController::make(folder);
    showInTabs(gallery_);
  }
  // A slot that isn't shown records a failure and gives item 0, so the test goes on without
  // reading an empty optional. Item 0 is the reserved tile, so later failures in the same test may
  // only follow from this one.
  NSIndexPath itemOf(const std::shared_ptr<Slot>& slot) {
    auto ip = gallery_->indexPathOfSlot(slot);
    EXPECT_TRUE(ip) << (slot ? slot->title().stringValue() : "null");
    return ip.value_or(NSIndexPath::indexPathForItem(0, 0));
  }
  CGPoint centreOf(NSIndexPath ip) { return tileCentre(*gallery_, ip); }
  bool dragTile(NSIndexPath from, NSIndexPath to, UIDropOperation* operation = nullptr) {
    return GalleryLibraryTest::dragTile(*gallery_, from, to, operation);
  }
  // Reads the fetch and not the tiles, so the reserved tile is absent and slots scrolled out of
  // view are included.
  std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    for (const auto& o : gallery_->frc()->fetchedObjects())
      titles.push_back(std::dynamic_pointer_cast<Slot>(o)->title().stringValue());
    return titles;
  }
  // A document of the application's type with a title of its own.
  std::string document(const std::string& name) {
    const std::string path = (home_.path() / name).string();
    IMSketchFileWriter writer(path, IMSketchFileWriter::kFormatFile);
    writer.writeSettings(NSAny::dictionary({{"Width", 64}, {"Height", 64}, {"LayerCount", 1}}));
    // The document is finished before its path is handed out, as the caller reads it from disk.
    writer.finish();
    return path;
  }
  // Drags the providers in from another application and drops them on the item.
  UIDropOperation dropFromOutside(std::vector<std::shared_ptr<NSItemProvider>> providers, NSIndexPath at) {
    UIDragItems items;
    for (auto& p : providers) items.push_back(UIDragItem::make(p));
    EXPECT_TRUE(UIDragDropSystem::beginExternalDrag(window_, items, {395, 395}));
    UIDragDropSystem::moveDrag(centreOf(at));
    return UIDragDropSystem::drop();
  }
  // Whether the slot's tile turns to the accent colour within `seconds`.
  bool flashes(const std::shared_ptr<Slot>& slot, double seconds) {
    auto accent = IMStyle::color("$accent");
    for (double t = 0; t < seconds; t += 0.05) {
      auto ip = gallery_->indexPathOfSlot(slot);
      auto cell = ip ? gallery_->collectionView()->cellForItemAtIndexPath(*ip) : nullptr;
      if (cell && cell->backgroundColor() && cell->backgroundColor()->isEqual(*accent)) return true;
      wait(0.05);
    }
    return false;
  }
  // Null when the top-most controller isn't an alert, so callers test the result before reading
  // its title.
  std::shared_ptr<UIAlertController> alert() {
    return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  }

  std::shared_ptr<SkGalleryController> gallery_;
};

TEST_F(GalleryDropTest, DraggedTilesLandWhereDroppedOrAreRefused) {
  struct Case {
    const char* name;
    int sort;
    const char* from;  // title of the dragged tile; "" for the reserved tile
    const char* to;    // title of the tile dropped on; "" for the reserved tile
    bool drags;
    UIDropOperation operation;
    // root is compared in order under title sort and as a set under manual sort; inFolderA is
    // always compared as a set.
    std::vector<std::string> root, inFolderA;  // shown titles afterwards
  };
  // The root holds folders A (sketches a1, a2 and sub-folder Sub) and B,
  // and sketches S1, S2.
  const std::vector<Case> cases{
      {"a sketch onto a folder moves into it", Slot::kSortTitle, "S1", "A", true, UIDropOperationMove,
       {"A", "B", "S2"}, {"Sub", "S1", "a1", "a2"}},
      {"a folder onto a folder moves its sketches, not its sub-folders", Slot::kSortTitle, "A", "B", true,
       UIDropOperationMove, {"A", "B", "S1", "S2"}, {"Sub"}},
      {"the reserved tile cannot be dragged", Slot::kSortTitle, "", "A", false, UIDropOperationCancel,
       {"A", "B", "S1", "S2"}, {"Sub", "a1", "a2"}},
      {"nothing is dropped on the reserved tile", Slot::kSortManual, "S1", "", true, UIDropOperationCancel,
       {"S2", "S1", "B", "A"}, {"Sub", "a1", "a2"}},
      {"title sort refuses a place among its own", Slot::kSortTitle, "S1", "S2", true, UIDropOperationCancel,
       {"A", "B", "S1", "S2"}, {"Sub", "a1", "a2"}},
  };
  // Each case empties the root and builds the same library again, so a move made by one case can't
  // change what the next one starts from.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto library = SketchSaveSlots::sharedSlots();
    for (const auto& old : library->rootSlot()->children()) library->deleteSlot(old);
    library->saveChanges();
    auto a = library->newFolderNamed("A");
    auto sub = library->newFolderNamed("Sub");
    library->moveSlot(sub, a);
    sketch("a1", a);
    sketch("a2", a);
    auto b = library->newFolderNamed("B");
    auto s1 = sketch("S1");
    auto s2 = sketch("S2");
    // Knows just the four slots at the root, which are the ones a case may name; another title
    // gives null and makes itemOf() fail.
    auto byTitle = [&](const std::string& t) -> std::shared_ptr<Slot> {
      for (const auto& s : {a, b, s1, s2})
        if (s->title().stringValue() == t) return s;
      return nullptr;
    };
    show(nullptr, c.sort);
    // An empty title stands for the reserved tile, which has no slot to look up and is always item
    // 0.
    auto from = *c.from ? itemOf(byTitle(c.from)) : NSIndexPath::indexPathForItem(0, 0);
    auto to = *c.to ? itemOf(byTitle(c.to)) : NSIndexPath::indexPathForItem(0, 0);
    EXPECT_TRUE(gallery_->collectionView()->dragInteractionEnabled());
    // Starts as cancel, the value expected for the reserved tile, whose drag never begins and so
    // never reaches a drop.
    UIDropOperation performed = UIDropOperationCancel;
    const bool dragged = dragTile(from, to, &performed);
    EXPECT_EQ(dragged, c.drags);
    EXPECT_EQ(performed, c.operation);
    auto sorted = [](std::vector<std::string> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    if (c.sort == Slot::kSortTitle)
      EXPECT_EQ(shownTitles(), c.root);
    else
      EXPECT_EQ(sorted(shownTitles()), sorted(c.root));
    std::vector<std::string> inA;
    for (const auto& child : a->children()) inA.push_back(child->title().stringValue());
    EXPECT_EQ(sorted(inA), sorted(c.inFolderA));
    // The check on B runs for the case whose name contains "folder onto"; rewording that name
    // would skip it silently. Dragging A onto B leaves A in the root with Sub inside, while a1 and
    // a2 end up in B.
    if (std::string(c.name).find("folder onto") != std::string::npos) {
      std::vector<std::string> inB;
      for (const auto& child : b->children()) inB.push_back(child->title().stringValue());
      EXPECT_EQ(sorted(inB), (std::vector<std::string>{"a1", "a2"}));
    }
    // TearDown runs once for the whole test, so each case puts away its own menu, gallery and
    // window content before the library is rebuilt.
    if (auto m = UIContextMenuView::visibleMenu()) m->dismiss();
    gallery_.reset();
    window_->setRootViewController(nullptr);
    im_run_loop_drain();
  }
}

TEST_F(GalleryDropTest, OneSketchTakesTheDroppedOnPlaceInManualSort) {
  for (const char* t : {"One", "Two", "Three", "Four"}) sketch(t);
  show(nullptr, Slot::kSortManual);
  // Manual sort starts with the newest sketch first, so Four is at item 1 and One at item 4.
  ASSERT_EQ(shownTitles(), (std::vector<std::string>{"Four", "Three", "Two", "One"}));
  ASSERT_TRUE(dragTile(NSIndexPath::indexPathForItem(1, 0), NSIndexPath::indexPathForItem(3, 0)));
  // Four goes from item 1 to item 3, the place Two held. Three and Two each move up one, and One
  // stays at item 4.
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Three", "Two", "Four", "One"}));
  // The tiles show what the fetch holds.
  for (long i = 1; i <= 4; ++i) {
    auto cell = std::dynamic_pointer_cast<SkGalleryCell>(
        gallery_->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0)));
    // A collection view returns no cell for an item that isn't visible, so only tiles on screen
    // are compared.
    if (cell) {
      EXPECT_EQ(cell->slot(), gallery_->slotAt(NSIndexPath::indexPathForItem(i, 0)));
    }
  }
}

TEST_F(GalleryDropTest, MovedSketchFlashesWhenItLandsInTheOpenFolder) {
  auto f = SketchSaveSlots::sharedSlots()->newFolderNamed("F");
  auto inside = sketch("Inside", f);
  sketch("Mine", f);
  show(f, Slot::kSortTitle);
  // A drag of a sketch that lives elsewhere, dropped on a sketch here.
  auto item = UIDragItem::make(std::make_shared<NSItemProvider>());
  // Made without a parent folder, so the move into f is a real change. Title sort refuses a place
  // among its own sketches, as the table test shows, but a sketch from elsewhere is still taken
  // in.
  auto outsider = sketch("Outsider");
  item->setLocalObject(NSAny::object(outsider));
  auto drag = std::make_shared<UIDragSession>(window_, centreOf(itemOf(inside)), true);
  drag->addItems({item}, {});
  ASSERT_TRUE(UIDragDropSystem::beginDrag(drag, nullptr, nullptr));
  UIDragDropSystem::moveDrag(centreOf(itemOf(inside)));
  ASSERT_EQ(UIDragDropSystem::drop(), UIDropOperationMove);
  EXPECT_EQ(outsider->parent(), f);
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Inside", "Mine", "Outsider"}));
  EXPECT_FALSE(flashes(outsider, 0.2));  // a quarter of a second after the drop
  // The first call looks from 0 to about 0.15 seconds after the drop and the second from about 0.2
  // to 0.35, so together they bracket a flash that starts at 0.25.
  EXPECT_TRUE(flashes(outsider, 0.2));
}

TEST_F(GalleryDropTest, TwoSketchesOntoAPlaceAreRefusedOntoAFolderTheyMove) {
  auto f = SketchSaveSlots::sharedSlots()->newFolderNamed("F");
  auto a = sketch("A"), b = sketch("B"), c = sketch("C");
  show(nullptr, Slot::kSortManual);
  auto grid = gallery_->collectionView();
  // The sketch target comes first because its drop is refused and leaves a and b in the root.
  // After the drop on f they are gone from the open folder, and itemOf() could no longer find
  // them.
  for (const auto& target : {c, f}) {
    SCOPED_TRACE(target->title().stringValue());
    auto drag = std::make_shared<UIDragSession>(window_, centreOf(itemOf(a)), true);
    // Both sketches join one session, each with its own item path, so the gallery sees a single
    // drag of two.
    for (const auto& s : {a, b}) drag->addItems(gallery_->dragItemsAt(itemOf(s)), {grid, itemOf(s)});
    ASSERT_TRUE(UIDragDropSystem::beginDrag(drag, nullptr, nullptr));
    UIDragDropSystem::moveDrag(centreOf(itemOf(target)));
    EXPECT_EQ(UIDragDropSystem::drop(), target->folder() ? UIDropOperationMove : UIDropOperationCancel);
    wait(1);
  }
  EXPECT_EQ(a->parent(), f);
  EXPECT_EQ(b->parent(), f);
  // F was made before the sketches, so it comes last in manual order once A and B have left.
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"C", "F"}));
}

TEST_F(GalleryDropTest, DocumentsFromElsewhereBecomeSlotsOrClearErrors) {
  auto f = SketchSaveSlots::sharedSlots()->newFolderNamed("F");
  auto here = sketch("Here");
  show(nullptr, Slot::kSortTitle);
  ImLogCapture log;

  // Onto a folder tile: into that folder, named as the provider suggests.
  auto onFolder = NSItemProvider::itemProviderWithContentsOfURL(document("Harbour.inkmoor"));
  ASSERT_TRUE(onFolder);
  EXPECT_EQ(dropFromOutside({onFolder}, itemOf(f)), UIDropOperationCopy);
  // The drop has already returned copy by now; the new slot turns up only when the import has run.
  ASSERT_TRUE(im_run_loop_run_until([&] { return f->numberOfChildren() == 1; }, 10));
  EXPECT_EQ(f->children().front()->title().stringValue(), "Harbour");

  // Elsewhere (onto a sketch): into the open folder; its tile flashes.
  auto elsewhere = NSItemProvider::itemProviderWithContentsOfURL(document("Meadow.inkmoor"));
  auto picture = std::make_shared<NSItemProvider>();  // no sketch: ignored
  picture->registerDataRepresentationForTypeIdentifier("public.png", NSItemProviderRepresentationVisibilityAll,
                                                       [](NSItemProvider::DataCompletion done) {
                                                         done(NSAny::data(NSBytes{1}), nullptr);
                                                         return std::shared_ptr<NSProgress>();
                                                       });
  EXPECT_EQ(dropFromOutside({elsewhere, picture}, itemOf(here)), UIDropOperationCopy);
  // Three means F, Here and one new sketch, so the picture dropped along with the document added
  // nothing.
  ASSERT_TRUE(im_run_loop_run_until([&] { return gallery_->frc()->fetchedObjects().size() == 3; }, 10));
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"F", "Here", "Meadow"}));
  // Meadow is third by title, which is item 3 after the reserved tile.
  EXPECT_TRUE(flashes(gallery_->slotAt(NSIndexPath::indexPathForItem(3, 0)), 1));
  EXPECT_FALSE(alert() && alert()->title() == "Error");

  // A corrupt document: an error the user sees, and no new slot.
  const std::string corrupt = (home_.path() / "Broken.inkmoor").string();
  ASSERT_TRUE(ns_data_write_to_file(NSBytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'k', 'e', 't', 'c', 'h'}, corrupt, false));
  // Copy is reported even for a broken document, because the drop is answered before the contents
  // are read.
  EXPECT_EQ(dropFromOutside({NSItemProvider::itemProviderWithContentsOfURL(corrupt)}, itemOf(here)),
            UIDropOperationCopy);
  ASSERT_TRUE(im_run_loop_run_until([&] { return alert() && alert()->title() == "Error"; }, 10));
  EXPECT_EQ(alert()->message(), "Error importing sketch file");
  // The alert is closed here so that the later check for no error alert can't find this one.
  ASSERT_TRUE(alert()->tapActionWithTitle("OK"));
  wait(1);

  // A load that fails, or hands back no file: only a log line.
  auto failing = [](bool withError) {
    auto p = std::make_shared<NSItemProvider>();
    p->registerFileRepresentationForTypeIdentifier(
        "com.inkmoor.sketch", false, NSItemProviderRepresentationVisibilityAll,
        [withError](NSItemProvider::FileLoaderCompletion done) {
          done("", false, withError ? NSError::errorWithDomain("Test", 7, "gone") : nullptr);
          return std::shared_ptr<NSProgress>();
        });
    return p;
  };
  EXPECT_EQ(dropFromOutside({failing(true), failing(false)}, itemOf(here)), UIDropOperationCopy);
  // (a loader handing back no file fails with the provider's own error)
  auto loadErrors = [&] {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Error loading file from drop Error Domain=") != std::string::npos;
    });
  };
  ASSERT_TRUE(im_run_loop_run_until([&] { return loadErrors() == 2; }, 10));
  EXPECT_TRUE(log.contains("Error loading file from drop Error Domain=Test Code=7 \"gone\""));
  // Gives an alert time to appear, so that finding none afterwards means something.
  wait(1);
  EXPECT_FALSE(alert() && alert()->title() == "Error");
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"F", "Here", "Meadow"}));
}

}  // namespace

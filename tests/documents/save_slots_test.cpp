// The save-slot library across restarts: the tree built through the API
// comes back unchanged; deletes, duplicates, moves and reorders keep the
// sibling order dense; broken and older stores; orphan recovery; the
// export and drag-out of a sketch; a child killed mid-operation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "documents/IMDocumentAlerts.h"
#include "documents/IMSketchFileReader.h"
#include "documents/IMSketchFileWriter.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_log.h"
#include "platform/coredata/NSFetchedResultsController.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_progress.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/test_support.h"
#include "util/clock.h"
#include "util/paths.h"
#include "tests/documents/save_slots_fixture.h"

namespace {

using namespace save_slots_test;
namespace fs = std::filesystem;

TEST_F(SaveSlots, FirstLaunchMakesTheRootOnFirstUse) {
  // Opening the library is enough to create the store file. The root record is made by the first
  // rootSlot() call and stays an unsaved insert until saveChanges().
  auto slots = SketchSaveSlots::sharedSlots();
  EXPECT_TRUE(fs::exists(db()));
  auto root = slots->rootSlot();
  EXPECT_TRUE(root->isInserted());  // not saved yet
  // A second call must hand back the same pending record. A new one would leave two roots in the
  // context.
  EXPECT_EQ(slots->rootSlot(), root);
  slots->saveChanges();
  restart();
  EXPECT_FALSE(SketchSaveSlots::sharedSlots()->rootSlot()->isInserted());
  // No error event may be reported on this path, as a missing store is the normal first launch and
  // not a broken one.
  EXPECT_TRUE(events_.empty());
}

TEST_F(SaveSlots, DeletingAFolderRemovesItsSketchesAndClosesTheGap) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto first = slots->newFolderNamed("First");
  auto doomed = slots->newFolderNamed("Doomed");
  auto last = slots->newFolderNamed("Last");
  auto a = sketch("A", doomed), b = sketch("B", doomed);
  // The paths are copied before the delete, because the records they are read from are removed by
  // it.
  const std::string pathA = a->path(), pathB = b->path();
  ASSERT_TRUE(fs::exists(pathA));
  const size_t records = slots->context()->executeFetchRequest({}).size();
  EXPECT_EQ(doomed->order(), 1);
  slots->deleteSlot(doomed);
  // Three records go: the folder itself and the two sketches in it. Deleting a folder therefore
  // has to reach its children, both as records and as folders on disk.
  EXPECT_EQ(slots->context()->executeFetchRequest({}).size(), records - 3);
  EXPECT_FALSE(fs::exists(pathA));
  EXPECT_FALSE(fs::exists(pathB));
  EXPECT_EQ(first->order(), 0);
  // "Last" stood at order 2 behind "Doomed" at 1, so closing the gap moves it to 1. "First" stands
  // before the gap and keeps 0.
  EXPECT_EQ(last->order(), 1);
  restart();
  EXPECT_EQ(SketchSaveSlots::sharedSlots()->slotWithId(last->uuid())->order(), 1);
  EXPECT_FALSE(SketchSaveSlots::sharedSlots()->slotWithId(a->uuid()));
}

TEST_F(SaveSlots, InsertAndDeleteKeepOrdersDense) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto folder = slots->newFolderNamed("F");
  auto s0 = sketch("0", folder), s1 = sketch("1", folder), s2 = sketch("2", folder);
  EXPECT_EQ(s0->order(), 0);
  EXPECT_EQ(s1->order(), 1);
  EXPECT_EQ(s2->order(), 2);
  // Removing order 0 shifts each later sibling down by one, so 1 and 2 become 0 and 1.
  slots->deleteSlot(s0);
  EXPECT_EQ(s1->order(), 0);
  EXPECT_EQ(s2->order(), 1);

  // Moving within the same folder puts the record last without a gap;
  // moving a folder into itself or below itself changes nothing.
  slots->moveSlot(s1, folder);
  // s1 leaves order 0, s2 drops from 1 to 0 to fill the gap, and s1 is then appended at 1. An
  // append that did not count s1's own departure would give it 2 and leave a hole.
  EXPECT_EQ(s2->order(), 0);
  EXPECT_EQ(s1->order(), 1);
  auto sub = slots->newFolderNamed("Sub");
  // This move is legal and sets up the next one: with Sub inside F, moving F into Sub would cut
  // both off from the root in a cycle.
  slots->moveSlot(sub, folder);
  slots->moveSlot(folder, sub);
  slots->moveSlot(folder, folder);
  EXPECT_EQ(folder->parent(), slots->rootSlot());
  EXPECT_EQ(sub->parent(), folder);
}

TEST_F(SaveSlots, DuplicateKeepsTitleAndLandsAtTheEnd) {
  // The virtual clock makes the time between the original and its copy exact, so the test needs no
  // sleep to tell their dates apart.
  auto clock = std::make_shared<ImVirtualClock>(100);
  im_clock_set(clock);
  auto slots = SketchSaveSlots::sharedSlots();
  auto folder = slots->newFolderNamed("F");
  auto cat = sketch("Cat", folder);
  sketch("Dog", folder);
  // The sketch gets a real settings file so that there is content for the copy to carry over. It
  // is looked for in the copy's own folder below.
  writeSettings(cat->path(), NSAny::dictionary({{"Title", "Cat"}}));
  clock->advance(500);
  slots->duplicateSlot(cat);
  auto kids = folder->children();
  ASSERT_EQ(kids.size(), 3u);
  auto copy = kids.back();
  EXPECT_NE(copy->uuid(), cat->uuid());
  EXPECT_EQ(copy->title().string(), "Cat");
  // Cat has order 0 and Dog 1, so the copy takes 2. It goes behind the last sibling and not next
  // to its original.
  EXPECT_EQ(copy->order(), 2);
  EXPECT_EQ(copy->created(), copy->changed());
  // The clock moved on by 500 between the two, and the bound of 499 leaves room for rounding in
  // the date arithmetic. The copy has to carry its own creation date, not the one of the original.
  EXPECT_GT(copy->created().timeIntervalSinceReferenceDate(), cat->created().timeIntervalSinceReferenceDate() + 499);
  EXPECT_TRUE(fs::exists(copy->path() + "/settings.plist"));

  // A copy that fails part way (a pipe inside cannot be copied) leaves no
  // partial folder behind.
  auto countFolders = [] {
    size_t n = 0;
    // The bool from is_directory() adds 1 for a folder and 0 for a plain file, so files beside the
    // sketch folders do not affect the count.
    for (const auto& e : fs::directory_iterator(Util::getPrivateDocsDir())) n += e.is_directory();
    return n;
  };
  const size_t before = countFolders();
  ASSERT_EQ(mkfifo((cat->path() + "/z.pipe").c_str(), 0600), 0);
  slots->duplicateSlot(cat);
  // The failed copy must not show up as a record either: the count stays at the three children
  // from before, and the user gets exactly one alert.
  EXPECT_EQ(folder->children().size(), 3u);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0],
            "Error: Sorry, the sketch could not be duplicated. Please check that enough storage space is available.");
  EXPECT_EQ(countFolders(), before);
}

TEST_F(SaveSlots, ActiveSlotLivesInTheRootTitle) {
  auto slots = SketchSaveSlots::sharedSlots();
  EXPECT_TRUE(slots->activeSlotId().isNil());
  slots->setActiveSlotId("ABC");
  EXPECT_EQ(slots->activeSlotId().string(), "ABC");
  // The id is written to the user defaults as well as to the root's title, so both places have to
  // be kept in step when it changes.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("active_slot_id").string(), "ABC");
  restart();
  EXPECT_EQ(SketchSaveSlots::sharedSlots()->activeSlotId().string(), "ABC");
  // Clearing stores nil and not an empty string, which is why both the root's title and the id
  // read back as nil.
  SketchSaveSlots::sharedSlots()->setActiveSlotId(NSAny());
  EXPECT_TRUE(SketchSaveSlots::sharedSlots()->rootSlot()->title().isNil());
  EXPECT_TRUE(SketchSaveSlots::sharedSlots()->activeSlotId().isNil());
}

TEST_F(SaveSlots, ReorderFollowsTheManualTable) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto folder = slots->newFolderNamed("F");
  std::vector<std::shared_ptr<Slot>> s;
  for (const char* t : {"o0", "o1", "o2", "o3"}) s.push_back(sketch(t, folder));
  auto orders = [&] {
    std::vector<int64_t> o;
    for (auto& x : s) o.push_back(x->order());
    return o;
  };
  // Positions run against the orders: with four records, position p shows order 3 - p. Position 2
  // is therefore order 1, so o3 gets 1 while o1 and o2 move up to 2 and 3, and o0 stays at 0.
  s[3]->reorderFrom(0, 2);  // the record at order 3 (position 0) to position 2
  EXPECT_EQ(orders(), (std::vector<int64_t>{0, 2, 3, 1}));
  // The same step backwards: o3 now has order 1, which is position 2, and going to position 0
  // gives it order 3 again. The two records it passes drop back by one.
  s[3]->reorderFrom(2, 0);
  EXPECT_EQ(orders(), (std::vector<int64_t>{0, 1, 2, 3}));
  s[3]->reorderFrom(1, 1);
  EXPECT_EQ(orders(), (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST_F(SaveSlots, SortNamesAndTitleOrder) {
  // Case is significant in sort names: "SIZE" and "size" are two different sorts with neighbouring
  // numbers.
  EXPECT_EQ(Slot::sortFromName("SIZE"), 2);
  EXPECT_EQ(Slot::sortFromName("size"), 3);
  EXPECT_EQ(Slot::sortFromName("title"), 4);
  EXPECT_EQ(Slot::sortName(7), "recent");
  EXPECT_EQ(Slot::sortName(0), "created");

  auto slots = SketchSaveSlots::sharedSlots();
  auto folder = slots->newFolderNamed("F");
  sketch("Sketch 10", folder);
  sketch("sketch 2", folder);
  auto sub = slots->newFolderNamed("Zoo");
  // A folder whose title sorts behind both sketches shows that the folder flag is compared before
  // the title.
  slots->moveSlot(sub, folder);
  auto controller = folder->childrenWithSort(Slot::kSortTitle);
  ASSERT_TRUE(controller->performFetch());
  std::vector<std::string> titles;
  for (auto& o : controller->fetchedObjects()) titles.push_back(std::static_pointer_cast<Slot>(o)->title().string());
  // Within the sketches, 2 comes before 10 although "1" sorts before "2" as text, and the capital
  // S makes no difference. Digits are compared as numbers and letters without case.
  EXPECT_EQ(titles, (std::vector<std::string>{"Zoo", "sketch 2", "Sketch 10"}));  // folders first

  struct Delegate : NSFetchedResultsControllerDelegate {
    int changes = 0;
    void controllerDidChangeContent(NSFetchedResultsController&) override { ++changes; }
  };
  auto delegate = std::make_shared<Delegate>();
  controller->setDelegate(delegate);
  sketch("Sketch 1", folder);
  // Adding one sketch may report more than one change, so only a lower bound is checked.
  EXPECT_GE(delegate->changes, 1);
  EXPECT_EQ(controller->fetchedObjects().size(), 4u);
  // The count so far is the baseline, as its exact value is not fixed. The unrelated folder made
  // next must leave it as it is.
  const int seen = delegate->changes;
  slots->newFolderNamed("Elsewhere");  // not a child: no change
  EXPECT_EQ(delegate->changes, seen);
  auto folders = slots->folders();
  // F, Zoo and Elsewhere are returned wherever they sit in the tree, and the root is not among
  // them. Elsewhere was made last but comes first, so the list does not follow creation order.
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0]->title().string(), "Elsewhere");
}

TEST_F(SaveSlots, RenameRewritesOnlyASketchsSettings) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto folder = slots->newFolderNamed("Old");
  auto cat = sketch("Cat");
  writeSettings(cat->path(), NSAny::dictionary({{"Title", "Cat"}, {"Width", 10}}));
  // The date is taken before the rename, since a new title must not make the sketch look freshly
  // edited.
  const NSAny changed = cat->changed();
  cat->renameTo("Tiger");
  folder->renameTo("New");
  EXPECT_EQ(folder->title().string(), "New");
  EXPECT_EQ(cat->changed(), changed);
  const NSAny settings = NSPropertyListSerialization::propertyListWithData(cat->loadPrefsData());
  // Width has to survive: the rename replaces the Title entry in the stored dictionary and keeps
  // the other entries, so settings are read, altered and written back.
  EXPECT_EQ(settings, NSAny::dictionary({{"Title", "Tiger"}, {"Width", 10}}));
  auto bare = sketch("Bare");  // no settings file: only the record changes
  bare->renameTo("Still bare");
  EXPECT_TRUE(bare->loadPrefsData().isNil());
  EXPECT_EQ(bare->title().string(), "Still bare");
}

TEST_F(SaveSlots, ExportNamesAreSafe) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto s = slots->newSlot();
  // A new slot has no title yet, so its uuid serves as the file name.
  EXPECT_EQ(SketchSaveSlots::filenameForExport(s), sanitize_file_name(s->uuid()));
  s->setTitle("My Sketch #1");
  // Spaces turn into dashes and the "#" is dropped, which gives "My-Sketch-1" for "My Sketch #1".
  EXPECT_EQ(SketchSaveSlots::filenameForExport(s), "My-Sketch-1");
  // Without a slot the name is still usable: 36 characters is the length of a UUID in text form.
  EXPECT_EQ(SketchSaveSlots::filenameForExport(nullptr).size(), 36u);
  EXPECT_EQ(SketchSaveSlots::titleOrUntitled(""), "Untitled");
}

TEST_F(SaveSlots, GarbageStoreIsMovedAsideAndOrphansComeBack) {
  const std::string uuid = "1E0F3C6A-2B4D-4C8E-9A7B-5D6E7F8A9B0C";
  const std::string docs = Util::getPrivateDocsDir();
  // Three folders without records lie on disk before the library is opened: one with a valid UUID,
  // one with another name and one registered as an import in progress. Only the first may be
  // recovered.
  writeSettings(docs + "/" + uuid, NSAny::dictionary({{"Title", "Cat"}}));
  writeSettings(docs + "/not-a-uuid", NSAny::dictionary({{"Title", "Dog"}}));
  const std::string pending = "2E0F3C6A-2B4D-4C8E-9A7B-5D6E7F8A9B0C";
  writeSettings(docs + "/" + pending, NSAny::dictionary({{"Title", "Importing"}}));
  SketchSaveSlots::registerPendingImport(pending);
  std::ofstream(db()) << "this is not a database";

  std::vector<std::string> logs;
  // The sink holds a reference to the local vector, so it has to be taken out again before the
  // vector goes out of scope.
  im_log_set_sink([&logs](std::string_view line) { logs.emplace_back(line); });
  auto slots = SketchSaveSlots::sharedSlots();
  // The unreadable file is kept under a new name and an empty store takes its place, so the
  // library can go on working and the old bytes are not lost.
  EXPECT_TRUE(fs::exists(db() + ".unreadable"));
  EXPECT_EQ(events_, std::vector<std::string>{"error error_core_data"});
  slots->saveChanges();

  auto clock = std::make_shared<ImVirtualClock>(1000);
  // The check for orphans is limited by the clock, so the test takes control of the time before
  // the first run.
  im_clock_set(clock);
  int notes = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppSaveMigrationNotification, NSAny(), [&notes](const NSNotification&) { ++notes; });
  SketchSaveSlots::checkForOrphans();
  // The check returns before its work is done. The alert marks its end, and the drain after it
  // lets whatever is still queued run before the counters are read.
  EXPECT_TRUE(im_run_loop_run_until([&] { return !alerts_.empty(); }, 20));
  im_run_loop_drain();
  im_log_set_sink(nullptr);
  ASSERT_EQ(alerts_, std::vector<std::string>{"Hooray!: 1 sketches were recovered"});
  EXPECT_EQ(notes, 1);
  auto cat = slots->slotWithId(uuid);
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->title().string(), "Cat");
  EXPECT_EQ(cat->parent(), slots->rootSlot());
  // The pending import has a valid UUID and settings, so the registration alone keeps it from
  // being taken for an orphan. Without it, a sketch could be recovered while its import is still
  // writing it.
  EXPECT_FALSE(slots->slotWithId(pending));
  bool loggedStore = false, loggedInvalid = false;
  for (auto& l : logs) {
    loggedStore |= l.find("Error initializing save slots: ") != std::string::npos;
    loggedInvalid |= l.find("Orphaned sketch not-a-uuid with invalid UUID") != std::string::npos;
  }
  EXPECT_TRUE(loggedStore);
  EXPECT_TRUE(loggedInvalid);

  // Within a day nothing runs; a day later the next orphan comes back.
  const std::string later = "3E0F3C6A-2B4D-4C8E-9A7B-5D6E7F8A9B0C";
  writeSettings(docs + "/" + later, NSAny::dictionary({{"Title", "Later"}}));
  // One hour is inside the daily limit, so the new orphan must stay where it is. The later advance
  // brings the total to 90000 seconds since the first check, past the 86400 of a day.
  clock->advance(3600);
  SketchSaveSlots::checkForOrphans();
  // With nothing expected to happen there is no condition to wait for. The loop runs briefly so
  // that a check started by mistake would have a chance to show itself.
  im_run_loop_run_for(0.3);
  EXPECT_EQ(alerts_.size(), 1u);
  EXPECT_FALSE(slots->slotWithId(later));
  clock->advance(86400);
  SketchSaveSlots::checkForOrphans();
  EXPECT_TRUE(im_run_loop_run_until([&] { return alerts_.size() == 2; }, 20));
  EXPECT_TRUE(slots->slotWithId(later));
  // The registration is made through a static call and does not belong to one library object, so
  // it is taken back at the end of the test.
  SketchSaveSlots::clearPendingImport(pending);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  restart();
  EXPECT_EQ(SketchSaveSlots::sharedSlots()->slotWithId(uuid)->title().string(), "Cat");
}

TEST_F(SaveSlots, RecoveryMovesOnlyDeeplyLostSketchesToTheRoot) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto outer = slots->newFolderNamed("Outer");
  auto inner = slots->newFolderNamed("Inner");
  // Inner moves below Outer, so Kept lies one folder below the root and Lost two. The recovery
  // leaves the first depth alone and lifts the sketch from the second.
  slots->moveSlot(inner, outer);
  auto kept = sketch("Kept", outer), lost = sketch("Lost", inner);
  writeSettings(kept->path(), NSAny::dictionary({{"Title", "Kept"}}));
  writeSettings(lost->path(), NSAny::dictionary({{"Title", "Lost"}}));
  SketchSaveSlots::checkForOrphans();
  EXPECT_TRUE(im_run_loop_run_until([&] { return !alerts_.empty(); }, 20));
  EXPECT_EQ(alerts_, std::vector<std::string>{"Hooray!: 1 sketches were recovered"});
  EXPECT_EQ(kept->parent(), outer);
  EXPECT_EQ(lost->parent(), slots->rootSlot());
  // Lost is appended behind the root's other children: Outer holds order 0, Lost becomes the
  // second child and gets order 1.
  EXPECT_EQ(lost->order(), int64_t(slots->rootSlot()->numberOfChildren()) - 1);
  restart();
  EXPECT_EQ(SketchSaveSlots::sharedSlots()->slotWithId(lost->uuid())->parent(),
            SketchSaveSlots::sharedSlots()->rootSlot());
}

// A sketch whose files do not match its layer count: LayerCount is 3, so the export covers indexes
// 0 to 2, where 1 has no file, while a file for index 5 exists beyond the count.
class SlotExport : public SaveSlots {
 protected:
  void SetUp() override {
    SaveSlots::SetUp();
    slot_ = sketch("Cat");
    auto writer = slot_->writerForSaving();
    writer->writeSettings(NSAny::dictionary({{"LayerCount", 3}, {"Width", 64}, {"Height", 64}}));
    writer->writeThumbnail(NSAny::data(NSBytes(300, 7)));
    writer->writeStats(NSAny::data(NSBytes(40, 1)));
    writer->writeLayerIndex(0, NSAny::data(NSBytes(1000, 1)));
    writer->writeLayerIndex(2, NSAny::data(NSBytes(1000, 3)));
    writer->writeLayerIndex(5, NSAny::data(NSBytes(1000, 5)));  // beyond LayerCount: not exported
  }
  std::shared_ptr<Slot> slot_;
};

TEST_F(SlotExport, SingleFileCarriesTheLayersAndThumbUp) {
  const std::string path = (home_ / "out.inkmoor").string();
  auto progress = NSProgress::discreteProgressWithTotalUnitCount(100);
  const uint64_t n = slot_->exportInkmoorFile(path, progress);
  ASSERT_GT(n, 0u);
  // The return value is the number of bytes in the finished file, and 0 stands for failure.
  // Callers can therefore tell success without looking at the disk.
  EXPECT_EQ(n, fs::file_size(path));
  EXPECT_EQ(progress->completedUnitCount(), 100);
  auto reader = IMSketchFileReader::load(path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), 1);
  // The settings written in SetUp have no thumbUp entry. The export adds it to the file.
  EXPECT_TRUE(reader->readSettings()["thumbUp"].boolValue());
  EXPECT_EQ(reader->readLayer(0).length(), 1000u);
  // A layer without a file is a legal gap: it is left out, the export goes on and the later layers
  // keep their own index.
  EXPECT_TRUE(reader->readLayer(1).isNil());
  EXPECT_EQ(reader->readLayer(2).length(), 1000u);
  EXPECT_TRUE(reader->readLayer(5).isNil());
  EXPECT_EQ(reader->readThumbnail().length(), 300u);

  // A hostile layer count reads at most 256 layers.
  writeSettings(slot_->path(), NSAny::dictionary({{"LayerCount", 1000000}}));
  EXPECT_GT(slot_->exportInkmoorFile(path, nullptr), 0u);
  // With the count raised, index 5 falls inside the range and its file is exported now, where the
  // first export left it out.
  EXPECT_EQ(IMSketchFileReader::load(path)->readLayer(5).length(), 1000u);
}

TEST_F(SlotExport, CancelledOrUnreadableExportWritesNothing) {
  const std::string path = (home_ / "out.inkmoor").string();
  auto progress = NSProgress::discreteProgressWithTotalUnitCount(100);
  progress->setCompletedUnitCountObserver([](NSProgress& p) { p.cancel(); });  // after the first layer
  EXPECT_EQ(slot_->exportInkmoorFile(path, progress), 0u);
  // One of three layers is done when the observer cancels, and 100 / 3 in whole units is 33. The
  // count stops there because no further layer is started.
  EXPECT_EQ(progress->completedUnitCount(), 33);
  EXPECT_FALSE(fs::exists(path));

  fs::remove(slot_->path() + "/2.png");
  // A missing layer is skipped as a gap, but one that exists and cannot be read must fail the
  // whole export. Otherwise the file would silently lack that layer.
  fs::create_directory(slot_->path() + "/2.png");  // there, but not readable as a file
  EXPECT_EQ(slot_->exportInkmoorFile(path, nullptr), 0u);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(SlotExport, DragOutDeliversTheBytesOrAnError) {
  for (const std::string& type : Slot::writableTypeIdentifiersForItemProvider()) {
    SCOPED_TRACE(type);
    // The callback writes to locals of this block, so the block must not be left before it has
    // run. The flag is set last, which means the data and the error are complete once the loop
    // sees it.
    std::atomic<bool> done{false};
    NSData got;
    NSErrorPtr error;
    auto progress = slot_->loadDataWithTypeIdentifier(type, [&](const NSData& d, const NSErrorPtr& e) {
      got = d;
      error = e;
      done = true;
    });
    EXPECT_EQ(progress->totalUnitCount(), 100);
    EXPECT_TRUE(im_run_loop_run_until([&] { return done.load(); }, 20));
    EXPECT_FALSE(error);
    auto reader = IMSketchFileReader::objectWithItemProviderData(got, type);
    EXPECT_EQ(reader->format(), 1);
    EXPECT_EQ(reader->readLayer(2).length(), 1000u);
  }
  fs::remove(slot_->path() + "/0.png");
  fs::create_directory(slot_->path() + "/0.png");
  std::atomic<bool> done{false};
  NSErrorPtr error;
  // The data starts out non-nil, so the nil found at the end can only come from the callback.
  NSData got = NSAny::data();
  slot_->loadDataWithTypeIdentifier("com.inkmoor.sketch", [&](const NSData& d, const NSErrorPtr& e) {
    got = d;
    error = e;
    done = true;
  });
  EXPECT_TRUE(im_run_loop_run_until([&] { return done.load(); }, 20));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "com.inkmoor");
  EXPECT_EQ(error->code(), 0);
  EXPECT_TRUE(got.isNil());
}

// One random change made by hand on the context, so that the tree it
// leads to can be recorded before the save.
void randomChange(NSManagedObjectContext* ctx, std::mt19937& rng, int& serial) {
  // The change goes to the context directly and is not saved here. The caller can then dump the
  // new tree while the store on disk still holds the old one.
  auto slots = SketchSaveSlots::sharedSlots();
  auto root = slots->rootSlot();
  std::vector<std::shared_ptr<Slot>> all;
  for (const auto& o : ctx->executeFetchRequest({}))
    if (o != root) all.push_back(std::static_pointer_cast<Slot>(o));
  std::vector<std::shared_ptr<Slot>> folders = slots->folders();
  // An empty library leaves nothing to move or delete, so an insert is forced. Otherwise 0 adds a
  // sketch, 1 adds a folder, 2 moves a record and 3 deletes one.
  const int op = all.empty() ? 0 : int(rng() % 4);
  if (op == 0 || op == 1) {
    // New folders go under the root only, while a sketch lands in a random folder about half the
    // time if there is one.
    auto parent = op == 0 && !folders.empty() && rng() % 2 ? folders[rng() % folders.size()] : root;
    auto slot = Slot::insertWithParent(parent, ctx);
    slot->setFolder(op == 1);
    slot->setTitle("s" + std::to_string(serial++));
    slot->setUuid(uuid_string_create());
  } else if (op == 2) {
    auto slot = all[rng() % all.size()];
    auto parent = slot->folder() || folders.empty() || rng() % 3 == 0 ? root : folders[rng() % folders.size()];
    // Folders have the root as their only target and are made there, so drawing one for a move
    // ends here without a change.
    if (parent == slot->parent()) return;
    // The order of these steps matters. The slot is taken out of its old siblings while it still
    // has its old parent, and the new order is read before it joins the new one: a parent with 3
    // children gives 3, the next free order.
    slot->prepareForDeletion();
    slot->setOrder(int64_t(parent->numberOfChildren()));
    slot->setParent(parent);
  } else {
    ctx->deleteObject(all[rng() % all.size()]);
  }
}

void writeText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(ns_data_write_to_file(NSAny::data(text.data(), text.size()), path, true));
}

std::string readText(const std::string& path) {
  const NSData d = ns_data_with_contents_of_file(path);
  return std::string(d.bytes().begin(), d.bytes().end());
}

TEST_F(SaveSlots, KilledWriterLeavesTheLastOrThePreviousTree) {
  const std::string next = (home_ / "next").string(), done = (home_ / "done").string();
  std::mt19937 delays(11);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // The library is dropped before the fork so that the child opens the store for itself instead
    // of inheriting the parent's open one. The parent in turn opens it afresh after the kill.
    SketchSaveSlots::resetSharedSlots();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto slots = SketchSaveSlots::sharedSlots();
      std::mt19937 rng{unsigned(round)};
      // Each round starts its titles at its own multiple of 100000, which keeps them apart from
      // the titles left in the store by earlier rounds.
      int serial = round * 100000;
      // The starting tree is recorded first, so a kill before the first save still has a dump to
      // match.
      writeText(done, dumpLibrary());
      for (;;) {
        randomChange(slots->context(), rng, serial);
        // The order of dump, save and dump covers a kill at any step. Up to the save the store
        // matches "done", during it either the old or the new tree, and afterwards "next", even if
        // "done" is only half rewritten.
        writeText(next, dumpLibrary());
        // The child must never return into the test runner. A failed save leaves through _exit,
        // which skips the exit handlers inherited from the parent, and shows up there as a normal
        // exit.
        if (!slots->context()->save()) _exit(3);
        writeText(done, dumpLibrary());
      }
    }
    // The wait is between 100 and just under 500 milliseconds. The seed fixes the delays, but
    // where in the child's loop the signal lands still varies from run to run.
    usleep(useconds_t(100000 + delays() % 400000));
    kill(pid, SIGKILL);
    int status = 0;
    // Waiting makes sure that the child is gone, and with it its hold on the store, before the
    // parent opens the same file.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    const std::string tree = dumpLibrary();
    // A store left by a killed writer has to open in place. Being moved aside as unreadable would
    // lose the tree, even though the library would then start without trouble.
    EXPECT_FALSE(fs::exists(db() + ".unreadable"));
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(tree == readText(done) || tree == readText(next)) << tree;
  }
}

}  // namespace

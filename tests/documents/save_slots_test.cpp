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

namespace {

namespace fs = std::filesystem;

// The tree below `slot`, children in manual order (newest first).
void dumpTree(const std::shared_ptr<Slot>& slot, int depth, std::string& out) {
  auto children = slot->children();
  std::sort(children.begin(), children.end(), [](auto& a, auto& b) { return a->order() > b->order(); });
  for (const auto& c : children) {
    out += std::string(size_t(depth) * 2, ' ') + (c->folder() ? "[" : "") + c->title().string() +
           (c->folder() ? "]" : "") + " #" + std::to_string(c->order()) + " " + c->uuid() + "\n";
    dumpTree(c, depth + 1, out);
  }
}

std::string dumpLibrary() {
  std::string out;
  dumpTree(SketchSaveSlots::sharedSlots()->rootSlot(), 0, out);
  return out;
}

void writeSettings(const std::string& folder, const NSAny& settings) {
  fs::create_directories(folder);
  ASSERT_TRUE(ns_data_write_to_file(
      NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0),
      folder + "/settings.plist", true));
}

class SaveSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    SketchSaveSlots::resetSharedSlots();
    IMDocumentAlerts::setPresenter([this](const std::string& t, const std::string& m) { alerts_.push_back(t + ": " + m); });
    SketchSaveSlots::setAnalyticsSink([this](const std::string& name, bool error) {
      events_.push_back((error ? "error " : "") + name);
    });
  }
  void TearDown() override {
    SketchSaveSlots::resetSharedSlots();
    SketchSaveSlots::setAnalyticsSink(nullptr);
    IMDocumentAlerts::setPresenter(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    im_clock_set(nullptr);
    ns_container_set_path("");
  }
  static void restart() {
    SketchSaveSlots::resetSharedSlots();
    NSUserDefaults::resetStandardUserDefaults();
  }
  std::shared_ptr<Slot> sketch(const std::string& title, const std::shared_ptr<Slot>& parent = nullptr) {
    auto slots = SketchSaveSlots::sharedSlots();
    auto s = slots->newSlot();
    s->setTitle(title);
    if (parent) slots->moveSlot(s, parent);
    slots->saveChanges();
    return s;
  }
  std::string db() const { return Util::getPrivateDocsDir() + "/slots.db"; }

  inkmoor_test::TempDir home_;
  std::vector<std::string> alerts_, events_;
};

TEST_F(SaveSlots, FirstLaunchMakesTheRootOnFirstUse) {
  auto slots = SketchSaveSlots::sharedSlots();
  EXPECT_TRUE(fs::exists(db()));
  auto root = slots->rootSlot();
  EXPECT_TRUE(root->isInserted());  // not saved yet
  EXPECT_EQ(slots->rootSlot(), root);
  slots->saveChanges();
  restart();
  EXPECT_FALSE(SketchSaveSlots::sharedSlots()->rootSlot()->isInserted());
  EXPECT_TRUE(events_.empty());
}

TEST_F(SaveSlots, TreeSurvivesRestartThroughTheApiAndSqlite) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto animals = slots->newFolderNamed("Animals");
  auto plants = slots->newFolderNamed("Plants");
  auto cat = sketch("Cat", animals), dog = sketch("Dog", animals), fish = sketch("Fish", animals);
  auto tree = sketch("Tree", plants);
  sketch("Loose");
  fish->reorderFrom(0, 2);  // newest to oldest among three
  slots->saveChanges();
  slots->moveSlot(tree, animals);
  dog->renameTo("Hound");
  slots->saveChanges();
  const std::string before = dumpLibrary();
  restart();
  EXPECT_EQ(dumpLibrary(), before);

  // sqlite3 sees the same tree.
  std::string out;
  ASSERT_EQ(inkmoor_test::runCommand("sqlite3 " + db() + " '.schema'", &out), 0) << out;
  EXPECT_NE(out.find("CREATE TABLE Z_METADATA(Z_MODEL TEXT PRIMARY KEY, Z_VERSION INTEGER NOT NULL)"), std::string::npos)
      << out;
  EXPECT_NE(out.find("CREATE TABLE ZSLOT(Z_PK INTEGER PRIMARY KEY, ZPARENT INTEGER, ZFOLDER INTEGER, ZORDER INTEGER, "
                     "ZTITLE TEXT, ZUUID TEXT, ZCREATED REAL, ZCHANGED REAL)"),
            std::string::npos)
      << out;
  ASSERT_EQ(inkmoor_test::runCommand("sqlite3 -separator '|' " + db() +
                                         " 'SELECT Z_PK, IFNULL(ZPARENT, 0), ZFOLDER, ZORDER, IFNULL(ZTITLE, \"\"), "
                                         "ZUUID FROM ZSLOT'",
                                     &out),
            0)
      << out;
  struct Row {
    int64_t parent;
    bool folder;
    int64_t order;
    std::string title, uuid;
  };
  std::map<int64_t, Row> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');) f.push_back(cell);
    f.resize(6);
    rows[std::stoll(f[0])] = {std::stoll(f[1]), f[2] == "1", std::stoll(f[3]), f[4], f[5]};
  }
  std::function<void(int64_t, int, std::string&)> dump = [&](int64_t parent, int depth, std::string& s) {
    std::vector<std::pair<int64_t, Row>> kids;
    for (auto& [pk, row] : rows)
      if (row.parent == parent && pk != parent) kids.emplace_back(pk, row);
    std::sort(kids.begin(), kids.end(), [](auto& a, auto& b) { return a.second.order > b.second.order; });
    for (auto& [pk, r] : kids) {
      s += std::string(size_t(depth) * 2, ' ') + (r.folder ? "[" : "") + r.title + (r.folder ? "]" : "") + " #" +
           std::to_string(r.order) + " " + r.uuid + "\n";
      dump(pk, depth + 1, s);
    }
  };
  int64_t root = 0;
  for (auto& [pk, row] : rows)
    if (row.parent == 0) root = pk;
  std::string fromSql;
  dump(root, 0, fromSql);
  EXPECT_EQ(fromSql, before);
  EXPECT_NE(before.find("Hound"), std::string::npos);
  (void)cat;
}

TEST_F(SaveSlots, DeletingAFolderRemovesItsSketchesAndClosesTheGap) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto first = slots->newFolderNamed("First");
  auto doomed = slots->newFolderNamed("Doomed");
  auto last = slots->newFolderNamed("Last");
  auto a = sketch("A", doomed), b = sketch("B", doomed);
  const std::string pathA = a->path(), pathB = b->path();
  ASSERT_TRUE(fs::exists(pathA));
  const size_t records = slots->context()->executeFetchRequest({}).size();
  EXPECT_EQ(doomed->order(), 1);
  slots->deleteSlot(doomed);
  EXPECT_EQ(slots->context()->executeFetchRequest({}).size(), records - 3);
  EXPECT_FALSE(fs::exists(pathA));
  EXPECT_FALSE(fs::exists(pathB));
  EXPECT_EQ(first->order(), 0);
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
  slots->deleteSlot(s0);
  EXPECT_EQ(s1->order(), 0);
  EXPECT_EQ(s2->order(), 1);
}

TEST_F(SaveSlots, DuplicateKeepsTitleAndLandsAtTheEnd) {
  auto clock = std::make_shared<ImVirtualClock>(100);
  im_clock_set(clock);
  auto slots = SketchSaveSlots::sharedSlots();
  auto folder = slots->newFolderNamed("F");
  auto cat = sketch("Cat", folder);
  sketch("Dog", folder);
  writeSettings(cat->path(), NSAny::dictionary({{"Title", "Cat"}}));
  clock->advance(500);
  slots->duplicateSlot(cat);
  auto kids = folder->children();
  ASSERT_EQ(kids.size(), 3u);
  auto copy = kids.back();
  EXPECT_NE(copy->uuid(), cat->uuid());
  EXPECT_EQ(copy->title().string(), "Cat");
  EXPECT_EQ(copy->order(), 2);
  EXPECT_EQ(copy->created(), copy->changed());
  EXPECT_GT(copy->created().timeIntervalSinceReferenceDate(), cat->created().timeIntervalSinceReferenceDate() + 499);
  EXPECT_TRUE(fs::exists(copy->path() + "/settings.plist"));

  // A copy that fails part way (a pipe inside cannot be copied) leaves no
  // partial folder behind.
  auto countFolders = [] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(Util::getPrivateDocsDir())) n += e.is_directory();
    return n;
  };
  const size_t before = countFolders();
  ASSERT_EQ(mkfifo((cat->path() + "/z.pipe").c_str(), 0600), 0);
  slots->duplicateSlot(cat);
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
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("active_slot_id").string(), "ABC");
  restart();
  EXPECT_EQ(SketchSaveSlots::sharedSlots()->activeSlotId().string(), "ABC");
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
  s[3]->reorderFrom(0, 2);  // the record at order 3 (position 0) to position 2
  EXPECT_EQ(orders(), (std::vector<int64_t>{0, 2, 3, 1}));
  s[3]->reorderFrom(2, 0);
  EXPECT_EQ(orders(), (std::vector<int64_t>{0, 1, 2, 3}));
  s[3]->reorderFrom(1, 1);
  EXPECT_EQ(orders(), (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST_F(SaveSlots, SortNamesAndTitleOrder) {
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
  slots->moveSlot(sub, folder);
  auto controller = folder->childrenWithSort(Slot::kSortTitle);
  ASSERT_TRUE(controller->performFetch());
  std::vector<std::string> titles;
  for (auto& o : controller->fetchedObjects()) titles.push_back(std::static_pointer_cast<Slot>(o)->title().string());
  EXPECT_EQ(titles, (std::vector<std::string>{"Zoo", "sketch 2", "Sketch 10"}));  // folders first

  struct Delegate : NSFetchedResultsControllerDelegate {
    int changes = 0;
    void controllerDidChangeContent(NSFetchedResultsController&) override { ++changes; }
  };
  auto delegate = std::make_shared<Delegate>();
  controller->setDelegate(delegate);
  sketch("Sketch 1", folder);
  EXPECT_GE(delegate->changes, 1);
  EXPECT_EQ(controller->fetchedObjects().size(), 4u);
  const int seen = delegate->changes;
  slots->newFolderNamed("Elsewhere");  // not a child: no change
  EXPECT_EQ(delegate->changes, seen);
  auto folders = slots->folders();
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0]->title().string(), "Elsewhere");
}

TEST_F(SaveSlots, ExportNamesAreSafe) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto s = slots->newSlot();
  EXPECT_EQ(SketchSaveSlots::filenameForExport(s), sanitize_file_name(s->uuid()));
  s->setTitle("My Sketch #1");
  EXPECT_EQ(SketchSaveSlots::filenameForExport(s), "My-Sketch-1");
  EXPECT_EQ(SketchSaveSlots::filenameForExport(nullptr).size(), 36u);
  EXPECT_EQ(SketchSaveSlots::titleOrUntitled(""), "Untitled");
}

TEST_F(SaveSlots, GarbageStoreIsMovedAsideAndOrphansComeBack) {
  const std::string uuid = "1E0F3C6A-2B4D-4C8E-9A7B-5D6E7F8A9B0C";
  const std::string docs = Util::getPrivateDocsDir();
  writeSettings(docs + "/" + uuid, NSAny::dictionary({{"Title", "Cat"}}));
  writeSettings(docs + "/not-a-uuid", NSAny::dictionary({{"Title", "Dog"}}));
  const std::string pending = "2E0F3C6A-2B4D-4C8E-9A7B-5D6E7F8A9B0C";
  writeSettings(docs + "/" + pending, NSAny::dictionary({{"Title", "Importing"}}));
  SketchSaveSlots::registerPendingImport(pending);
  std::ofstream(db()) << "this is not a database";

  std::vector<std::string> logs;
  im_log_set_sink([&logs](std::string_view line) { logs.emplace_back(line); });
  auto slots = SketchSaveSlots::sharedSlots();
  EXPECT_TRUE(fs::exists(db() + ".unreadable"));
  EXPECT_EQ(events_, std::vector<std::string>{"error error_core_data"});
  slots->saveChanges();

  auto clock = std::make_shared<ImVirtualClock>(1000);
  im_clock_set(clock);
  int notes = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppSaveMigrationNotification, NSAny(), [&notes](const NSNotification&) { ++notes; });
  SketchSaveSlots::checkForOrphans();
  EXPECT_TRUE(im_run_loop_run_until([&] { return !alerts_.empty(); }, 20));
  im_run_loop_drain();
  im_log_set_sink(nullptr);
  ASSERT_EQ(alerts_, std::vector<std::string>{"Hooray!: 1 sketches were recovered"});
  EXPECT_EQ(notes, 1);
  auto cat = slots->slotWithId(uuid);
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->title().string(), "Cat");
  EXPECT_EQ(cat->parent(), slots->rootSlot());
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
  clock->advance(3600);
  SketchSaveSlots::checkForOrphans();
  im_run_loop_run_for(0.3);
  EXPECT_EQ(alerts_.size(), 1u);
  EXPECT_FALSE(slots->slotWithId(later));
  clock->advance(86400);
  SketchSaveSlots::checkForOrphans();
  EXPECT_TRUE(im_run_loop_run_until([&] { return alerts_.size() == 2; }, 20));
  EXPECT_TRUE(slots->slotWithId(later));
  SketchSaveSlots::clearPendingImport(pending);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  restart();
  EXPECT_EQ(SketchSaveSlots::sharedSlots()->slotWithId(uuid)->title().string(), "Cat");
}

TEST_F(SaveSlots, OlderStoreIsMigratedWithItsRecords) {
  const std::string path = Util::getPrivateDocsDir() + "/slots.db";
  std::string out;
  ASSERT_EQ(inkmoor_test::runCommand(
                "sqlite3 " + path +
                    " 'CREATE TABLE Z_METADATA(Z_MODEL TEXT PRIMARY KEY, Z_VERSION INTEGER NOT NULL);"
                    " INSERT INTO Z_METADATA VALUES(\"SaveSlots\", 1);"
                    " CREATE TABLE ZSLOT(Z_PK INTEGER PRIMARY KEY, ZPARENT INTEGER, ZFOLDER INTEGER, ZORDER INTEGER,"
                    " ZTITLE TEXT, ZUUID TEXT, ZCREATED REAL);"
                    " INSERT INTO ZSLOT VALUES(1, NULL, 0, 0, NULL, \"ROOT\", 0);"
                    " INSERT INTO ZSLOT VALUES(2, 1, 0, 0, \"Old\", \"OLD-UUID\", 5);'",
                &out),
            0)
      << out;
  std::vector<std::string> posted;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMLoadingDataMigrationNotification, NSAny(), [&posted](const NSNotification& n) { posted.push_back(n.object().string()); });
  auto slots = SketchSaveSlots::sharedSlots();
  im_run_loop_drain();
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(posted, std::vector<std::string>{"Migrating data..."});
  EXPECT_EQ(events_, std::vector<std::string>{"dataMigrate"});
  auto old = slots->slotWithId("OLD-UUID");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->title().string(), "Old");
  EXPECT_EQ(old->parent(), slots->rootSlot());
  EXPECT_FALSE(fs::exists(path + ".unreadable"));
  ASSERT_EQ(inkmoor_test::runCommand("sqlite3 " + path + " 'SELECT Z_VERSION FROM Z_METADATA'", &out), 0);
  EXPECT_EQ(out, "2\n");
}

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
  EXPECT_EQ(n, fs::file_size(path));
  EXPECT_EQ(progress->completedUnitCount(), 100);
  auto reader = IMSketchFileReader::load(path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), 1);
  EXPECT_TRUE(reader->readSettings()["thumbUp"].boolValue());
  EXPECT_EQ(reader->readLayer(0).length(), 1000u);
  EXPECT_TRUE(reader->readLayer(1).isNil());
  EXPECT_EQ(reader->readLayer(2).length(), 1000u);
  EXPECT_TRUE(reader->readLayer(5).isNil());
  EXPECT_EQ(reader->readThumbnail().length(), 300u);

  // A hostile layer count reads at most 256 layers.
  writeSettings(slot_->path(), NSAny::dictionary({{"LayerCount", 1000000}}));
  EXPECT_GT(slot_->exportInkmoorFile(path, nullptr), 0u);
  EXPECT_EQ(IMSketchFileReader::load(path)->readLayer(5).length(), 1000u);
}

TEST_F(SlotExport, CancelledOrUnreadableExportWritesNothing) {
  const std::string path = (home_ / "out.inkmoor").string();
  auto progress = NSProgress::discreteProgressWithTotalUnitCount(100);
  progress->setCompletedUnitCountObserver([](NSProgress& p) { p.cancel(); });  // after the first layer
  EXPECT_EQ(slot_->exportInkmoorFile(path, progress), 0u);
  EXPECT_EQ(progress->completedUnitCount(), 33);
  EXPECT_FALSE(fs::exists(path));

  fs::remove(slot_->path() + "/2.png");
  fs::create_directory(slot_->path() + "/2.png");  // there, but not readable as a file
  EXPECT_EQ(slot_->exportInkmoorFile(path, nullptr), 0u);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(SlotExport, DragOutDeliversTheBytesOrAnError) {
  for (const std::string& type : Slot::writableTypeIdentifiersForItemProvider()) {
    SCOPED_TRACE(type);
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

}  // namespace

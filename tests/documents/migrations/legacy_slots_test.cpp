// Legacy numbered slots: finding, loading, saving and deleting their flat
// files, and migrating them into uuid folders with records, also when the
// migration is killed part-way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>

#include "documents/IMSketchFileReader.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_uuid.h"
#include "tests/documents/migrations/migrations_fixture.h"

namespace {

using namespace migrations_test;

constexpr time_t kJan2020 = 1577836800;

class LegacySlots : public MigrationTest {
 protected:
  fs::path flat(const std::string& name) const { return privateDir() / name; }
  static std::string layerBytes(uint32_t slot, uint32_t layer) {
    return "layer " + std::to_string(layer) + " of slot " + std::to_string(slot);
  }
  // A numbered slot with `layers` layer files, settings, statistics and a
  // thumbnail modified at `modified`.
  void makeSlot(uint32_t n, uint32_t layers, time_t modified) {
    const std::string s = std::to_string(n);
    for (uint32_t l = 0; l < layers; ++l) writeFile(flat("sketch" + s + "_" + std::to_string(l) + ".png"), layerBytes(n, l));
    const NSAny settings = NSAny::dictionary({{"Width", 64}, {"Height", 48}, {"LayerCount", int(layers)}});
    const NSAny plist = NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0);
    writeFile(flat("sketch" + s + "_prefs.plist"), std::string(plist.bytes().begin(), plist.bytes().end()));
    writeFile(flat("sketch" + s + ".stats"), "stats " + s);
    writeFile(flat("sketch" + s + "_thumb.png"), "thumb " + s);
    setModified(flat("sketch" + s + "_thumb.png"), modified);
  }
  // The sketch records under the root: uuid -> record.
  std::map<std::string, std::shared_ptr<Slot>> records() {
    std::map<std::string, std::shared_ptr<Slot>> out;
    for (const auto& slot : SketchSaveSlots::queryAllSketchSlots()) out[slot->uuid()] = slot;
    return out;
  }
  // Runs a full migration and waits for its end.
  void migrateAll() {
    const int before = posted(IMAppSaveMigrationNotification);
    SketchSaveSlots::migrateSlotsToCoreData();
    ASSERT_TRUE(waitFor(IMAppSaveMigrationNotification, before + 1));
  }
};

TEST_F(LegacySlots, FindsSlotsNewestFirstAndTheNextFreeNumbers) {
  makeSlot(0, 1, kJan2020 + 200);
  makeSlot(3, 1, kJan2020 + 100);
  makeSlot(7, 1, kJan2020 + 300);
  uint32_t next = 0;
  EXPECT_EQ(SketchSaveSlots::findAllSlotsAndNextAvailable(&next), (std::vector<uint32_t>{7, 0, 3}));
  EXPECT_EQ(next, 1u);
  EXPECT_EQ(SketchSaveSlots::findNextFreeSaveSlot(3), 4u);
  EXPECT_EQ(SketchSaveSlots::findNextFreeSaveSlot(2047), 2047u);
  EXPECT_EQ(SketchSaveSlots::findNextFreeSaveSlot(2048), 2048u);
  for (uint32_t n = 0; n < 2048; ++n) writeFile(flat("sketch" + std::to_string(n) + "_thumb.png"), "t");
  EXPECT_EQ(SketchSaveSlots::findAllSlotsAndNextAvailable(&next).size(), 2048u);
  EXPECT_EQ(next, 0xFFFFFFFFu);
  EXPECT_EQ(SketchSaveSlots::findNextFreeSaveSlot(0), 2048u);
}

// The autosave slot's loads take the older copies from the temporary and
// the public folder first (the temporary one wins); other slots read their
// own files.
TEST_F(LegacySlots, AutosaveLoadsMoveOlderCopiesIntoPlace) {
  const fs::path tmp = NSTemporaryDirectory();
  writeFile(tmp / "autosave2.png", "from tmp");
  writeFile(publicDir() / "autosave2.png", "from public");
  writeFile(publicDir() / "prefs.plist", "prefs");
  writeFile(publicDir() / "sketchAuto0.stats", "stats");
  EXPECT_EQ(text(SketchSaveSlots::loadLayerDataForSlot(0xFFFF, 2)), "from tmp");
  EXPECT_TRUE(fs::exists(publicDir() / "autosave2.png"));  // the place was taken
  EXPECT_EQ(text(SketchSaveSlots::loadPrefsDataForSlot(0xFFFF)), "prefs");
  EXPECT_EQ(text(SketchSaveSlots::loadStatsDataForSlot(0xFFFF)), "stats");
  EXPECT_EQ(readFile(flat("sketchAuto0_2.png")), "from tmp");
  EXPECT_FALSE(fs::exists(publicDir() / "prefs.plist"));
  makeSlot(5, 1, kJan2020);
  EXPECT_EQ(text(SketchSaveSlots::loadStatsDataForSlot(5)), "stats 5");
  EXPECT_EQ(text(SketchSaveSlots::loadThumbnailForSlot(5)), "thumb 5");
  EXPECT_TRUE(SketchSaveSlots::loadLayerDataForSlot(5, 1).isNil());
}

TEST_F(LegacySlots, SavesAndDeletesTheFlatFiles) {
  const auto bytes = [](const char* s) { return NSAny::data(s, strlen(s)); };
  SketchSaveSlots::saveLayerData(bytes("L"), 0xFFFF, 255);
  SketchSaveSlots::savePrefsData(bytes("P"), 0xFFFF);
  SketchSaveSlots::saveStatsData(bytes("S"), 0xFFFF);
  SketchSaveSlots::saveThumbnail(bytes("T"), 0xFFFF);
  SketchSaveSlots::saveLayerData(bytes("L"), 9, 0);
  for (const char* name : {"sketchAuto0_255.png", "sketchAuto0_prefs.plist", "sketchAuto0.stats",
                           "sketch65535_thumb.png", "sketch9_0.png"})
    EXPECT_TRUE(fs::exists(flat(name))) << name;
  SketchSaveSlots::saveLayerData(NSAny(), 9, 0);
  EXPECT_FALSE(fs::exists(flat("sketch9_0.png")));
  writeFile(flat("sketchAuto0_0.png"), "L0");
  makeSlot(1, 2, kJan2020);
  SketchSaveSlots::deleteLegacySlot(0xFFFF);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(privateDir())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"sketch1.stats", "sketch1_0.png", "sketch1_1.png", "sketch1_prefs.plist",
                                         "sketch1_thumb.png"}));
}

TEST_F(LegacySlots, FileWrapperHoldsTheDocumentMembersThatExist) {
  makeSlot(4, 3, kJan2020);
  fs::remove(flat("sketch4_1.png"));
  fs::remove(flat("sketch4.stats"));
  auto wrapper = SketchSaveSlots::fileWrapperForSaveSlot(4);
  std::set<std::string> names;
  for (const auto& [name, child] : wrapper->fileWrappers()) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"0.png", "2.png", "settings.plist", "thumbnail.jpg"}));
  EXPECT_EQ(text(wrapper->regularFileContentsOfChild("2.png")), layerBytes(4, 2));
  EXPECT_EQ(text(wrapper->regularFileContentsOfChild("thumbnail.jpg")), "thumb 4");
}

// Two slots become two uuid folders the document reader opens and two
// records dated by their thumbnails; the progress reaches 100 % and the
// galleries hear once. A second run finds nothing to do.
TEST_F(LegacySlots, MigrationMakesFoldersAndRecordsOnce) {
  makeSlot(0, 2, kJan2020 + 60);
  makeSlot(1, 1, kJan2020 + 120);
  std::map<uint32_t, NSAny> created;
  for (uint32_t n : {0u, 1u})
    created[n] = NSFileManager::defaultManager()->attributesOfItemAtPath(
        flat("sketch" + std::to_string(n) + "_thumb.png"))[NSFileCreationDate];
  migrateAll();
  const auto all = records();
  ASSERT_EQ(all.size(), 2u);
  for (const auto& [uuid, slot] : all) {
    EXPECT_TRUE(NSUUID::isValidUUIDString(uuid));
    EXPECT_EQ(slot->parent(), SketchSaveSlots::sharedSlots()->rootSlot());
    auto reader = IMSketchFileReader::load((privateDir() / uuid).string());
    ASSERT_TRUE(reader) << uuid;
    const uint32_t n = text(reader->readStats()) == "stats 0" ? 0 : 1;
    EXPECT_EQ(text(reader->readLayer(0)), layerBytes(n, 0));
    EXPECT_EQ(reader->readSettings()["LayerCount"].integerValue(), n == 0 ? 2 : 1);
    EXPECT_EQ(text(reader->readThumbnail()), "thumb " + std::to_string(n));
    EXPECT_DOUBLE_EQ(slot->changed().timeIntervalSince1970(), double(kJan2020 + 60 * (n + 1)));
    EXPECT_DOUBLE_EQ(slot->created().timeIntervalSince1970(), created[n].timeIntervalSince1970());
  }
  EXPECT_EQ(progress_->calls.front(), "show Migrating files...");
  EXPECT_EQ(progress_->last, 1.0f);
  EXPECT_EQ(progress_->calls.back(), "remove animated");
  EXPECT_EQ(posted(IMAppSaveMigrationNotification), 1);
  for (const auto& e : fs::directory_iterator(privateDir()))
    EXPECT_EQ(e.path().filename().string().rfind("sketch", 0), std::string::npos) << e.path();

  progress_->calls.clear();
  SketchSaveSlots::migrateSlotsToCoreData();
  im_run_loop_run_for(0.2);
  EXPECT_EQ(records().size(), 2u);
  EXPECT_TRUE(progress_->calls.empty());
  EXPECT_EQ(posted(IMAppSaveMigrationNotification), 1);
}

// A migration killed with SIGKILL at random points and run again: every
// layer of every slot comes back, all of a slot's layers in one folder
// with one record.
TEST_F(LegacySlots, KilledMigrationLosesNoLayer) {
  constexpr uint32_t kSlots = 12, kLayers = 20;
  const auto runChild = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      for (uint32_t n = 0; n < kSlots; ++n) SketchSaveSlots::migrateSlot(n);
      _exit(0);
    }
    return pid;
  };
  // How long an uninterrupted run takes, to spread the kills over it.
  for (uint32_t n = 0; n < kSlots; ++n) makeSlot(n, kLayers, kJan2020 + n);
  SketchSaveSlots::resetSharedSlots();
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(runChild(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 rng(7);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    SketchSaveSlots::resetSharedSlots();
    fs::remove_all(privateDir());
    for (uint32_t n = 0; n < kSlots; ++n) makeSlot(n, kLayers, kJan2020 + n);
    const pid_t pid = runChild();
    usleep(useconds_t(rng() % uint32_t(span.count() + 1)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);

    SketchSaveSlots::migrateSlotsToCoreData();
    ASSERT_TRUE(im_run_loop_run_until([] { return !SketchSaveSlots::legacyMigrationRunning(); }, 30));
    SketchSaveSlots::checkForOrphans();
    // Every slot's layers, found by content, in exactly one recorded folder.
    const auto complete = [&] {
      const auto all = records();
      std::set<uint32_t> found;
      for (const auto& [uuid, slot] : all) {
        const std::string stats = readFile(privateDir() / uuid / "stats");
        if (stats.size() < 7) return false;
        const uint32_t n = uint32_t(std::stoul(stats.substr(6)));
        for (uint32_t l = 0; l < kLayers; ++l)
          if (readFile(privateDir() / uuid / (std::to_string(l) + ".png")) != layerBytes(n, l)) return false;
        if (!found.insert(n).second) return false;
      }
      return found.size() == kSlots;
    };
    EXPECT_TRUE(im_run_loop_run_until(complete, 20));

    for (const auto& e : fs::directory_iterator(privateDir()))
      EXPECT_EQ(e.path().filename().string().rfind(".legacy-", 0), std::string::npos) << e.path();
  }
}

}  // namespace

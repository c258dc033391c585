// The save-slot store checked with sqlite3: the documented schema, the tree
// as the rows hold it after a restart, and an older store migrated in place.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/documents/save_slots_fixture.h"

namespace {

using namespace save_slots_test;
namespace fs = std::filesystem;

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

}  // namespace

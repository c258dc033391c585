/*
 * Exercises NSUserDefaults through real plist files in temporary folders. Stored values sit on top
 * of registered ones, so a read takes the stored value first, then the registered one, then nil,
 * zero or false. Most tests build their own object on a path of their own, and some open a second
 * object on the same path to see what reached the disk. The restart test goes further: it runs
 * this same program twice as a child process, first to write and then to read, with a shared home
 * folder as the link between them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::TempDir;

// Counts did-change notifications posted for one defaults object.
class ChangeCounter {
 public:
  explicit ChangeCounter(const std::shared_ptr<NSUserDefaults>& defaults) {
    // The filter on the defaults object keeps changes made to other defaults objects out of the
    // count. The block holds a bare `this`, so the counter must stay where it was built for as
    // long as it is registered.
    token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSUserDefaultsDidChangeNotification, NSAny::object(defaults), [this](const NSNotification&) { ++count; });
  }
  // Without the removal, a later change would add to `count` in an object that is gone.
  ~ChangeCounter() { NSNotificationCenter::defaultCenter()->removeObserver(token_); }
  int count = 0;

 private:
  NSNotificationObserverToken token_;
};

// One value of each kind: bool, integer, string and real. Both phases of the restart test register
// this set too, so a stored value has something different to win over.
NSAny registered() {
  return NSAny::dictionary({{"shape_snapping", true}, {"undo_persist", 0}, {"theme-primary", "blue"},
                            {"select-expand", 4.5}});
}

TEST(NSUserDefaultsTest, TypedReadsFallBackToRegisteredValues) {
  TempDir dir;
  auto defaults = std::make_shared<NSUserDefaults>((dir / "prefs.plist").string());
  defaults->registerDefaults(registered());
  EXPECT_TRUE(defaults->boolForKey("shape_snapping"));
  EXPECT_EQ(defaults->integerForKey("undo_persist"), 0);
  EXPECT_EQ(defaults->stringForKey("theme-primary").string(), "blue");
  EXPECT_FLOAT_EQ(defaults->floatForKey("select-expand"), 4.5f);
  // The fraction is dropped: 4.5 reads as 4, not 5.
  EXPECT_EQ(defaults->integerForKey("select-expand"), 4);
  EXPECT_TRUE(defaults->objectForKey("missing").isNil());
  EXPECT_FALSE(defaults->boolForKey("missing"));

  defaults->setObject("12abc", "undo_persist");  // strings read with the platform's rules
  // The leading digits count and the rest is ignored, so "12abc" gives 12. The same text also
  // reads as true below.
  EXPECT_EQ(defaults->integerForKey("undo_persist"), 12);
  EXPECT_TRUE(defaults->boolForKey("undo_persist"));
  defaults->setInteger(7, "active_slot_id");
  EXPECT_EQ(defaults->stringForKey("active_slot_id").string(), "7");
  // A number converts to a string but not to an array, so this read gives nil instead of wrapping
  // the 7 in a list.
  EXPECT_TRUE(defaults->arrayForKey("active_slot_id").isNil());
  // Removal takes away the stored "12abc" alone; the registered 0 lies underneath and shows
  // through again.
  defaults->removeObjectForKey("undo_persist");
  EXPECT_EQ(defaults->integerForKey("undo_persist"), 0);  // the registered value again
}

TEST(NSUserDefaultsTest, ValuesAreCopiedInAndOut) {
  TempDir dir;
  auto defaults = std::make_shared<NSUserDefaults>((dir / "prefs.plist").string());
  NSAny colors = NSAny::array({1, 2});
  defaults->setObject(colors, "recent_colors");
  // Changes the caller's array after it was stored. If the store shared it, the count below would
  // be 3.
  colors.addObject(3);
  NSAny read = defaults->arrayForKey("recent_colors");
  EXPECT_EQ(read.count(), 2u);
  // The same check the other way round: growing the array that was handed out must leave the
  // stored one at two items.
  read.addObject(4);
  EXPECT_EQ(defaults->arrayForKey("recent_colors").count(), 2u);
}

TEST(NSUserDefaultsTest, OneNotificationPerChangeAndRefusedValues) {
  TempDir dir;
  auto defaults = std::make_shared<NSUserDefaults>((dir / "prefs.plist").string());
  ChangeCounter changes(defaults);
  defaults->setBool(true, "show_mirror_lines");
  defaults->setBool(true, "show_mirror_lines");  // same value: no change
  defaults->setInteger(1, "show_mirror_lines");  // a different kind is a change
  defaults->setObject(NSAny(), "missing");       // removing nothing: no change
  defaults->removeObjectForKey("show_mirror_lines");
  // The three are the first setBool, the change from bool to integer, and the removal. The
  // repeated value and the removal of an absent key add nothing.
  EXPECT_EQ(changes.count, 3);
  ImLogCapture log;
  // A null cannot be stored in a property list, so the whole array is refused: the key stays nil,
  // a message is logged and the count stays at 3.
  defaults->setObject(NSAny::array({NSAny::null()}), "bad");
  EXPECT_TRUE(defaults->objectForKey("bad").isNil());
  EXPECT_TRUE(log.contains("Refusing to store"));
  EXPECT_EQ(changes.count, 3);
}

TEST(NSUserDefaultsTest, UnreadableFileStartsEmpty) {
  TempDir dir;
  std::string path = (dir / "prefs.plist").string();
  NSFileManager::defaultManager()->createFileAtPath(path, NSAny::data("garbage", 7));
  // Capturing starts before the object is built, so that a message logged while the file is read
  // is caught.
  ImLogCapture log;
  auto defaults = std::make_shared<NSUserDefaults>(path);
  EXPECT_EQ(defaults->dictionaryRepresentation().count(), 0u);
  EXPECT_TRUE(log.contains("unreadable"));
  defaults->setInteger(1, "a");
  // A second object on the same path has to read the file, which shows that the write replaced the
  // garbage with a readable list.
  EXPECT_EQ(std::make_shared<NSUserDefaults>(path)->integerForKey("a"), 1);
}

TEST(NSUserDefaultsTest, StoredTextThatIsNotValidKeepsLaterWritesGoing) {
  TempDir dir;
  std::string path = (dir / "prefs.plist").string();
  // {"name": ASCII string with the bytes 0xFF 0xFE}, as another writer left it.
  const uint8_t file[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD1, 0x01, 0x02, 0x54, 'n', 'a', 'm', 'e',
                          0x52, 0xFF, 0xFE, 0x08, 0x0B, 0x10, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0, 0,
                          0, 0, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0x13};
  NSFileManager::defaultManager()->createFileAtPath(path, NSAny::data(file, sizeof file));
  auto defaults = std::make_shared<NSUserDefaults>(path);
  // Each of the two bad bytes comes back as U+FFFD, which is EF BF BD in UTF-8, hence six bytes
  // here.
  EXPECT_EQ(defaults->stringForKey("name").string(), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // The save carries `name` along with `later`, so text that could not be written again would hold
  // back the new setting too.
  defaults->setInteger(7, "later");
  auto reread = std::make_shared<NSUserDefaults>(path);
  EXPECT_EQ(reread->integerForKey("later"), 7) << "the setting was saved";
  EXPECT_EQ(reread->stringForKey("name").string(), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Runs one phase of the restart test in a fresh process.
int run_phase(const std::string& home, const char* phase) {
  std::string out;
  // The child is this very program, found through the parent's process id; /proc/self would name
  // the shell that runs the command. The two variables are set for the child alone, and the filter
  // limits it to the Phase test.
  int rc = inkmoor_test::runCommand("INKMOOR_HOME='" + home + "' INKMOOR_DEFAULTS_PHASE=" + phase +
                                        " /proc/" + std::to_string(getpid()) +
                                        "/exe --gtest_filter=NSUserDefaultsRestart.Phase",
                                    &out);
  if (rc != 0) ADD_FAILURE() << out;
  return rc;
}

TEST(NSUserDefaultsRestart, Phase) {
  const char* phase = std::getenv("INKMOOR_DEFAULTS_PHASE");
  // In an ordinary run the variable is unset and the test skips, so it does not touch the user's
  // own defaults.
  if (!phase) GTEST_SKIP() << "runs as a child of PersistAcrossARestart";
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->registerDefaults(registered());
  // A phase other than "write" takes the reading branch.
  if (std::string(phase) == "write") {
    ChangeCounter changes(defaults);
    EXPECT_EQ(defaults->stringForKey("theme-primary").string(), "blue");
    defaults->setObject("green", "theme-primary");
    defaults->setBool(false, "shape_snapping");
    defaults->setObject(NSAny::array({0xff0000, 0x00ff00}), "recent_colors");
    EXPECT_EQ(changes.count, 3);
  } else {
    EXPECT_EQ(defaults->stringForKey("theme-primary").string(), "green");
    EXPECT_FALSE(defaults->boolForKey("shape_snapping"));
    // The kind survives the file as well as the value: a stored false comes back as a bool, not as
    // the integer 0.
    EXPECT_TRUE(defaults->objectForKey("shape_snapping").isBool());
    EXPECT_EQ(defaults->arrayForKey("recent_colors"), NSAny::array({0xff0000, 0x00ff00}));
    EXPECT_FLOAT_EQ(defaults->floatForKey("select-expand"), 4.5f);  // registered, never stored
    EXPECT_EQ(NSAny::object(defaults).objectAs<NSUserDefaults>(), defaults);
  }
}

TEST(NSUserDefaultsTest, PersistAcrossARestart) {
  TempDir dir;
  std::string home = (dir / "home").string();
  // The order matters, and so does the ASSERT: the read phase has nothing to find unless the write
  // phase succeeded in the same home folder.
  ASSERT_EQ(run_phase(home, "write"), 0);
  EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(home + "/Library/Preferences/com.inkmoor.Inkmoor.plist"));
  ASSERT_EQ(run_phase(home, "read"), 0);
}

}  // namespace

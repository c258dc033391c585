// Change reports of a live fetch: one report per changed record between
// will- and did-change, the fewest moves, and reports that, applied the way
// a grid applies a batch (deletes at old paths, then inserts and moves at
// new paths), turn the old list into the new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/coredata/NSFetchedResultsController.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "tests/support/test_support.h"

namespace {

// Checks that the changes a live fetch reports on a save rebuild the new list from the old one.
// Store creates a database in a temporary directory, saves the starting names, fetches them sorted
// by name and only then attaches the Recorder, so the setup leaves no entries in its log. A test
// notes shown(), edits records through the context and saves, which sets off the reports. It then
// compares the Recorder's log with the expected lines, or hands the earlier list to replay() and
// compares the result with shown().
std::string nameOf(const NSManagedObject& o) { return o.valueForKey("name").string(); }

struct Recorder : NSFetchedResultsControllerDelegate {
  std::vector<std::string> log;
  struct Change {
    std::string name;
    std::optional<NSIndexPath> from, to;
    NSFetchedResultsChangeType type;
  };
  std::vector<Change> changes;
  void controllerWillChangeContent(NSFetchedResultsController&) override { log.push_back("will"); }
  void didChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>& object,
                       std::optional<NSIndexPath> from, NSFetchedResultsChangeType type,
                       std::optional<NSIndexPath> to) override {
    // Indexed by the numeric value of the change type, which starts at 1 for insert; the empty
    // first entry fills slot 0. The order has to follow the enum.
    static const char* kinds[] = {"", "insert", "delete", "move", "update"};
    std::string line = std::string(kinds[type]) + " " + nameOf(*object);
    // The old row comes first and the new row follows ">", each only if given: "delete b 1",
    // "insert c2 >3", "move 0 3>0".
    line += " " + (from ? std::to_string(from->row) : "");
    if (to) line += ">" + std::to_string(to->row);
    log.push_back(line);
    // The name is read when the report arrives, so a renamed record is stored under its new name.
    // replay() relies on this for updates and moves.
    changes.push_back({nameOf(*object), from, to, type});
  }
  void controllerDidChangeContent(NSFetchedResultsController&) override { log.push_back("did"); }

  // The old list after the reports, applied as a grid applies one batch.
  std::vector<std::string> replay(std::vector<std::string> old) const {
    std::vector<std::pair<long, std::string>> placed;  // new row -> name
    std::vector<bool> gone(old.size(), false);
    for (const auto& c : changes) {
      if (c.type == NSFetchedResultsChangeUpdate) old[c.from->row] = c.name;
      // Rows are only marked here. Every from path counts in the old list, and erasing at once
      // would shift the rows that later changes refer to.
      if (c.type == NSFetchedResultsChangeDelete || c.type == NSFetchedResultsChangeMove) gone[c.from->row] = true;
      if (c.type == NSFetchedResultsChangeInsert || c.type == NSFetchedResultsChangeMove)
        placed.emplace_back(c.to->row, c.name);
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < old.size(); ++i)
      if (!gone[i]) kept.push_back(old[i]);
    // Going up by new row, each insert finds all smaller rows filled and lands at its final index.
    // In the shuffled test b, d, f are kept; inserting 0 at row 0, d2 at 3, f2 at 5 and h at 6
    // gives 0, b, d, d2, f, f2, h.
    std::sort(placed.begin(), placed.end());
    for (const auto& [row, name] : placed) kept.insert(kept.begin() + row, name);
    return kept;
  }
};

struct Store {
  // Declared first and so destroyed last: the context and the fetch are gone before the directory
  // holding their database.
  inkmoor_test::TempDir dir;
  std::shared_ptr<NSManagedObjectContext> ctx;
  std::shared_ptr<NSFetchedResultsController> fetch;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

  explicit Store(const std::vector<std::string>& names) {
    NSManagedObjectModel model{"Test", 1, {"Item", {{"name", NSAttributeType::String}}},
                               [] { return std::make_shared<NSManagedObject>(); }};
    auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(model);
    EXPECT_TRUE(coordinator->addPersistentStoreAtPath((dir / "t.db").string(), true));
    ctx = std::make_shared<NSManagedObjectContext>(coordinator);
    for (const auto& n : names) add(n);
    EXPECT_TRUE(ctx->save());
    NSFetchRequest request;
    request.sortDescriptors = {{"name", true, true}};
    // The fetch gets a bare pointer and does not own the context, which lets a test end the
    // context while the fetch lives on.
    fetch = NSFetchedResultsController::create(request, ctx.get());
    EXPECT_TRUE(fetch->performFetch());
    fetch->setDelegate(recorder);
  }
  void add(const std::string& name) { ctx->insertNewObject()->setValueForKey(name, "name"); }
  std::shared_ptr<NSManagedObject> find(const std::string& name) {
    for (const auto& o : fetch->fetchedObjects())
      if (nameOf(*o) == name) return o;
    return nullptr;
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& o : fetch->fetchedObjects()) out.push_back(nameOf(*o));
    return out;
  }
};

TEST(FetchedResults, EachSaveReportsItsChangesOnce) {
  struct Case {
    const char* what;
    std::function<void(Store&)> edit;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"insert", [](Store& s) { s.add("c2"); }, {"will", "insert c2 >3", "did"}},
      {"delete", [](Store& s) { s.ctx->deleteObject(s.find("b")); }, {"will", "delete b 1", "did"}},
      {"rename in place", [](Store& s) { s.find("b")->setValueForKey("bb", "name"); },
       {"will", "update bb 1>1", "did"}},
      {"rename to the front: one move, nothing else", [](Store& s) { s.find("d")->setValueForKey("0", "name"); },
       {"will", "move 0 3>0", "did"}},
      {"rename to the end", [](Store& s) { s.find("a")->setValueForKey("z", "name"); },
       {"will", "move z 0>3", "did"}},
      {"insert and delete in one save",
       [](Store& s) {
         // The delete counts in the old list, where a is row 0; the insert counts in the new list
         // b, c, d, e, where e is row 3.
         s.ctx->deleteObject(s.find("a"));
         s.add("e");
       },
       {"will", "delete a 0", "insert e >3", "did"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new store, so its row numbers start from the same four names.
    Store store({"a", "b", "c", "d"});
    const auto before = store.shown();
    c.edit(store);
    ASSERT_TRUE(store.ctx->save());
    EXPECT_EQ(store.recorder->log, c.log);
    EXPECT_EQ(store.recorder->replay(before), store.shown());
  }
}

TEST(FetchedResults, ShuffledOrderReplaysToTheNewList) {
  Store store({"a", "b", "c", "d", "e", "f", "g"});
  const auto before = store.shown();
  for (auto [from, to] : std::vector<std::pair<const char*, const char*>>{{"a", "h"}, {"e", "0"}, {"c", "f2"}})
    store.find(from)->setValueForKey(to, "name");
  store.ctx->deleteObject(store.find("g"));
  store.add("d2");
  ASSERT_TRUE(store.ctx->save());
  EXPECT_EQ(store.shown(), (std::vector<std::string>{"0", "b", "d", "d2", "f", "f2", "h"}));
  EXPECT_EQ(store.recorder->replay(before), store.shown());
  // b, d, f kept their order: only the three renamed records are moves.
  long moves = std::count_if(store.recorder->changes.begin(), store.recorder->changes.end(),
                             [](const auto& c) { return c.type == NSFetchedResultsChangeMove; });
  EXPECT_EQ(moves, 3);
}

TEST(FetchedResults, UnrelatedSaveReportsNothingAndNoContextIsAnError) {
  Store store({"a"});
  ASSERT_TRUE(store.ctx->save());  // nothing pending
  EXPECT_TRUE(store.recorder->log.empty());

  NSErrorPtr error;
  // Creating a fetch without a context succeeds; the error comes only from performFetch.
  auto orphan = NSFetchedResultsController::create(NSFetchRequest{}, nullptr);
  EXPECT_FALSE(orphan->performFetch(&error));
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->localizedDescription().empty());
}

// A live fetch kept after its context went (a library restarted under a
// screen): fetching again is an error, saves elsewhere reach it no more,
// and the last results stay.
TEST(FetchedResults, FetchOutlivingItsContextFailsCleanly) {
  Store store({"a", "b"});
  auto fetch = store.fetch;
  store.ctx.reset();
  NSErrorPtr error;
  EXPECT_FALSE(fetch->performFetch(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(store.shown(), (std::vector<std::string>{"a", "b"}));
  // Calls the save handler directly, as a late notice would, and expects no report even though the
  // recorder was attached.
  fetch->contextDidSave({});
  EXPECT_TRUE(store.recorder->log.empty());
}

}  // namespace

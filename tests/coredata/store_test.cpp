// The record store stand-in on its own: a save that cannot take the
// database writes nothing and keeps its changes pending; children inserted
// with their parent in one save; deletes cascade; a newer stamp is refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/foundation/ns_date.h"
#include "tests/support/test_support.h"

namespace {

// Tests the record store directly on database files in a temporary directory. open() pairs a
// coordinator with a new context and gives null if the store is refused; item() inserts a record
// without saving it. names() lists the records by name, writing a child as "b<a". Saved records
// are read back through a second context on the same path, so the lists compared come from the
// file and not from the first context's memory.
NSManagedObjectModel model(int version = 1) {
  return {"Test",
          version,
          {"Item", {{"name", NSAttributeType::String}, {"rank", NSAttributeType::Integer}}},
          [] { return std::make_shared<NSManagedObject>(); }};
}

std::shared_ptr<NSManagedObjectContext> open(const std::string& path, int version = 1) {
  auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(model(version));
  if (!coordinator->addPersistentStoreAtPath(path, true)) return nullptr;
  return std::make_shared<NSManagedObjectContext>(coordinator);
}

std::shared_ptr<NSManagedObject> item(NSManagedObjectContext& ctx, const std::string& name,
                                      const std::shared_ptr<NSManagedObject>& parent = nullptr) {
  auto o = ctx.insertNewObject();
  o->setValueForKey(name, "name");
  o->setParentObject(parent);
  return o;
}

std::vector<std::string> names(NSManagedObjectContext& ctx) {
  NSFetchRequest request;
  // The expected lists put "c 9" before "c 10", so digits are compared as numbers; plain character
  // order would reverse the two.
  request.sortDescriptors = {{"name", true, true}};
  std::vector<std::string> out;
  for (const auto& o : ctx.executeFetchRequest(request))
    out.push_back(o->valueForKey("name").string() + (o->parentObject() ? "<" + o->parentObject()->valueForKey("name").string() : ""));
  return out;
}

TEST(CoreDataStore, ParentAndChildSavedTogetherAndDeletesCascade) {
  inkmoor_test::TempDir dir;
  const std::string path = (dir / "t.db").string();
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  auto a = item(*ctx, "a");
  auto b = item(*ctx, "b", a);
  auto c = item(*ctx, "c 10", b);
  item(*ctx, "c 9");
  ASSERT_TRUE(ctx->save());
  EXPECT_EQ(names(*open(path)), (std::vector<std::string>{"a", "b<a", "c 9", "c 10<b"}));
  ctx->deleteObject(b);
  // Deleting b marks its child c at once, before any save, while the parent a stays.
  EXPECT_TRUE(c->isDeleted());
  ASSERT_TRUE(ctx->save());
  EXPECT_EQ(names(*open(path)), (std::vector<std::string>{"a", "c 9"}));
  ctx.reset();  // a record kept past its context answers alone
  EXPECT_EQ(a->managedObjectContext(), nullptr);
  EXPECT_TRUE(a->childObjects().empty());
  EXPECT_EQ(a->valueForKey("name").string(), "a");
}

TEST(CoreDataStore, LockedDatabaseKeepsChangesPending) {
  inkmoor_test::TempDir dir;
  const std::string path = (dir / "t.db").string();
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  auto a = item(*ctx, "a");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // A second connection takes the exclusive lock, which keeps the context from writing until the
  // rollback.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  NSErrorPtr error;
  EXPECT_FALSE(ctx->save(&error));  // busy for the whole timeout
  ASSERT_TRUE(error);
  EXPECT_TRUE(a->isInserted());
  // A record has key 0 until a save succeeds. It is still marked inserted, so the next save writes
  // it without a new insert.
  EXPECT_EQ(a->primaryKey(), 0);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(ctx->save());
  EXPECT_NE(a->primaryKey(), 0);
  EXPECT_EQ(names(*open(path)), std::vector<std::string>{"a"});
}

TEST(CoreDataStore, NewerOrForeignStampsAreRefused) {
  inkmoor_test::TempDir dir;
  const std::string path = (dir / "t.db").string();
  ASSERT_TRUE(open(path, 3));
  EXPECT_FALSE(open(path, 2));  // a store from a newer model
  auto metadata = NSPersistentStoreCoordinator::metadataForPersistentStoreAtPath(path);
  // The refused open left the stamp at 3.
  EXPECT_EQ(metadata["version"].integerValue(), 3);
  EXPECT_TRUE(NSPersistentStoreCoordinator::metadataForPersistentStoreAtPath((dir / "none.db").string()).isNil());
  auto other = model(3);
  other.name = "Other";
  // The version matches the file here, so only the differing model name can cause the refusal.
  NSPersistentStoreCoordinator coordinator(other);
  EXPECT_FALSE(coordinator.addPersistentStoreAtPath(path, true));
}

}  // namespace

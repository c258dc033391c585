// The undo store's file as Debian's sqlite3 shell reads it: the schema, the
// page size, the id lists (little-endian, bottom to top) and NULL
// descriptions.
#include <gtest/gtest.h>

#include <string>

#include "canvas/tra_manager.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::TempDir;

tra_action* runSet(tra_manager*, tra_action* a) {
  tra_action* inverse = tra_action_create("set");
  tra_action_set_int(inverse, "v", tra_action_get_int(a, "v") - 1);
  return inverse;
}

TEST(TraStoreFile, SqliteShellReadsTheSchemaPageSizeAndLists) {
  TempDir dir;
  std::string db = (dir / "actions.db").string();
  tra_manager* m = tra_manager_create();
  tra_manager_register_command(m, "set", runSet, nullptr);
  for (int i = 1; i <= 3; i++) {
    tra_action* a = tra_action_create("set");
    tra_action_set_int(a, "v", i);
    tra_manager_run(m, a);
    tra_action_destroy(a);
  }
  tra_action_set_desc(m->undos[0], "Bottom step");
  ASSERT_TRUE(tra_manager_undo(m));
  ASSERT_TRUE(tra_manager_store_bind(m, db.c_str()));
  ASSERT_TRUE(tra_manager_save(m, true));
  tra_manager_destroy(m);

  std::string out;
  ASSERT_EQ(runCommand("sqlite3 '" + db + "' .schema 'PRAGMA page_size' "
                       "'select name,hex(aid_list) from StoreSet order by name' "
                       "'select aid, desc is null from StoreAction order by aid'",
                       &out),
            0)
      << out;
  EXPECT_EQ(out,
            "CREATE TABLE StoreAction(aid INTEGER PRIMARY KEY,name TEXT,desc TEXT,time DATE,data BLOB);\n"
            "CREATE TABLE StoreSet(name TEXT PRIMARY KEY,aid_list BLOB);\n"
            "16384\n"
            "redo|03000000\n"
            "undo|0100000002000000\n"
            "1|0\n"
            "2|1\n"
            "3|1\n");
}

}  // namespace

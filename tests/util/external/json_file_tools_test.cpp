// JSON files read by Python's json module.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "util/json_file.h"

namespace {

TEST(JsonFileTools, PythonReadsBothFormsAndSeesSortedKeysInThePrettyOne) {
  inkmoor_test::TempDir dir;
  const NSAny value = NSAny::dictionary({{"zeta", 1},
                                         {"Alpha", "a/b \"q\" é"},
                                         {"mid", NSAny::dictionary({{"y", NSAny::null()}, {"b", 2.5}})}});
  ASSERT_TRUE(json_save_file(dir / "c.json", value));
  ASSERT_TRUE(json_save_file_pretty(dir / "p.json", value));
  std::string out;
  const int status = inkmoor_test::runPython(
      "import json, sys\n"
      "want = {'zeta': 1, 'Alpha': 'a/b \"q\" \\u00e9', 'mid': {'y': None, 'b': 2.5}}\n"
      "c = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "p = json.load(open(sys.argv[2], encoding='utf-8'), object_pairs_hook=lambda kv: kv)\n"
      "def keys_sorted(pairs):\n"
      "    if isinstance(pairs, list) and pairs and isinstance(pairs[0], tuple):\n"
      "        ks = [k for k, _ in pairs]\n"
      "        return ks == sorted(ks) and all(keys_sorted(v) for _, v in pairs)\n"
      "    return True\n"
      "p_dict = json.load(open(sys.argv[2], encoding='utf-8'))\n"
      "print(c == want, p_dict == want, keys_sorted(p))\n"
      "sys.exit(0 if c == want and p_dict == want and keys_sorted(p) else 1)\n",
      (dir / "c.json").string() + " " + (dir / "p.json").string(), &out);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace

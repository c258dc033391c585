#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/foundation/ns_json.h"
#include "tests/support/test_support.h"

namespace {

TEST(NSJSON, PrettySortedOutputIsReadBackByPythonWithSortedKeys) {
  NSAny v = NSAny::dictionary({{"zeta", 1}, {"Alpha", NSAny::dictionary({{"y", 2}, {"x", 3.5}})}, {"mid", "é/"}});
  std::string text = NSJSONSerialization::stringWithJSONObject(v, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys);
  inkmoor_test::TempDir dir;
  std::string path = (dir / "out.json").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::string out;
  int rc = inkmoor_test::runPython(
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "assert list(d)==sorted(d), list(d)\n"
      "assert list(d['Alpha'])==['x','y']\n"
      "assert d['mid']=='\\u00e9/' and d['Alpha']['x']==3.5 and d['zeta']==1\n"
      "print('ok')\n",
      path, &out);
  EXPECT_EQ(rc, 0) << out;
}

}  // namespace

// The argument stream read back by Python's MessagePack library.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "canvas/tra/tra.h"
#include "tests/support/test_support.h"

namespace {

TEST(TraActionReference, PythonReadsTheArgumentStreamAsKeyValuePairs) {
  tra_action* a = tra_action_create("selection");
  tra_action_set_int(a, "w", -300);
  tra_action_set_float(a, "o", 0.5f);
  tra_action_set_double(a, "d", 0.1);
  tra_action_set_bool(a, "on", true);
  tra_action_set_string(a, "name", "Layer \xc3\xa9");
  std::string tile(65536, '\x11');
  size_t lengths[3] = {0, tile.size(), 3};
  const void* blobs[3] = {nullptr, tile.data(), "abc"};
  tra_action_set_blob_array(a, "s-tiles", 3, lengths, blobs);
  size_t n = 0;
  const uint8_t* p = tra_action_bits_get(a, &n);

  inkmoor_test::TempDir dir;
  std::string path = dir / "args.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(p, 1, n, f), n);
  std::fclose(f);
  tra_action_destroy(a);

  const char* code = R"PY(
import sys, msgpack
data = open(sys.argv[1], "rb").read()
u = msgpack.Unpacker(raw=False)
u.feed(data)
items = list(u)
assert len(items) % 2 == 0, items
pairs = dict(zip(items[0::2], items[1::2]))
assert list(pairs) == ["w", "o", "d", "on", "name", "s-tiles"], list(pairs)
assert pairs["w"] == -300
assert pairs["o"] == 0.5
assert pairs["d"] == 0.1
assert pairs["on"] is True
assert pairs["name"] == "Layer \u00e9"
tiles = pairs["s-tiles"]
assert [type(t) for t in tiles] == [bytes] * 3
assert [len(t) for t in tiles] == [0, 65536, 3]
assert tiles[1] == b"\x11" * 65536 and tiles[2] == b"abc"
print("ok")
)PY";
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(code, path, &out), 0) << out;
}

}  // namespace

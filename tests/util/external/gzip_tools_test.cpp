// Gzip data checked by tools nobody here wrote: gzip(1) and Python's gzip
// and zlib modules.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"
#include "util/NSDataExtension.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;
using inkmoor_test::TempDir;

NSBytes sample_bytes() {
  NSBytes b;
  for (int i = 0; i < 70000; ++i) b.push_back(static_cast<uint8_t>((i * 31) ^ (i >> 5)));
  return b;
}

void write_file(const std::string& path, const NSBytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

NSBytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return NSBytes(std::istreambuf_iterator<char>(f), {});
}

TEST(GzipTools, DeflateOutputPassesGzipAndPython) {
  TempDir dir;
  const NSBytes input = sample_bytes();
  write_file(dir / "raw", input);
  write_file(dir / "data.gz", gzipDeflate(NSAny::data(input)).bytes());

  std::string out;
  EXPECT_EQ(runCommand("gzip -t " + (dir / "data.gz").string(), &out), 0) << out;
  EXPECT_EQ(runPython("import gzip, sys\n"
                      "raw = open(sys.argv[2], 'rb').read()\n"
                      "sys.exit(0 if gzip.decompress(open(sys.argv[1], 'rb').read()) == raw else 1)\n",
                      (dir / "data.gz").string() + " " + (dir / "raw").string(), &out),
            0)
      << out;
}

TEST(GzipTools, InflateReadsWhatPythonWrites) {
  TempDir dir;
  const NSBytes input = sample_bytes();
  write_file(dir / "raw", input);
  std::string out;
  ASSERT_EQ(runPython("import gzip, zlib, sys\n"
                      "raw = open(sys.argv[1], 'rb').read()\n"
                      "open(sys.argv[2], 'wb').write(gzip.compress(raw, 9))\n"
                      "open(sys.argv[3], 'wb').write(zlib.compress(raw, 1))\n",
                      (dir / "raw").string() + " " + (dir / "py.gz").string() + " " + (dir / "py.z").string(),
                      &out),
            0)
      << out;
  for (const char* name : {"py.gz", "py.z"}) {
    const NSData unpacked = gzipInflate(NSAny::data(read_file(dir / name)));
    ASSERT_TRUE(unpacked.isData()) << name;
    EXPECT_TRUE(unpacked.bytes() == input) << name;
  }
}

}  // namespace

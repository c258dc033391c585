// Our drawings checked by readers nobody here wrote: zip archives by
// unzip -t, zipinfo and Python's zipfile; single files compressed by
// Python's gzip and zlib; the serialized wrapper by an independent Python
// parser and writer of its layout (wrapper_tool.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "documents/IMSketchFileReader.h"
#include "documents/IMSketchFileWriter.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_property_list.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using inkmoor_test::runCommand;
using inkmoor_test::runPython;

NSData noise(size_t n, uint32_t seed) {
  NSBytes b(n);
  for (auto& c : b) c = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return NSAny::data(std::move(b));
}

NSDictionary settings() {
  return NSAny::dictionary({{"Width", 300}, {"Height", 200}, {"LayerCount", 3}, {"Title", "Cat/Dog"},
                            {"Opacity1", 0.25}, {"Visible0", true}});
}

std::string tool() { return (inkmoor_test::sourceDir() / "tests/documents/external/wrapper_tool.py").string(); }

class SketchFileTools : public ::testing::Test {
 protected:
  void SetUp() override { ns_container_set_path(home_.path().string()); }
  void TearDown() override { ns_container_set_path(""); }

  void writeDrawing(const std::string& path, int format) {
    IMSketchFileWriter writer(path, format);
    writer.writeSettings(settings());
    writer.writeStats(noise(3000, 7));
    writer.writeThumbnail(noise(2000, 8));
    for (int i = 0; i < 3; ++i) writer.writeLayerIndex(i, noise(size_t(1000 * (i + 1)), uint32_t(i)));
    if (format != 0) {
      ASSERT_TRUE(writer.finish().isData());
    }
  }

  inkmoor_test::TempDir home_;
};

TEST_F(SketchFileTools, ZipPassesUnzipWithStoredImagesAndDeflatedData) {
  const std::string zip = (home_ / "doc.zip").string();
  writeDrawing(zip, 2);
  std::string out;
  ASSERT_EQ(runCommand("unzip -t " + zip, &out), 0) << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;

  ASSERT_EQ(runCommand("zipinfo " + zip, &out), 0) << out;
  std::map<std::string, std::string> method;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() >= 9) method[w.back()] = w[5];
  }
  for (const char* stored : {"0.png", "1.png", "2.png", "thumbnail.jpg"}) EXPECT_EQ(method[stored], "stor") << stored;
  for (const char* deflated : {"settings.json", "stats"}) EXPECT_EQ(method[deflated].substr(0, 3), "def") << deflated;
  EXPECT_EQ(method.count("settings.plist"), 0u);

  ASSERT_EQ(runPython("import json, sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "print(json.dumps(json.loads(z.read('settings.json')), sort_keys=True))\n",
                      zip, &out),
            0)
      << out;
  EXPECT_EQ(out, "{\"Height\": 200, \"LayerCount\": 3, \"Opacity1\": 0.25, \"Title\": \"Cat/Dog\", \"Visible0\": true, "
                 "\"Width\": 300}\n");
}

TEST_F(SketchFileTools, SingleFileCompressedByPythonOpens) {
  const std::string file = (home_ / "doc.inkmoor").string();
  writeDrawing(file, 1);
  for (const char* module : {"gzip", "zlib"}) {
    SCOPED_TRACE(module);
    const std::string packed = (home_ / (std::string("doc.") + module)).string();
    std::string out;
    ASSERT_EQ(runPython(std::string("import sys, ") + module + "\n" +
                            "open(sys.argv[2], 'wb').write(" + module + ".compress(open(sys.argv[1], 'rb').read()))\n",
                        file + " " + packed, &out),
              0)
        << out;
    auto reader = IMSketchFileReader::load(packed);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->format(), 1);
    EXPECT_EQ(reader->readSettings(), settings());
    EXPECT_EQ(reader->readLayer(2), noise(3000, 2));
  }
}

// Python lists a folder's files as the dump does.
constexpr const char* kListFolder =
    "import hashlib, os, sys\n"
    "root = sys.argv[1]\n"
    "for n in sorted(os.listdir(root)):\n"
    "    b = open(os.path.join(root, n), 'rb').read()\n"
    "    print(n, len(b), hashlib.sha256(b).hexdigest())\n";

TEST_F(SketchFileTools, PythonParserReadsEveryMemberOfOurSingleFile) {
  const std::string file = (home_ / "doc.inkmoor").string(), folder = (home_ / "doc-folder").string();
  writeDrawing(file, 1);
  writeDrawing(folder, 0);  // the same members as plain files
  std::string dumped, listed;
  ASSERT_EQ(runCommand("/usr/bin/python3 " + tool() + " dump " + file, &dumped), 0) << dumped;
  ASSERT_EQ(runPython(kListFolder, folder, &listed), 0) << listed;
  EXPECT_EQ(dumped, listed);
  EXPECT_NE(dumped.find("settings.plist "), std::string::npos);
}

TEST_F(SketchFileTools, OurReaderReadsFilesThePythonWriterMakes) {
  const fs::path src = home_ / "src";
  fs::create_directories(src / "sub" / "deeper");
  const NSData plist = NSPropertyListSerialization::dataWithPropertyList(settings(), NSPropertyListBinaryFormat_v1_0);
  auto put = [](const fs::path& p, const NSData& d) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(d.bytes().data()), std::streamsize(d.length()));
  };
  put(src / "settings.plist", plist);                 // long name form
  put(src / "0.png", noise(4000, 1));                 // short form
  put(src / "thumbnail.jpg", noise(500, 2));          // long name form
  put(src / "sub" / "deeper" / "inner.bin", noise(300, 3));
  const std::string file = (home_ / "py.inkmoor").string();
  std::string out;
  ASSERT_EQ(runCommand("/usr/bin/python3 " + tool() + " write " + file + " " + src.string(), &out), 0) << out;

  auto reader = IMSketchFileReader::load(file);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), 1);
  EXPECT_EQ(reader->readSettings(), settings());
  EXPECT_EQ(reader->readLayer(0), noise(4000, 1));
  EXPECT_EQ(reader->readThumbnail(), noise(500, 2));
  auto sub = reader->wrapper()->fileWrappers().at("sub");
  ASSERT_TRUE(sub->isDirectory());
  auto deeper = sub->fileWrappers().at("deeper");
  EXPECT_EQ(deeper->regularFileContentsOfChild("inner.bin"), noise(300, 3));
}

}  // namespace

// The thumbnail program on drawings of every form and on files that are
// no drawings: each PNG it writes is read by PIL; where it has no
// thumbnail to give it writes nothing, exits 0 and logs only its request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "documents/IMSketchFileWriter.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIImage.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using inkmoor_test::runCommand;
using inkmoor_test::runPython;

NSData pngOf(int width, int height, uint32_t rgb) { return NSAny::data(inkmoor_test::solidPng(width, height, rgb)); }

NSData jpegOf(int width, int height, uint32_t rgb) {
  return UIImageJPEGRepresentation(UIImage::imageWithData(pngOf(width, height, rgb)), 0.9);
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A single file holding exactly these members.
NSData singleFile(const std::map<std::string, NSData>& members) {
  auto dir = NSFileWrapper::initDirectoryWithFileWrappers({});
  for (const auto& [name, data] : members) dir->addRegularFileWithContents(data, name);
  return dir->serializedRepresentation();
}

constexpr uint32_t kRed = 0xd02020, kBlue = 0x2040d0, kGreen = 0x20a040;

struct ProgramRun {
  int status = -1;
  std::string log;
  bool wrote = false;
  std::string pil;  // "W H FORMAT R G B" of the written file, by PIL
};

class ThumbnailProgram : public ::testing::Test {
 protected:
  void SetUp() override { ns_container_set_path(home_.path().string()); }
  void TearDown() override { ns_container_set_path(""); }

  ProgramRun thumbnail(const fs::path& file, int maxW, int maxH) {
    ProgramRun run;
    const fs::path out = home_ / "out.png";
    fs::remove(out);
    run.status = runCommand(std::string(INKMOOR_THUMBNAIL_PROGRAM) + " '" + file.string() + "' " +
                                std::to_string(maxW) + " " + std::to_string(maxH) + " " + out.string(),
                            &run.log);
    run.wrote = fs::exists(out);
    if (run.wrote) {
      EXPECT_EQ(runPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load()\n"
                          "r, g, b = im.convert('RGB').getpixel((im.width // 2, im.height // 2))\n"
                          "print(im.width, im.height, im.format, r // 32, g // 32, b // 32)\n",
                          out.string(), &run.pil),
                0)
          << run.pil;
      if (!run.pil.empty() && run.pil.back() == '\n') run.pil.pop_back();
    }
    return run;
  }
  // A document of `format` (0 folder, 1 single file, 2 zip) whose stored
  // thumbnail is `thumbnail`.
  fs::path drawing(const std::string& name, int format, const NSData& thumbnail) {
    const fs::path path = home_ / name;
    IMSketchFileWriter writer(path.string(), format);
    writer.writeSettings(NSAny::dictionary({{"Width", 2048}, {"Height", 1536}, {"LayerCount", 1}}));
    writer.writeLayerIndex(0, pngOf(64, 48, kRed));
    if (!thumbnail.isNil()) writer.writeThumbnail(thumbnail);
    if (format != 0) {
      EXPECT_TRUE(writer.finish().isData());
    }
    return path;
  }
  fs::path python(const std::string& name, const std::string& code, const std::string& args = "") {
    const fs::path path = home_ / name;
    std::string out;
    EXPECT_EQ(runPython(code, path.string() + " " + args, &out), 0) << out;
    return path;
  }

  inkmoor_test::TempDir home_;
};

std::string pixel(int w, int h, const char* format, uint32_t rgb) {
  return std::to_string(w) + " " + std::to_string(h) + " " + format + " " + std::to_string((rgb >> 16) / 32) + " " +
         std::to_string(((rgb >> 8) & 0xff) / 32) + " " + std::to_string((rgb & 0xff) / 32);
}

TEST_F(ThumbnailProgram, StoredPicturesAreFittedNeverEnlarged) {
  const fs::path quickLookJpeg = home_ / "ql.jpg";
  ASSERT_TRUE(ns_data_write_to_file(jpegOf(300, 200, kGreen), quickLookJpeg.string(), false));
  const NSData both = singleFile({{"settings.plist", NSAny::data()},
                                  {"thumbnail.png", pngOf(40, 30, kRed)},
                                  {"thumbnail.jpg", jpegOf(40, 30, kBlue)}});
  const struct {
    const char* name;
    std::function<fs::path()> make;
    int maxW, maxH;
    std::string expected;
  } cases[] = {
      {"a folder's 256 x 192 at 1024 x 1024", [&] { return drawing("a", 0, jpegOf(256, 192, kBlue)); }, 1024, 1024,
       pixel(256, 192, "PNG", kBlue)},
      {"a single file's 512 x 256 at 128 x 128", [&] { return drawing("b", 1, pngOf(512, 256, kRed)); }, 128, 128,
       pixel(128, 64, "PNG", kRed)},
      {"a zip's 256 x 192 at 64 x 128", [&] { return drawing("c.zip", 2, jpegOf(256, 192, kBlue)); }, 64, 128,
       pixel(64, 48, "PNG", kBlue)},
      {"a zip holding only QuickLook/Thumbnail.jpg",
       [&] {
         return python("d.zip",
                       "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    z.write(sys.argv[2], 'QuickLook/Thumbnail.jpg')\n",
                       quickLookJpeg.string());
       },
       150, 150, pixel(150, 100, "PNG", kGreen)},
      {"a single file prefers thumbnail.png",
       [&] {
         ns_data_write_to_file(both, (home_ / "e").string(), false);
         return home_ / "e";
       },
       100, 100, pixel(40, 30, "PNG", kRed)},
      {"a gzip-wrapped single file prefers thumbnail.png",
       [&] {
         ns_data_write_to_file(both, (home_ / "f.raw").string(), false);
         return python("f", "import sys, gzip\nopen(sys.argv[1], 'wb').write(gzip.compress(open(sys.argv[2], "
                            "'rb').read()))\n",
                       (home_ / "f.raw").string());
       },
       100, 100, pixel(40, 30, "PNG", kRed)},
      {"an empty thumbnail.png gives way to thumbnail.jpg",
       [&] {
         ns_data_write_to_file(singleFile({{"thumbnail.png", NSAny::data()}, {"thumbnail.jpg", jpegOf(40, 30, kBlue)}}),
                               (home_ / "g").string(), false);
         return home_ / "g";
       },
       100, 100, pixel(40, 30, "PNG", kBlue)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = c.make();
    const ProgramRun run = thumbnail(file, c.maxW, c.maxH);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(run.wrote) << run.log;
    EXPECT_EQ(run.pil, c.expected);
    EXPECT_NE(run.log.find("Generating thumbnail for " + file.string()), std::string::npos) << run.log;
  }
}

TEST_F(ThumbnailProgram, WhatGivesNoThumbnailWritesNothing) {
  const fs::path zip = drawing("whole.zip", 2, jpegOf(64, 48, kBlue));
  std::ifstream in(zip, std::ios::binary);
  const std::string zipBytes(std::istreambuf_iterator<char>(in), {});
  // A PNG whose header declares 8000 x 8000 pixels: refused before any
  // decoder sees it (a decoder would log the picture as broken).
  std::string huge(reinterpret_cast<const char*>(inkmoor_test::solidPng(1, 1, kRed).data()),
                   inkmoor_test::solidPng(1, 1, kRed).size());
  for (int at : {16, 20}) {
    huge[size_t(at)] = 0, huge[size_t(at) + 1] = 0, huge[size_t(at) + 2] = char(0x1f), huge[size_t(at) + 3] = 0x40;
  }
  const struct {
    const char* name;
    std::function<fs::path()> make;
  } cases[] = {
      {"a folder without thumbnail.jpg", [&] { return drawing("folder", 0, NSAny()); }},
      {"a text file", [&] { writeBytes(home_ / "notes.txt", "just some words\n"); return home_ / "notes.txt"; }},
      {"an empty file", [&] { writeBytes(home_ / "empty", ""); return home_ / "empty"; }},
      {"a missing file", [&] { return home_ / "missing"; }},
      {"a truncated zip",
       [&] {
         writeBytes(home_ / "cut.zip", zipBytes.substr(0, zipBytes.size() / 2));
         return home_ / "cut.zip";
       }},
      {"a zip bomb",
       [&] {
         return python("bomb.zip",
                       "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, "
                       "compresslevel=9) as z:\n"
                       "    with z.open('thumbnail.jpg', 'w', force_zip64=True) as f:\n"
                       "        block = bytes(1 << 20)\n"
                       "        for _ in range(96): f.write(block)\n");
       }},
      {"a thumbnail declaring 64 million pixels", [&] {
         ns_data_write_to_file(singleFile({{"thumbnail.png", NSAny::data(huge.data(), huge.size())}}),
                               (home_ / "huge").string(), false);
         return home_ / "huge";
       }},
      {"a thumbnail that is no picture", [&] { return drawing("junk", 1, NSAny::data("not a jpeg", 10)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = c.make();
    const ProgramRun run = thumbnail(file, 256, 256);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_FALSE(run.wrote);
    EXPECT_NE(run.log.find("Generating thumbnail for " + file.string()), std::string::npos) << run.log;
    if (std::string(c.name).find("million") != std::string::npos) {
      EXPECT_EQ(std::count(run.log.begin(), run.log.end(), '\n'), 1) << run.log;
    }
  }
  EXPECT_FALSE(fs::exists(home_ / "out.png"));
}

TEST_F(ThumbnailProgram, WrongCommandLinesAreRefused) {
  const fs::path file = drawing("a", 0, jpegOf(16, 16, kBlue));
  const char* arguments[] = {"F 10 10", "F 0 10 OUT", "F 10 99999 OUT", "F 1e3 10 OUT extra"};
  for (const char* args : arguments) {
    std::string line = args;
    const size_t f = line.find('F');
    if (f != std::string::npos) line.replace(f, 1, file.string());
    std::string out;
    EXPECT_EQ(runCommand(std::string(INKMOOR_THUMBNAIL_PROGRAM) + " " + line, &out), 2) << args;
  }
  EXPECT_EQ(runCommand(std::string(INKMOOR_THUMBNAIL_PROGRAM) + " " + file.string() + " 8 8 " +
                       (home_ / "no/such/dir/out.png").string()),
            1);
}

}  // namespace

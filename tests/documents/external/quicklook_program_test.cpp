// The preview program run as the host runs it: a drawing, a truncated copy
// and one with unusable settings each become a PNG of the asked size that
// PIL opens; the drawing and the bad settings show the thumbnail, the
// truncated copy the logo. The PNGs stay in tests-output/ to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/im_thread.h"
#include "tests/documents/preview_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace preview_fixture;
using inkmoor_test::runCommand;
using inkmoor_test::runPython;

std::string outputPath(const std::string& name) {
  auto dir = fs::path(INKMOOR_BINARY_DIR) / "tests-output";
  fs::create_directories(dir);
  return (dir / name).string();
}

int preview(const std::string& args, std::string* out = nullptr) {
  return runCommand(std::string(INKMOOR_QUICKLOOK_PROGRAM) + " " + args, out);
}

TEST(QuickLookProgram, WritesThePreviewAtTheAskedSize) {
  im_set_main_thread();
  inkmoor_test::TempDir dir;
  const NSAny settings = NSAny::dictionary({{"Width", 1600}, {"Height", 1200}, {"Title", "Harbour at dusk"}});
  const NSData stats = NSAny::data(stats_with_snapshots(4, {160, 120})->saveToData());
  const std::string good = (dir / "harbour.inkmoor").string();
  write_document(good, 1, settings, jpeg(256, 192, 0xC02828), stats);
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::ofstream(dir / "cut.inkmoor", std::ios::binary) << bytes.substr(0, bytes.size() - 40);
  write_document((dir / "odd.inkmoor").string(), 1,
                 NSAny::dictionary({{"Width", 1600}, {"Height", 0}, {"Orientation", "six"}, {"Title", "Odd"}}),
                 jpeg(256, 192, 0xC02828), stats);
  std::string pngs;
  for (const char* name : {"harbour", "cut", "odd"}) {
    const std::string png = outputPath(std::string("quicklook-") + name + ".png");
    fs::remove(png);
    std::string out;
    EXPECT_EQ(preview((dir / (std::string(name) + ".inkmoor")).string() + " " + png + " 800x600", &out), 0) << out;
    pngs += png + " ";
  }
  std::string out;
  const int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "    im = Image.open(p)\n"
      "    r, g, b = im.convert('RGB').getpixel((400, 250))\n"
      "    print(im.format, im.size, 'thumbnail' if r > 150 and g < 90 and b < 90 else 'other')\n",
      pngs, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "PNG (800, 600) thumbnail\n"
            "PNG (800, 600) other\n"
            "PNG (800, 600) thumbnail\n");
}

TEST(QuickLookProgram, RefusesBadArgumentsAndReportsAnUnwritableOutput) {
  inkmoor_test::TempDir dir;
  for (const char* args : {"", "a.inkmoor out.png", "a.inkmoor out.png 800", "a.inkmoor out.png 0x600",
                           "a.inkmoor out.png 800x-6", "a.inkmoor out.png 99999x600", "a.inkmoor out.png 8x6 more"}) {
    std::string out;
    EXPECT_EQ(preview(args, &out), 2) << args;
    EXPECT_NE(out.find("usage"), std::string::npos) << args;
  }
  std::string out;
  EXPECT_EQ(preview((dir / "missing.inkmoor").string() + " " + (dir / "no/such/folder/x.png").string() + " 64x64", &out), 1);
  EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace

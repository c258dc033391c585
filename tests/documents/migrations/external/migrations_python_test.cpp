// What the migrations write, read by Python's own readers: the version
// record by plistlib, the preset previews by PIL (the sample stroke, black
// on transparent), and zip presets made by zipfile read back by the store.
#include "platform/uikit/UIView.h"
#include "tests/documents/migrations/migrations_fixture.h"

namespace {

using namespace migrations_test;

class MigrationsPython : public MigrationTest {};

TEST_F(MigrationsPython, PlistlibReadsTheVersionRecord) {
  Util::migrateDocumentsWithRootView(nullptr);
  im_run_loop_drain();
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython("import plistlib, sys\n"
                                    "data = open(sys.argv[1], 'rb').read()\n"
                                    "assert data.startswith(b'bplist00'), data[:8]\n"
                                    "print(sorted(plistlib.loads(data).items()))\n",
                                    (privateDir() / ".version").string(), &out),
            0)
      << out;
  EXPECT_EQ(out, "[('build', '212000'), ('presets', 45), ('version', '2.0')]\n");
}

// Each preview: 640 x 160 (a 320 x 80 view at scale 2), transparent around
// a black stroke reaching across the view; for the hard round brush the
// stroke follows the S-curve y = H (0.5 + 0.15 sin 2 pi t).
constexpr const char* kCheckPreviews = R"(
import math, sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    assert im.mode == 'RGBA' and im.size == (640, 160), (path, im.mode, im.size)
    px = im.load()
    painted = [(x, y) for y in range(160) for x in range(640) if px[x, y][3] > 0]
    assert len(painted) > 500, (path, len(painted))
    assert all(max(px[x, y][:3]) <= 8 for x, y in painted), path
    assert all(px[x, y][3] == 0 for x, y in [(0, 0), (639, 0), (0, 159), (639, 159)]), path
    xs = [x for x, _ in painted]
    assert min(xs) < 120 and max(xs) > 520, (path, min(xs), max(xs))
    if 'Hard' in path or 'hardRound' in path:
        m = 18; n = 640 - 2 * m
        for x in (100, 320, 500):
            t = (x - m) / n
            y = round(160 * (0.5 + 0.15 * math.sin(2 * math.pi * t)))
            assert px[x, y][3] == 255, (path, x, y, px[x, y])
print('ok')
)";

TEST_F(MigrationsPython, PreviewsShowTheSampleStroke) {
  auto root = UIView::make(CGRectMake(0, 0, 1024, 768));
  Util::convertBuiltIns(root);
  ASSERT_TRUE(waitFor(IMPresetImportedNotification));
  std::string args;
  for (const auto& e : fs::directory_iterator(brushPresets())) args += " '" + (e.path() / "preview.png").string() + "'";
  for (const auto& e : fs::directory_iterator(bundlePresets())) args += " '" + (e.path() / "preview.png").string() + "'";
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(kCheckPreviews, args, &out), 0) << out;
  EXPECT_EQ(out, "ok\n");
}

TEST_F(MigrationsPython, ZipPresetsAreReadByTheStore) {
  const fs::path zip = brushPresets() / "Zipped.inkmoorPreset", bare = brushPresets() / "Bare.zip";
  fs::create_directories(brushPresets());
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython("import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                    "    z.writestr('settings.json', '{\"presetName\": \"Zipped\", \"size\": 7}')\n"
                                    "    z.writestr('preview.png', b'png')\n"
                                    "with zipfile.ZipFile(sys.argv[2], 'w') as z:\n"
                                    "    z.writestr('0.png', b'png')\n",
                                    "'" + zip.string() + "' '" + bare.string() + "'", &out),
            0)
      << out;
  const NSAny settings = ToolPreset::settingsForPreset(zip.string());
  EXPECT_EQ(settings["presetName"].string(), "Zipped");
  EXPECT_EQ(settings["size"].integerValue(), 7);
  EXPECT_TRUE(ToolPreset::settingsForPreset(bare.string()).isNil());
  EXPECT_TRUE(ToolPreset::settingsForPreset((brushPresets() / "Missing").string()).isNil());
}

}  // namespace

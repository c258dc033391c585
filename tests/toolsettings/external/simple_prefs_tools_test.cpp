// The simple tools' preference files as another reader sees them: Python's
// plistlib finds the blur file binary and the four others XML, every key
// of each tool present with the value the settings object held.
#include <gtest/gtest.h>

#include <string>

#include "brushes/settings/BrushBlurSettings.h"
#include "brushes/settings/BrushFillSettings.h"
#include "brushes/settings/BrushPixelsSettings.h"
#include "brushes/settings/BrushSketchySettings.h"
#include "brushes/settings/BrushSmoothSettings.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_paths.h"
#include "tests/support/test_support.h"

namespace {

using namespace inkmoor_test;

TEST(SimplePrefsTools, PlistlibReadsEveryFileInItsFormat) {
  im_set_main_thread();
  TempDir home;
  ns_container_set_path(home.path().string());
  auto smooth = BrushSettingsBase::make<BrushSmoothSettings>();
  smooth->setFallOff(0.5f);
  smooth->settingsSave();
  BrushSettingsBase::make<BrushSketchySettings>()->settingsSave();
  auto pixels = BrushSettingsBase::make<BrushPixelsSettings>();
  pixels->setShape(3);
  pixels->settingsSave();
  BrushSettingsBase::make<BrushFillSettings>()->settingsSave();
  auto blur = BrushSettingsBase::make<BrushBlurSettings>();
  blur->setMotion(true);
  blur->settingsSave();
  std::string out;
  const int rc = runPython(
      "import plistlib, sys, os\n"
      "tmp = sys.argv[1]\n"
      "for name in ['prefsSmooth', 'prefsSketchy', 'prefsPixels', 'prefsFill', 'prefsBlur']:\n"
      "    raw = open(os.path.join(tmp, name + '.plist'), 'rb').read()\n"
      "    d = plistlib.loads(raw)\n"
      "    fmt = 'binary' if raw.startswith(b'bplist00') else 'xml'\n"
      "    print(name, fmt, ' '.join('%s=%r' % (k, d[k]) for k in sorted(d)))\n",
      (home.path() / "tmp").string(), &out);
  ns_container_set_path("");
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "prefsSmooth xml fallOff=0.5 interStroke=False opacity=1.0 size=1.0\n"
            "prefsSketchy xml fallOff=0.0 interStroke=False opacity=1.0 size=1.0\n"
            "prefsPixels xml inset=0.0 opacity=1.0 pressureInset=False pressureOpacity=True shape=3 size=4.0 "
            "threed=0.0\n"
            "prefsFill xml allLayers=True opacity=1.0 threshold=0.75\n"
            "prefsBlur binary motion=True opacity=1.0 size=50.0 strength=0.25\n");
}

}  // namespace

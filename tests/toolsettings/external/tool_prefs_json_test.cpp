// The vector and text tools' preference files as Python's json module
// reads them: compact (no spaces, no line breaks), every key with the
// value the settings held.
#include <gtest/gtest.h>

#include <string>

#include "brushes/settings/BrushTextSettings.h"
#include "brushes/settings/BrushVectorSettings.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_paths.h"
#include "tests/support/test_support.h"

namespace {

using namespace inkmoor_test;

TEST(ToolPrefsJson, PythonReadsBothFilesCompact) {
  im_set_main_thread();
  TempDir home;
  ns_container_set_path(home.path().string());
  auto vector = BrushSettingsBase::make<BrushVectorSettings>();
  vector->setSize(12);
  vector->settingsSave();
  auto text = BrushSettingsBase::make<BrushTextSettings>();
  NSAny values = text->values();
  values.setObject("DejaVu Serif", "font");
  values.setObject(0.25, "tracking");
  text->applyValues();
  text->settingsSave();
  std::string out;
  const int rc = runPython(
      "import json, sys, os\n"
      "for name in ['prefsVector.json', 'prefsText2.json']:\n"
      "    raw = open(os.path.join(sys.argv[1], name)).read()\n"
      "    d = json.loads(raw)\n"
      "    assert raw == json.dumps(d, separators=(',', ':')), raw\n"
      "    print(name, ' '.join('%s=%r' % (k, d[k]) for k in sorted(d)))\n",
      NSTemporaryDirectory(), &out);
  ns_container_set_path("");
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "prefsVector.json autoloop=False fill=True gradient=False opacity=1.0 simplify=1.0 size=12.0 smooth=True\n"
            "prefsText2.json align=0 font='DejaVu Serif' leading=0.0 opacity=1.0 size=32.0 tracking=0.25\n");
}

}  // namespace

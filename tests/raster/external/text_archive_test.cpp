// The stored rich text of a text layer, read by Python's plistlib: a
// base64 keyed archive of an attributed string with its runs.
#include <gtest/gtest.h>

#include <fstream>

#include "gpu/im_cocoa.h"
#include "platform/cg/ns_keyed_archive_text.h"
#include "raster/IMLayerTextData.h"
#include "tests/support/test_support.h"

TEST(TextArchive, PlistlibReadsTheArchive) {
  auto text = std::make_shared<NSMutableAttributedString>("Hello world");
  NSStringAttributes red;
  red.font = CTFontCreateWithName("Helvetica", 30);
  red.foregroundColor = CGColorCreateGenericRGB(1, 0, 0, 1);
  text->setAttributes(red, NSRange{0, 5});
  IMLayerTextData data;
  data.setText(text);
  const std::string rich = data.save()["RichText"].stringValue();
  inkmoor_test::TempDir dir;
  std::ofstream(dir / "rich.txt") << rich;
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys, base64, plistlib
a = plistlib.loads(base64.b64decode(open(sys.argv[1]).read()))
assert a['$archiver'] == 'NSKeyedArchiver', a['$archiver']
objs = a['$objects']
root = objs[a['$top']['root'].data]
assert objs[root['$class'].data]['$classname'] == 'NSAttributedString'
assert objs[root['NSString'].data] == 'Hello world'
runs = objs[root['NSAttributes'].data]['NS.objects']
assert len(runs) == 2, runs
first = objs[runs[0].data]
keys = [objs[k.data] for k in first['NS.keys']]
values = dict(zip(keys, (objs[v.data] for v in first['NS.objects'])))
assert values['NSFont']['NSName'] == 'Helvetica' and values['NSFont']['NSSize'] == 30.0
assert values['NSColor']['UIRed'] == 1.0
print('ok')
)", (dir / "rich.txt").string(), &out), 0) << out;
}

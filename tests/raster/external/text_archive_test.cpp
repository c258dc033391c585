// The stored rich text of a text layer, read by Python's plistlib: a
// base64 keyed archive of an attributed string with its runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "gpu/im_cocoa.h"
#include "platform/cg/ns_keyed_archive_text.h"
#include "platform/cg/cg_affine_transform.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "tests/support/test_support.h"

// Python's plistlib acts as an independent reader here: the RichText string goes through a
// temporary file to a script, where a failed assert ends the run with a non-zero status and so
// fails the comparison with 0.
TEST(TextArchive, PlistlibReadsTheArchive) {
  auto text = std::make_shared<NSMutableAttributedString>("Hello world");
  NSStringAttributes red;
  red.font = CTFontCreateWithName("Helvetica", 30);
  red.foregroundColor = CGColorCreateGenericRGB(1, 0, 0, 1);
  // The attributes cover 5 of the 11 characters, which leaves two runs, "Hello" and " world". The
  // script's check for two runs depends on this split.
  text->setAttributes(red, NSRange{0, 5});
  IMLayerTextData data;
  data.setText(text);
  const std::string rich = data.save()["RichText"].stringValue();
  inkmoor_test::TempDir dir;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Python opens the file.
  std::ofstream(dir / "rich.txt") << rich;
  std::string out;
  // Objects in a keyed archive refer to one another by their index in $objects. Each .data in the
  // script is such an index, so every reference takes one more lookup.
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

// A rotated text layer saved as PNG: PIL finds ink only inside the turned
// box. Set INKMOOR_KEEP_DIR to keep the picture for a look.
TEST(TextArchive, RotatedTextLayerSavesItsGlyphs) {
  im_cocoa_retain();
  IMLayer layer(CGSizeMake(400, 300), 256);
  auto data = std::make_shared<IMLayerTextData>();
  auto text = std::make_shared<NSMutableAttributedString>("Inkmoor text layer");
  NSStringAttributes a;
  a.font = CTFontCreateWithName("Helvetica", 28);
  a.foregroundColor = CGColorCreateGenericRGB(0.8, 0.1, 0.1, 1);
  text->setAttributes(a, NSRange{0, text->length()});
  data->setText(text);
  data->setSize(CGSizeMake(300, 80));
  // Concat applies its first argument first: the text turns by 30 degrees about the origin and
  // then moves to (200, 150). Swapped, the rotation would turn the offset as well.
  data->setTransform(CGAffineTransformConcat(CGAffineTransformMakeRotation(M_PI / 6),
                                             CGAffineTransformMakeTranslation(200, 150)));
  layer.setTextData(data);
  layer.setType(1);
  const CGRect r = layer.rasterizeText();
  inkmoor_test::TempDir dir;
  const char* keep = std::getenv("INKMOOR_KEEP_DIR");
  const std::string png = keep ? std::string(keep) + "/text-layer.png" : (dir / "text.png").string();
  ASSERT_TRUE(layer.pngSave(png, true, [](float) {}, false));
  std::string out;
  // The rectangle from rasterizeText() reaches the script as argv[2] to argv[5]. The low edges are
  // truncated and the high edges get one pixel of slack, since getbbox() returns whole pixels.
  // Colour is judged on opaque pixels, away from soft glyph edges: 0.8 and 0.1 come to about 204
  // and 26, within the limits 150 and 80.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
x0, y0, x1, y1 = [float(v) for v in sys.argv[2:6]]
box = im.getbbox()
assert box is not None, 'no ink'
assert box[0] >= int(x0) and box[1] >= int(y0) and box[2] <= x1 + 1 and box[3] <= y1 + 1, (box, sys.argv[2:])
r, g, b, a = max((p for p in im.getdata() if p[3] == 255), key=lambda p: p[0])
assert r > 150 and g < 80 and b < 80, (r, g, b)
print(box)
)", png + " " + std::to_string(r.origin.x) + " " + std::to_string(r.origin.y) + " " +
              std::to_string(CGRectGetMaxX(r)) + " " + std::to_string(CGRectGetMaxY(r)), &out), 0) << out;
}

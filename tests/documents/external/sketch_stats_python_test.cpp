// Statistics blobs read by an independent Python reader (struct, hashlib,
// PIL): header, salted MD5, the 47 codes in table order as stored on disk,
// chunk order, and embedded JPEGs that PIL decodes at their stated sizes.
#include <gtest/gtest.h>

#include <cstdio>

#include "documents/stats/SketchStats.h"
#include "platform/base/im_clock.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "tests/documents/sketch_stats_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Prints "ok" plus what it found, or fails with the reason.
constexpr const char* kReader = R"PY(
import hashlib, io, struct, sys
from PIL import Image
blob = open(sys.argv[1], 'rb').read()
salt = bytes.fromhex(sys.argv[2])
codes = ["cp  ","cs  ","lc  ","lcf ","lcd ","ld  ","ldup","lf  ","lli ","llt ","lmd ","lr  ","lx  ","pe  ","pi  ",
         "r   ","se  ","ss  ","stb ","stc ","ste ","ts  ","u   ","lmax","lst ","tid ","sc  ","st  ","sjot","sjaj",
         "spog","swac","tbrs","tblr","ters","tfll","tfur","tgrs","tpen","tpxl","tprc","tsel","tskt","tsmt","tsmu",
         "ttxt","tvct"]
assert blob[:4] == b"saks" and blob[4:8] == b"\0\0\0\0", "header"
count, = struct.unpack_from("<I", blob, 24)
assert count == 47, count
values = b""
for i in range(count):
    code = blob[28 + 8 * i: 32 + 8 * i]
    assert code == codes[i].encode()[::-1], (i, code)
    values += blob[32 + 8 * i: 36 + 8 * i]
assert hashlib.md5(values + salt).digest() == blob[8:24], "digest"
order = [b"hsrb", b"gami", b"pans", b"sdiu", b"diuu", b"6diu", b"tnrp"]
pos, last, seen = 28 + 8 * count, -1, []
def jpeg(data, edge):
    assert len(data) % 4 == 0, len(data)
    im = Image.open(io.BytesIO(data)); im.load()
    assert im.format == "JPEG" and im.size == (edge, edge), (im.format, im.size)
while pos < len(blob):
    tag, length = blob[pos:pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
    idx = order.index(tag); assert idx > last, tag; last = idx
    body = blob[pos + 8: pos + 8 + length]; assert len(body) == length
    n, = struct.unpack_from("<I", body, 0); p = 4
    for _ in range(n if tag in (b"hsrb", b"gami", b"pans") else 0):
        if tag == b"pans": p += 4
        w, h, k = struct.unpack_from("<III", body, p); jpeg(body[p + 12: p + 12 + k], 96 if tag == b"pans" else 64)
        p += 12 + k
    if tag in (b"hsrb", b"gami", b"pans"): assert p == length, (tag, p, length)
    if tag == b"6diu": assert length == 4 + 8 * n; seen.append("users=%d" % n)
    if tag == b"diuu": assert length == 4 + 16 * n
    if tag == b"tnrp": assert length == 8; seen.append("parent=%d" % struct.unpack_from("<Q", body)[0])
    seen.append(tag[::-1].decode() + ":%d" % n)
    pos += 8 + length
assert pos == len(blob)
print("ok " + " ".join(seen))
)PY";

std::string hex(const uint8_t* b, size_t n) {
  std::string s;
  char t[3];
  for (size_t i = 0; i < n; ++i) std::snprintf(t, sizeof t, "%02x", b[i]), s += t;
  return s;
}

TEST(SketchStatsPython, BlobsReadByAnIndependentReader) {
  auto clock = std::make_shared<ImVirtualClock>(50.0);
  im_clock_set(clock);
  inkmoor_test::TempDir dir;
  const auto full = stats_fixture::filled_stats();
  NSBytes png;
  ASSERT_TRUE(cg_png_encode(stats_fixture::noise_image(30, 20, 3)->CGImage(), png));
  const std::string tip = (dir / "tip.png").string();
  FILE* f = std::fopen(tip.c_str(), "wb");
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  full->brushAddAlpha(tip, "", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  auto ctx = CGBitmapContextCreate(nullptr, 120, 90, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  for (int i = 0; i < 3; ++i) {
    clock->advance(6);
    full->performAction(18);
    full->snapshotAdd(ctx, CGSizeMake(120, 90), true);
  }
  ASSERT_EQ(full->snapshotCount(), 3u);
  im_clock_set(nullptr);

  struct Case {
    const char* name;
    NSBytes blob;
    const char* expect;
  } cases[] = {
      {"new", SketchStats().saveToData(), "ok users=0 uid6:0"},
      {"full", full->saveToData(),
       "ok brsh:1 imag:2 snap:3 uuid:2 users=2 uid6:2 parent=987654321012 prnt:"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    f = std::fopen(path.c_str(), "wb");
    std::fwrite(c.blob.data(), 1, c.blob.size(), f);
    std::fclose(f);
    std::string out;
    EXPECT_EQ(inkmoor_test::runPython(kReader, path + " " + hex(kSketchStatsSalt.data(), 16), &out), 0) << out;
    EXPECT_EQ(out.rfind(c.expect, 0), 0u) << c.name << ": " << out;
  }
}

}  // namespace

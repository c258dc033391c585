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

// The independent reader (stats_reader.py): prints "ok" plus what it
// found, or fails with the reason.
std::string reader() {
  return "/usr/bin/python3 " + (inkmoor_test::sourceDir() / "tests/documents/external/stats_reader.py").string();
}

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
    EXPECT_EQ(inkmoor_test::runCommand(reader() + " " + path + " " + hex(kSketchStatsSalt.data(), 16), &out), 0) << out;
    EXPECT_EQ(out.rfind(c.expect, 0), 0u) << c.name << ": " << out;
  }
}

}  // namespace

// Our messages and packed points checked by tools nobody here wrote: flatc
// decodes every member with the project's schema, and Python's zstandard
// compresses a point body that our reader must accept.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/im_log.h"
#include "sk/sk_msg.h"
#include "sk/sk_points.h"
#include "tests/sk/sk_msg_cases.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;
using inkmoor_test::TempDir;

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

nlohmann::json flatc_json(const TempDir& dir, const std::vector<uint8_t>& bytes) {
  write_file(dir / "msg.bin", bytes);
  std::string cmd = std::string(SK_FLATC_PATH) + " --json --strict-json --raw-binary -o " + dir.path().string() +
                    " " + SK_SCHEMA_PATH + " -- " + (dir / "msg.bin").string();
  std::string output;
  EXPECT_EQ(runCommand(cmd, &output), 0) << output;
  std::ifstream in(dir / "msg.json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

TEST(SkMessageFlatc, DecodesEveryMemberToTheSameValues) {
  TempDir dir;
  for (const auto& c : sk_test::msg_cases()) {
    SCOPED_TRACE(sk__msg_type_name(c.type));
    nlohmann::json j = flatc_json(dir, sk_test::build_case(c));
    EXPECT_EQ(j["clientId"], 7);
    EXPECT_EQ(j["time"], 1.5);
    EXPECT_EQ(j["undoId"], 0x0000000200070001ull);
    EXPECT_EQ(j["data_type"], sk__msg_type_name(c.type));
    EXPECT_EQ(j["data"], c.json) << j.dump();
  }
}

TEST(SkMessageFlatc, AbsentFieldsAreAbsentOnTheWire) {
  TempDir dir;
  flatbuffers::FlatBufferBuilder b;
  auto t = sk::CreatecanvasLayerSetVisible(b, 3, true);  // true is the default
  sk__msg_finish(b, 0, sk::MessageData_canvasLayerSetVisible, t.Union(), 0, 0);
  nlohmann::json j = flatc_json(dir, std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()));
  EXPECT_EQ(j["data"], (nlohmann::json{{"layerId", 3}}));
  EXPECT_FALSE(j.contains("time"));
  EXPECT_FALSE(j.contains("clientId"));
}

TEST(SkPointsZstd, BodyCompressedByPythonDecodes) {
  // Three points: positions, pressure and times as the writer would pack them,
  // with the body compressed by the reference zstd binding.
  std::vector<sk_point_t> in(3);
  for (int i = 0; i < 3; ++i) {
    sk_point_init(&in[i]);
    in[i].pos_x = 10.0f * i + 0.5f;
    in[i].pos_y = 100.0f - i;
    in[i].pressure = 0.25f * (i + 1);
    in[i].time = 2.0 + i / 255.0 * 4;
  }
  std::vector<uint8_t> plain;
  sk__points_compress(nullptr, 3, in.data(), &plain);
  TempDir dir;
  write_file(dir / "plain.bin", plain);
  std::string out;
  ASSERT_EQ(runPython(
                "import sys, zstandard\n"
                "b = open(sys.argv[1], 'rb').read()\n"
                "body = b[1:]\n"
                "z = zstandard.ZstdCompressor(level=19).compress(body)\n"
                "hdr = bytes([b[0] | 8, len(body) & 255, (len(body) >> 8) & 255, len(body) >> 16])\n"
                "open(sys.argv[2], 'wb').write(hdr + z)\n",
                (dir / "plain.bin").string() + " " + (dir / "zipped.bin").string(), &out),
            0)
      << out;
  std::ifstream f(dir / "zipped.bin", std::ios::binary);
  std::vector<uint8_t> zipped((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(zipped.size(), 4u);
  EXPECT_EQ(zipped[0], plain[0] | sk_points_compressed);
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  std::vector<sk_point_t> a, b;
  EXPECT_TRUE(sk__points_decompress(ctx, zipped.size(), zipped.data(), &a));
  EXPECT_TRUE(sk__points_decompress(ctx, plain.size(), plain.data(), &b));
  ZSTD_freeDCtx(ctx);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(0, memcmp(a.data(), b.data(), sizeof(sk_point_t) * 3));
  EXPECT_EQ(a[2].pos_x, 20.5f);
  EXPECT_EQ(a[1].pressure, static_cast<float>(2047 / 4095.0));
}

}  // namespace

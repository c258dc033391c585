// The file browser's thumbnail of a 2048 x 1536 drawing (a single file
// with its layer and its stored 256 x 192 picture), fitted into 128 x 128:
// wall time per call of the thumbnail program, start to exit. In the same
// run, the reference: Debian's python3 with PIL thumbnailing the same
// stored picture to the same size and writing it as a PNG, also a whole
// process per call.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "documents/IMSketchFileWriter.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/foundation/ns_data_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A picture with some structure (so that the codecs have work to do).
CGImageRef pattern(size_t width, size_t height) {
  std::vector<uint8_t> pixels(width * height * 4);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(y * width + x) * 4];
      p[0] = uint8_t(x * 255 / width), p[1] = uint8_t(y * 255 / height), p[2] = uint8_t((x ^ y) & 0xff), p[3] = 255;
    }
  }
  CGContextRef context = CGBitmapContextCreate(pixels.data(), width, height, 8, width * 4,
                                               CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  return CGBitmapContextCreateImage(context);
}

struct Fixture {
  fs::path dir, document, stored, out;
  Fixture() {
    char name[] = "/tmp/inkmoor-bench-thumbnail-XXXXXX";
    dir = mkdtemp(name);
    document = dir / "drawing.inkmoor";
    stored = dir / "stored.jpg";
    out = dir / "out.png";
    std::vector<uint8_t> layer, thumbnail;
    cg_png_encode(pattern(2048, 1536), layer);
    cg_jpeg_encode(pattern(256, 192), 0.75, thumbnail);
    ns_data_write_to_file(NSBytes(thumbnail.begin(), thumbnail.end()), stored.string(), false);
    IMSketchFileWriter writer(document.string(), 1);
    writer.writeSettings(NSAny::dictionary({{"Width", 2048}, {"Height", 1536}, {"LayerCount", 1}}));
    writer.writeLayerIndex(0, NSAny::data(NSBytes(layer.begin(), layer.end())));
    writer.writeThumbnail(NSAny::data(NSBytes(thumbnail.begin(), thumbnail.end())));
    writer.finish();
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Runs a program to its end; false unless it exits 0.
bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ThumbnailProgram(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    fs::remove(f.out);
    if (!run({INKMOOR_THUMBNAIL_PROGRAM, f.document.string(), "128", "128", f.out.string()}) || !fs::exists(f.out)) {
      state.SkipWithError("the thumbnail program wrote no thumbnail");
      break;
    }
  }
}

void BM_PilThumbnail(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string code = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                           "im.thumbnail((128, 128))\nim.save(sys.argv[2], 'PNG')\n";
  for (auto _ : state) {
    fs::remove(f.out);
    if (!run({"/usr/bin/python3", "-c", code, f.stored.string(), f.out.string()}) || !fs::exists(f.out)) {
      state.SkipWithError("PIL wrote no thumbnail");
      break;
    }
  }
}

BENCHMARK(BM_ThumbnailProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PilThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

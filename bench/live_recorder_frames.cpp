// The time-lapse recorder's frame path at 1008 × 705 (a 1000 × 700 canvas
// at scale 1, widened to a multiple of 16, odd height: 4:4:4) and at
// 2048 × 1536: 40 frames, each an image taken from a bitmap context like
// the canvas watch's buffer, drawn into a pixel buffer of the writer's pool
// and appended (libx264 veryfast, CRF 18, no B-frames, fragmented mov),
// then the part finished. Next to it, in the same run, the ffmpeg program
// encoding the same raw ARGB frames with the same settings, piped in (its
// -benchmark time, without its start-up). Rate: frames per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/canvas_bench.h"
#include "bench/ffmpeg_reference.h"
#include "live/IMVideoRecorder.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"
#include "platform/foundation/ns_file_manager.h"

namespace {

constexpr int kFrames = 40, kDistinct = 8;

struct Size {
  int cw, ch;  // the canvas
  int w, h;    // the movie
};
constexpr Size kSizes[] = {{1000, 700, 1008, 705}, {2048, 1536, 2048, 1536}};

// Drawing-like ARGB frames of the movie's size: gradients and strokes.
std::vector<std::vector<uint8_t>> makeFrames(int w, int h) {
  std::vector<std::vector<uint8_t>> out(kDistinct, std::vector<uint8_t>(size_t(w) * size_t(h) * 4));
  for (int f = 0; f < kDistinct; ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &out[size_t(f)][(size_t(y) * size_t(w) + size_t(x)) * 4];
        const bool stroke = (x + 3 * y + f * 131) % 211 < 9;
        p[0] = 255;
        p[1] = stroke ? 32 : uint8_t(x * 255 / w);
        p[2] = stroke ? 32 : uint8_t(y * 255 / h);
        p[3] = stroke ? 32 : uint8_t((x + y + f * 97) % 256 * 3 / 4);
      }
  return out;
}

void BM_RecorderFrames(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  const auto frames = makeFrames(size.w, size.h);
  auto canvas = CanvasBenchCreate("inkmoor-bench-recorder", uint32_t(size.cw), uint32_t(size.ch));
  // The watch's images: copies of a bitmap context of the movie's size.
  std::vector<CGImageRef> images;
  for (const auto& f : frames) {
    CGContextRef c = CGBitmapContextCreate(const_cast<uint8_t*>(f.data()), size_t(size.w), size_t(size.h), 8,
                                           size_t(size.w) * 4, CGColorSpaceCreateDeviceRGB(),
                                           kCGImageAlphaNoneSkipFirst);
    images.push_back(CGBitmapContextCreateImage(c));
  }
  for (auto _ : state) {
    IMVideoRecorder::clearUnfinished();
    auto recorder = IMVideoRecorder::createWithView(canvas);
    recorder->startWithSize(1, false, false);
    if (!recorder->recording() || int(recorder->getSize().height) != size.h) return state.SkipWithError("no part");
    for (int k = 0; k < kFrames; ++k) recorder->recordFrame(images[size_t(k % kDistinct)]);
    recorder->stop();
    recorder.reset();
    IMVideoRecorder::free();
    while (IMVideoRecorder::finishingParts() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  IMVideoRecorder::clearUnfinished();
}
BENCHMARK(BM_RecorderFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_FfmpegProgram(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  const auto frames = makeFrames(size.w, size.h);
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string path = dir + "/inkmoor-bench-recorder-ffmpeg.mov", log = dir + "/inkmoor-bench-recorder-ffmpeg.log";
  const bool odd = size.w % 2 || size.h % 2;
  const std::string cmd = "ffmpeg -hide_banner -nostats -benchmark -y -f rawvideo -pix_fmt argb -s " +
                          std::to_string(size.w) + "x" + std::to_string(size.h) +
                          " -r 20 -i - -c:v libx264 -preset veryfast -crf 18 -bf 0 -g 200 -forced-idr 1 -pix_fmt " +
                          (odd ? "yuv444p" : "yuv420p") +
                          " -movflags frag_keyframe+empty_moov -min_frag_duration 10000000 -f mov '" + path + "' > '" +
                          log + "' 2>&1";
  for (auto _ : state) {
    const char* error = nullptr;
    const double seconds = ffmpeg_pipe_seconds(
        cmd, log, kFrames, [&](int k) -> const std::vector<uint8_t>& { return frames[size_t(k % kDistinct)]; }, true,
        &error);
    if (seconds < 0) return state.SkipWithError(error);
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  std::filesystem::remove(path);
  std::filesystem::remove(log);
}
BENCHMARK(BM_FfmpegProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

}  // namespace

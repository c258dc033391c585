// The movie writer on 2048 × 1536 frames (a 2048 × 1536 canvas recorded at
// scale 1): 40 frames through the pixel-buffer pool, the ARGB conversion,
// libx264 and the fragmented QuickTime muxer, next to the reference in the
// same run: the ffmpeg program encoding the same raw ARGB frames, piped in,
// with the same settings (libx264 veryfast, CRF 18, no B-frames, 4:2:0,
// forced key frames every 200 frames, fragmented mov). The reference is
// reported twice: the whole program run, and ffmpeg's own -benchmark
// figure, which leaves out its start-up (loading its libraries).
// Rate: frames per second (items_per_second).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/ffmpeg_reference.h"
#include "platform/media/AVAssetWriter.h"
#include "platform/media/AVAssetWriterInput.h"

namespace {

constexpr int kW = 2048, kH = 1536, kDistinct = 10, kFrames = 40;

// Drawing-like ARGB frames: gradients, strokes that move, flat swatches.
const std::vector<std::vector<uint8_t>>& frames() {
  static const auto list = [] {
    std::vector<std::vector<uint8_t>> out(kDistinct, std::vector<uint8_t>(size_t(kW) * kH * 4));
    for (int f = 0; f < kDistinct; ++f)
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint8_t* p = &out[size_t(f)][(size_t(y) * kW + size_t(x)) * 4];
          const bool stroke = (x + 3 * y + f * 131) % 211 < 9;
          const bool swatch = x / 128 % 4 == f % 4 && y / 96 % 3 == 1;
          p[0] = 255;
          p[1] = stroke ? 32 : swatch ? uint8_t(f * 40) : uint8_t(x * 255 / kW);
          p[2] = stroke ? 32 : swatch ? 128 : uint8_t(y * 255 / kH);
          p[3] = stroke ? 32 : swatch ? 32 : uint8_t((x + y + f * 97) % 256 * 3 / 4);
        }
    return out;
  }();
  return list;
}

std::string scratch(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("inkmoor-bench-") + name)).string();
}

void BM_MovieWriter(benchmark::State& state) {
  frames();
  const std::string path = scratch("writer.mov");
  for (auto _ : state) {
    std::filesystem::remove(path);
    NSErrorPtr error;
    auto writer = AVAssetWriter::assetWriterWithURL(NSURL::fileURLWithPath(path), AVFileTypeQuickTimeMovie, &error);
    writer->setMovieFragmentInterval(CMTimeMake(200, 20));
    auto input = AVAssetWriterInput::assetWriterInputWithMediaType(
        AVMediaTypeVideo,
        NSAny::dictionary({{AVVideoCodecKey, AVVideoCodecTypeH264}, {AVVideoWidthKey, kW}, {AVVideoHeightKey, kH}}));
    input->setExpectsMediaDataInRealTime(true);
    auto adaptor = AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
        input, NSAny::dictionary({{kCVPixelBufferPixelFormatTypeKey, int(kCVPixelFormatType_32ARGB)},
                                  {kCVPixelBufferWidthKey, kW},
                                  {kCVPixelBufferHeightKey, kH}}));
    writer->addInput(input);
    writer->startWriting();
    writer->startSessionAtSourceTime(kCMTimeZero);
    for (int k = 0; k < kFrames; ++k) {
      CVPixelBufferRef buffer;
      CVPixelBufferPoolCreatePixelBuffer(nullptr, adaptor->pixelBufferPool(), &buffer);
      CVPixelBufferLockBaseAddress(buffer, 0);
      std::memcpy(CVPixelBufferGetBaseAddress(buffer), frames()[size_t(k % kDistinct)].data(), size_t(kW) * kH * 4);
      CVPixelBufferUnlockBaseAddress(buffer, 0);
      if (!adaptor->appendPixelBuffer(buffer, CMTimeMake(k, 20))) state.SkipWithError("append failed");
    }
    std::atomic<bool> done{false};
    writer->finishWritingWithCompletionHandler([&] { done = true; });
    while (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (writer->status() != AVAssetWriterStatusCompleted) state.SkipWithError("the writer failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  std::filesystem::remove(path);
}
BENCHMARK(BM_MovieWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The ffmpeg program on the same frames; with `ownClock` the time is
// ffmpeg's -benchmark real time (its transcoding without its start-up).
void runFfmpeg(benchmark::State& state, bool ownClock) {
  frames();
  const std::string path = scratch("ffmpeg.mov"), log = scratch("ffmpeg.log");
  const std::string cmd = "ffmpeg -hide_banner -nostats -benchmark -y -f rawvideo -pix_fmt argb -s " + std::to_string(kW) + "x" +
                          std::to_string(kH) + " -r 20 -i - -c:v libx264 -preset veryfast -crf 18 -bf 0 -g 200 "
                          "-forced-idr 1 -pix_fmt yuv420p -movflags frag_keyframe+empty_moov "
                          "-min_frag_duration 10000000 -f mov '" + path + "' > '" + log + "' 2>&1";
  for (auto _ : state) {
    const char* error = nullptr;
    const double seconds = ffmpeg_pipe_seconds(
        cmd, log, kFrames, [](int k) -> const std::vector<uint8_t>& { return frames()[size_t(k % kDistinct)]; },
        ownClock, &error);
    if (seconds < 0) return state.SkipWithError(error);
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  std::filesystem::remove(path);
  std::filesystem::remove(log);
}

void BM_FfmpegProgram(benchmark::State& state) { runFfmpeg(state, false); }
void BM_FfmpegProgramOwnClock(benchmark::State& state) { runFfmpeg(state, true); }
BENCHMARK(BM_FfmpegProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_FfmpegProgramOwnClock)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

}  // namespace

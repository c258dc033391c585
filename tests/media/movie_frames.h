#pragma once
// Test pictures for movies: smooth gradients with a square that moves with
// the frame number, as 32-bit ARGB, and the writer's usual set-up.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/AVAssetWriter.h"
#include "platform/media/AVAssetWriterInput.h"
#include "tests/media/media_probe.h"

namespace media_test {

// Bytes A, R, G, B per pixel, rows of 4 × w bytes.
inline void drawArgbFrame(uint8_t* px, int w, int h, int k) {
  const int sx = (k * 7) % std::max(1, w - 16), sy = (k * 5) % std::max(1, h - 16);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
      const bool square = x >= sx && x < sx + 16 && y >= sy && y < sy + 16;
      p[0] = 255;
      p[1] = square ? 240 : uint8_t(40 + 160 * x / std::max(1, w - 1));
      p[2] = square ? 40 : uint8_t(30 + 180 * y / std::max(1, h - 1));
      p[3] = square ? 60 : uint8_t(120 + ((x + y + k) & 63));
    }
}

inline std::vector<uint8_t> argbFrame(int w, int h, int k) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  drawArgbFrame(px.data(), w, h, k);
  return px;
}

struct MovieWriter {
  std::shared_ptr<AVAssetWriter> writer;
  std::shared_ptr<AVAssetWriterInput> input;
  std::shared_ptr<AVAssetWriterInputPixelBufferAdaptor> adaptor;
};

// A writer for a QuickTime movie of w × h frames, as the recorder sets one
// up; fragments every `fragmentSeconds` (0: none). Not started.
inline MovieWriter makeMovieWriter(const std::string& path, int w, int h, double fragmentSeconds = 10) {
  MovieWriter m;
  NSErrorPtr error;
  m.writer = AVAssetWriter::assetWriterWithURL(NSURL::fileURLWithPath(path), AVFileTypeQuickTimeMovie, &error);
  if (!m.writer) return m;
  if (fragmentSeconds > 0) m.writer->setMovieFragmentInterval(CMTimeMake(int64_t(fragmentSeconds * 20), 20));
  m.input = AVAssetWriterInput::assetWriterInputWithMediaType(
      AVMediaTypeVideo,
      NSAny::dictionary({{AVVideoCodecKey, AVVideoCodecTypeH264}, {AVVideoWidthKey, w}, {AVVideoHeightKey, h}}));
  m.input->setExpectsMediaDataInRealTime(true);
  m.adaptor = AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
      m.input, NSAny::dictionary({{kCVPixelBufferPixelFormatTypeKey, int(kCVPixelFormatType_32ARGB)},
                                  {kCVPixelBufferWidthKey, w},
                                  {kCVPixelBufferHeightKey, h}}));
  m.writer->addInput(m.input);
  return m;
}

// Appends frame k (argbFrame) at k/20 s from the adaptor's pool.
inline bool appendFrame(MovieWriter& m, int k) {
  CVPixelBufferRef buffer;
  if (CVPixelBufferPoolCreatePixelBuffer(nullptr, m.adaptor->pixelBufferPool(), &buffer) != kCVReturnSuccess)
    return false;
  CVPixelBufferLockBaseAddress(buffer, 0);
  drawArgbFrame(static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer)), int(buffer->width()),
                int(buffer->height()), k);
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  return m.adaptor->appendPixelBuffer(buffer, CMTimeMake(k, 20));
}

// Writes `frames` frames at k/20 s and finishes, dropping the writer right
// after asking it to finish, as the recorder does; true once the file is
// complete and the writer gone.
inline bool writeMovie(const std::string& path, int w, int h, int frames, double fragmentSeconds = 10) {
  auto m = makeMovieWriter(path, w, h, fragmentSeconds);
  if (!m.writer || !m.writer->startWriting()) return false;
  m.writer->startSessionAtSourceTime(kCMTimeZero);
  for (int k = 0; k < frames; ++k)
    if (!appendFrame(m, k)) return false;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<AVAssetWriter> weak = m.writer;
  m.writer->finishWritingWithCompletionHandler([done] { *done = true; });
  m = MovieWriter();
  // The finishing thread may still hold the writer for a moment after the
  // handler ran: wait for both.
  return waitFor([&] { return done->load() && weak.expired(); });
}

}  // namespace media_test

// A 16-layer drawing (2 MB per layer, 32 MB in all) written and opened in
// the single-file and zip forms, next to the anchor measured in the same
// run: one atomic write, or one read, of the same bytes as a plain file
// (the file-system floor every form pays). Rate: bytes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "documents/IMSketchFileReader.h"
#include "documents/IMSketchFileWriter.h"
#include "platform/foundation/ns_data_file.h"

namespace {

// Times the drawing writer and reader against plain file I/O. One shared set of pseudo-random
// layers feeds every benchmark, and each works on its own scratch path, removed after its loop.
// The read benchmarks first write their file outside the loop, so only opening and reading are
// timed. All rates divide by the layer bytes alone, which keeps the forms and the anchors
// comparable.
constexpr int kLayers = 16;
constexpr size_t kLayerBytes = 2 << 20;

// Built on the first call and then shared. The generator state x runs on from layer to layer, so
// the layers differ but are the same in every run; the first byte is 1103527590 >> 16 = 16838, cut
// to 198.
const std::vector<NSData>& layers() {
  static const auto list = [] {
    std::vector<NSData> out;
    uint32_t x = 1;
    for (int i = 0; i < kLayers; ++i) {
      NSBytes b(kLayerBytes);
      for (auto& c : b) c = uint8_t((x = x * 1103515245u + 12345u) >> 16);
      out.push_back(NSAny::data(std::move(b)));
    }
    return out;
  }();
  return list;
}

NSDictionary settings() { return NSAny::dictionary({{"Width", 2048}, {"Height", 1536}, {"LayerCount", kLayers}}); }

// The process id keeps concurrent runs from overwriting each other's files.
std::string scratch(const char* name) { return "/tmp/inkmoor-bench-" + std::to_string(getpid()) + "-" + name; }

int64_t totalBytes() { return int64_t(kLayers) * int64_t(kLayerBytes); }

// Settings go in first, then the layers in index order; finish() returning no data counts as a
// failed write.
void writeDrawing(const std::string& path, int format, benchmark::State& state) {
  IMSketchFileWriter writer(path, format);
  writer.writeSettings(settings());
  for (int i = 0; i < kLayers; ++i) writer.writeLayerIndex(i, layers()[size_t(i)]);
  if (!writer.finish().isData()) state.SkipWithError("finish");
}

void BM_WriteForm(benchmark::State& state) {
  const std::string path = scratch("write");
  for (auto _ : state) writeDrawing(path, int(state.range(0)), state);
  unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_WriteForm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteAnchorPlainFile(benchmark::State& state) {
  NSBytes all;
  // Joined before the loop, so the anchor times one write and not the copying.
  for (const NSData& l : layers()) all.insert(all.end(), l.bytes().begin(), l.bytes().end());
  const std::string path = scratch("anchor");
  for (auto _ : state)
    if (!ns_data_write_to_file(all, path, true)) state.SkipWithError("write");
  unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_WriteAnchorPlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenAndReadForm(benchmark::State& state) {
  const std::string path = scratch("read");
  writeDrawing(path, int(state.range(0)), state);
  for (auto _ : state) {
    auto reader = IMSketchFileReader::load(path);
    if (!reader) state.SkipWithError("load");
    // SkipWithError does not leave the loop body, so the reader test keeps a failed load from
    // being dereferenced.
    for (int i = 0; reader && i < kLayers; ++i) benchmark::DoNotOptimize(reader->readLayer(i));
  }
  unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_OpenAndReadForm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAnchorPlainFile(benchmark::State& state) {
  const std::string path = scratch("read-anchor");
  writeDrawing(path, 1, state);
  for (auto _ : state) benchmark::DoNotOptimize(ns_data_with_contents_of_file(path));
  unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_ReadAnchorPlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

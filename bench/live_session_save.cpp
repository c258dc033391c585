// The main-thread time of a live session's save after one stroke: a
// 4-layer 1536 x 2048 session whose layers are painted all over (192 tiles,
// about 100 MB on disk), saved once, then per iteration a short stroke in
// one tile and the timed `saveToURL` call (the engine's snapshot, its new
// entries and the frozen container; the zip and its atomic write run on
// the save queue, waited for untimed; 40 rounds, as each writes the whole
// file). Next to it, in the same run, the
// reference: `memcpy` of as many bytes as the saved file holds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "live/SkDocument.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/metal/metal.h"
#include "sk/sk_client.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_msg.h"
#include "sk/sk_point.h"
#include "sk/sk_state.h"

namespace {

constexpr int kLayers = 4;

std::string& scratchFolder() {
  static std::string folder;
  return folder;
}

void run(sk_state_s* s, sk::MessageData type, flatbuffers::Offset<void> data) {
  sk__state_run(s, type, data);
  s->builder.Clear();
}

bool save(SkDocument& doc) {
  int saved = -1;
  doc.saveToURL(doc.fileURL(), UIDocumentSaveForOverwriting, [&saved](bool ok) { saved = ok; });
  return im_run_loop_run_until([&] { return saved >= 0; }, 120) && saved == 1;
}

// A short horizontal stroke inside the first tile, one row lower each time.
void strokeInFirstTile(sk_state_s* s, int round) {
  std::vector<sk_point_t> pts;
  for (int i = 0; i < 12; ++i) {
    sk_point_t p;
    sk_point_init(&p);
    p.pos_x = 40.0f + 10.0f * float(i);
    p.pos_y = 20.0f + float(round % 200);
    p.time = i * 4.0 / 255;
    pts.push_back(p);
  }
  sk_client_s* me = sk_state_get_client(s);
  sk_client_stroke_begin(me);
  sk_client_stroke_move(me, uint32_t(pts.size()), pts.data());
  sk_state_update(s);
  sk_client_stroke_end(me);
  sk_state_update(s);
}

struct Session {
  std::shared_ptr<SkDocument> doc;
  size_t fileBytes = 0;
  Session() {
    im_set_main_thread();
    scratchFolder() = (std::filesystem::temp_directory_path() / ("inkmoor-bench-live-save-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratchFolder());
    std::atexit([] { std::filesystem::remove_all(scratchFolder()); });
    ns_container_set_path(scratchFolder());
    doc = SkDocument::make(scratchFolder() + "/bench.inkmoorSession");
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(doc->state(), mtl, mtl->newCommandQueue());
    sk_state_s* s = doc->state();
    s->builder.Clear();
    for (int i = 0; i < kLayers; ++i) {
      run(s, sk::MessageData_canvasLayerAdd, sk::CreatecanvasLayerAdd(s->builder, uint16_t(i), 10 + i).Union());
      sk::Color4 c(0.2f * float(i), 0.5f, 0.7f, 1);
      run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 10 + i, &c).Union());
    }
    sk_state_update(s);
    if (!save(*doc)) std::abort();
    fileBytes = std::filesystem::file_size(doc->fileURL());
  }
};

Session& session() {
  static Session one;
  return one;
}

void BM_SaveAfterOneStroke(benchmark::State& state) {
  Session& one = session();
  int round = 0;
  double whole = 0;
  for (auto _ : state) {
    strokeInFirstTile(one.doc->state(), round++);
    int saved = -1;
    const auto start = std::chrono::steady_clock::now();
    one.doc->saveToURL(one.doc->fileURL(), UIDocumentSaveForOverwriting, [&saved](bool ok) { saved = ok; });
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (!im_run_loop_run_until([&] { return saved >= 0; }, 120) || saved != 1) state.SkipWithError("save failed");
    whole += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["file_MB"] = double(one.fileBytes) / 1e6;
  // Until the completion: the zip and the atomic write on the save queue.
  state.counters["whole_save_ms"] = 1e3 * whole / double(state.iterations());
}
BENCHMARK(BM_SaveAfterOneStroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_MemcpyOfTheFile(benchmark::State& state) {
  const size_t bytes = session().fileBytes;
  std::vector<char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyOfTheFile)->Unit(benchmark::kMillisecond);

}  // namespace

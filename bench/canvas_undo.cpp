// The undo history's costs: push, undo and redo of 64 KiB steps at depths
// 100 and 10,000 (they must not grow with the depth), saving 500 steps next
// to a plain SQLite insert of the same blobs (same pragmas, one
// transaction), and reading one step back next to a plain SELECT.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "canvas/tra_manager.h"

namespace {

constexpr size_t kBlob = 64 << 10;

tra_action* makeStep(int i) {
  static const std::vector<uint8_t> pad(kBlob, 0x33);
  tra_action* a = tra_action_create("step");
  tra_action_set_int(a, "i", i);
  tra_action_set_blob(a, "pad", pad.size(), pad.data());
  return a;
}

tra_action* invert(tra_manager*, tra_action* a) { return makeStep(tra_action_get_int(a, "i") + 1); }

tra_manager* managerWith(int depth) {
  tra_manager* m = tra_manager_create();
  tra_manager_register_command(m, "step", invert, nullptr);
  for (int i = 0; i < depth; i++) tra_manager_push_undo(m, makeStep(i));
  return m;
}

std::string tempDb() {
  char path[] = "/tmp/bench-actions-XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  unlink(path);
  return path;
}

void BM_PushUndoRedo(benchmark::State& state) {
  tra_manager* m = managerWith(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tra_manager_push_undo(m, makeStep(0));
    tra_manager_undo(m);
    tra_manager_redo(m);
    benchmark::DoNotOptimize(m->bytes);
  }
  tra_manager_destroy(m);
}
BENCHMARK(BM_PushUndoRedo)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ManagerSave500(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string db = tempDb();
    tra_manager* m = managerWith(500);
    tra_manager_store_bind(m, db.c_str());
    state.ResumeTiming();
    benchmark::DoNotOptimize(tra_manager_save(m, true));
    state.PauseTiming();
    tra_manager_destroy(m);
    unlink(db.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 500 * kBlob);
}
BENCHMARK(BM_ManagerSave500)->Unit(benchmark::kMillisecond);

// The reference: the same rows inserted by hand, one transaction.
void BM_PlainSqliteInsert500(benchmark::State& state) {
  std::vector<tra_action*> steps;
  for (int i = 0; i < 500; i++) steps.push_back(makeStep(i));
  for (auto _ : state) {
    state.PauseTiming();
    std::string db = tempDb();
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_exec(h,
                 "PRAGMA page_size = 16384;PRAGMA synchronous = 0;PRAGMA journal_mode = MEMORY;"
                 "CREATE TABLE StoreAction(aid INTEGER PRIMARY KEY,name TEXT,desc TEXT,time DATE,data BLOB);",
                 nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO StoreAction (name, desc, time, data) VALUES (?,?,?,?)", -1, &st, nullptr);
    for (tra_action* a : steps) {
      sqlite3_bind_text(st, 1, a->name, -1, SQLITE_STATIC);
      sqlite3_bind_null(st, 2);
      sqlite3_bind_int64(st, 3, a->time);
      sqlite3_bind_blob64(st, 4, a->bits, a->bits_length, SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(h);
    unlink(db.c_str());
    state.ResumeTiming();
  }
  for (tra_action* a : steps) tra_action_destroy(a);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 500 * kBlob);
}
BENCHMARK(BM_PlainSqliteInsert500)->Unit(benchmark::kMillisecond);

// A saved history of 500 steps; each iteration reads one step's blob back
// and lets it go again.
void BM_SwapIn(benchmark::State& state) {
  std::string db = tempDb();
  tra_manager* m = managerWith(500);
  tra_manager_store_bind(m, db.c_str());
  tra_manager_save(m, true);
  size_t i = 0;
  for (auto _ : state) {
    tra_action* a = m->undos[i++ % 500];
    tra__manager_swap_in(m, a);
    benchmark::DoNotOptimize(a->bits);
    state.PauseTiming();
    tra_manager_save(m, false);  // swaps it out again
    state.ResumeTiming();
  }
  tra_manager_destroy(m);
  unlink(db.c_str());
}
BENCHMARK(BM_SwapIn)->Unit(benchmark::kMicrosecond);

void BM_PlainSqliteSelect(benchmark::State& state) {
  std::string db = tempDb();
  tra_manager* m = managerWith(500);
  tra_manager_store_bind(m, db.c_str());
  tra_manager_save(m, true);
  tra_manager_destroy(m);
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_exec(h, "PRAGMA synchronous = 0;PRAGMA journal_mode = MEMORY;", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT data FROM StoreAction WHERE aid=?", -1, &st, nullptr);
  int64_t i = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(st, 1, 1 + (i++ % 500));
    sqlite3_step(st);
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(sqlite3_column_blob(st, 0)),
                              static_cast<const uint8_t*>(sqlite3_column_blob(st, 0)) + sqlite3_column_bytes(st, 0));
    benchmark::DoNotOptimize(copy.data());
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  unlink(db.c_str());
}
BENCHMARK(BM_PlainSqliteSelect)->Unit(benchmark::kMicrosecond);

}  // namespace

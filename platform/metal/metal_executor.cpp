// The GPU thread (command buffers in commit order) and the worker pool that
// spreads each pass over the cores.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <span>
#include <thread>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/base/im_thread.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/metal_chain_graph.h"
#include "platform/metal/metal_execution.h"
#include "platform/metal/metal_internal.h"

namespace {

thread_local bool t_isGPUThread = false;
// Synchronous mode: command buffers committed by a completed handler while
// this thread executes one run right after it, in commit order.
thread_local bool t_inSyncExecution = false;
thread_local std::vector<std::shared_ptr<MTLCommandBuffer>>* t_deferred = nullptr;
// Set while a thread runs one of several passes side by side: the pass's
// own loops then run inline on that thread.
thread_local bool t_inParallelPass = false;
// Set while a thread executes a command buffer too small to share: its
// loops and passes run inline on that thread.
thread_local bool t_alone = false;

// A pause in a loop that waits for another thread.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// ---- worker pool ----
// Waking a worker costs tens of microseconds (more on a busy or virtual
// machine): a loop wakes one per this many pixels of its work.
constexpr size_t kWorkPerHelper = 64 * 1024;

// How long a caller whose own items are done stays awake for its one
// worker's last item before it sleeps until that is done.
constexpr std::chrono::microseconds kCallerAwake{40};

// A job is shared with the workers; the caller returns once every item is
// done, without waiting for workers that wake late (they find no item left).
struct Job {
  const std::function<void(size_t)>* fn;
  size_t n;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  // The sleeping workers chosen to wake for it, and how many of them have
  // been woken or are being woken. The caller wakes them one by one, and so
  // does each worker woken for the job: a caller that loses its core to
  // the first worker it wakes (as a busy machine does) then holds back
  // none of the others.
  std::vector<uint32_t> wake;
  std::atomic<size_t> woken{0};
};

class WorkerPool {
 public:
  explicit WorkerPool(unsigned count) : bells_(count > 1 ? count - 1 : 0) {
    sleeping_.reserve(bells_.size());
    for (uint32_t i = 0; i + 1 < count; ++i) threads_.emplace_back([this, i] { loop(i); });
  }
  ~WorkerPool() {
    std::vector<uint32_t> asleep;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      asleep.swap(sleeping_);
    }
    for (uint32_t w : asleep) ring(w);
    for (auto& t : threads_) t.join();
  }
  unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Runs items of the current job, if it has any left, on a thread that is
  // not the pool's. Returns whether there was such a job.
  bool join() {
    std::shared_ptr<Job> job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job = job_;
    }
    if (!job || job->next.load(std::memory_order_relaxed) >= job->n) return false;
    work(*job);
    return true;
  }

  // Runs fn over [0, n) with the caller and at most `helpers` workers.
  void run(size_t n, const std::function<void(size_t)>& fn, size_t helpers = SIZE_MAX) {
    if (threads_.empty() || n <= 1 || helpers == 0) {
      for (size_t i = 0; i < n; ++i) fn(i);
      return;
    }
    auto job = std::make_shared<Job>();
    job->fn = &fn;
    job->n = n;
    // The caller takes one item; wake only as many workers as items remain
    // (a small pass on a busy machine should not stir every core). Workers
    // still awake from the last job join without a wake-up.
    const size_t want = std::min({n - 1, threads_.size(), helpers});
    job->wake.reserve(want);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = job;
      ++generation_;
      while (job->wake.size() < want && !sleeping_.empty()) {
        job->wake.push_back(sleeping_.back());
        sleeping_.pop_back();
      }
    }
    wakeChosen(*job);
    work(*job);
    if (job->wake.size() == 1) awaitBriefly(*job);
    std::unique_lock<std::mutex> lock(mutex_);
    doneCv_.wait(lock, [&] { return job->done.load() == n; });
    job_.reset();
  }

 private:
  void work(Job& job) {
    for (;;) {
      size_t i = job.next.fetch_add(1);
      if (i >= job.n) return;
      (*job.fn)(i);
      if (job.done.fetch_add(1) + 1 == job.n) {
        std::lock_guard<std::mutex> lock(mutex_);
        doneCv_.notify_all();
      }
    }
  }
  // A caller that shares its items with a single worker, its own items
  // done, stays awake a short while for the worker's last one: being woken
  // costs it more (tens of microseconds on a virtual machine) than that
  // wait. A caller sharing with several keeps its core free for them.
  static void awaitBriefly(const Job& job) {
    const auto until = std::chrono::steady_clock::now() + kCallerAwake;
    while (job.done.load(std::memory_order_acquire) != job.n) {
      for (int i = 0; i < 64; ++i) relax();
      if (std::chrono::steady_clock::now() > until) return;
    }
  }
  // Each worker sleeps on a bell of its own: waking one is a single
  // wake-up of that thread (a condition variable's signal may wait for
  // threads signalled before to run first).
  void ring(uint32_t worker) {
    bells_[worker].store(1, std::memory_order_release);
    bells_[worker].notify_one();
  }
  // Wakes the job's chosen workers that nobody has woken yet.
  void wakeChosen(Job& job) {
    for (size_t k; (k = job.woken.fetch_add(1)) < job.wake.size();) ring(job.wake[k]);
  }
  void loop(uint32_t self) {
    uint64_t seen = 0;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_ && generation_ == seen) {
          // Asleep until a job chooses this worker (or the pool stops).
          bells_[self].store(0, std::memory_order_relaxed);
          sleeping_.push_back(self);
          lock.unlock();
          bells_[self].wait(0, std::memory_order_acquire);
          lock.lock();
        }
        if (stop_) return;
        seen = generation_;
        job = job_;
      }
      if (!job) continue;
      wakeChosen(*job);
      work(*job);
    }
  }

  std::vector<std::thread> threads_;
  std::vector<std::atomic<uint32_t>> bells_;
  std::vector<uint32_t> sleeping_;  // workers waiting for their bell
  std::mutex mutex_;
  std::condition_variable doneCv_;
  std::shared_ptr<Job> job_;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

// ---- GPU thread ----
// After work the GPU thread stays ready this long before it sleeps until
// woken: a small command buffer committed meanwhile to an empty queue, its
// work not declared by its committer, needs no wake-up (a thread waiting
// for it runs it, or the GPU thread at the latest when the while ends); a
// second one waiting wakes it, so that a committer held back by work in
// flight is never held long. Each while in which something was committed
// starts another.
constexpr std::chrono::microseconds kLinger{250};
// The first part of a linger the GPU thread spends awake: a commit then
// reaches it without a wake-up (a system call for the committer, and
// another for the GPU thread's sleep), when the next comes soon, as a
// frame's after the input of the next event does.
constexpr std::chrono::microseconds kLingerAwake{50};

// The GPU thread takes up to this many queued command buffers at once and
// runs their passes as one list, so that a later one's passes start beside
// an earlier one's last (applying a stroke's stage beside its last stamps),
// and the updates of a live stroke that has moved on over several tiles
// run each tile's passes beside the others'.
constexpr size_t kRunTogether = 32;
using Group = std::vector<std::shared_ptr<MTLCommandBuffer>>;

// What the GPU thread is doing: it takes every queued command buffer it
// may run before it leaves Running.
enum class GPUState { Running, Lingering, Asleep };

struct Executor {
  struct Taken;  // a group taken from the queue (see runChains)
  std::mutex mutex;
  std::condition_variable cv, idleCv;
  std::deque<std::shared_ptr<MTLCommandBuffer>> queue;
  size_t pending = 0;  // committed, not yet completed
  bool gateClosed = false;
  size_t running = 0;  // command buffers at the front of the queue executing
  bool synchronous = false;
  bool started = false;
  GPUState gpu = GPUState::Asleep;
  // While the GPU thread lingers awake it is woken by `kick`, not by `cv`.
  bool awake = false;  // under mutex
  std::atomic<bool> kick{false};
  uint64_t commits = 0;  // command buffers committed so far
  size_t helpers = 0;    // threads waiting in helpUntil
  std::mutex execMutex;  // held while a command buffer executes
  std::atomic<unsigned> workers{0};
  // The CPUs the process may run on, read once (a pass asks for it, and
  // reading the affinity mask is a system call); setting the worker count
  // reads it again.
  std::atomic<unsigned> cpus{0};

  unsigned defaultWorkers() {
    unsigned n = cpus.load(std::memory_order_relaxed);
    if (n == 0) {
      n = im_cpu_count();
      cpus.store(n, std::memory_order_relaxed);
    }
    return n;
  }
  std::unique_ptr<WorkerPool> pool;

  void ensureThread() {
    if (started) return;
    started = true;
    std::thread([this] { gpuLoop(); }).detach();
  }

  // The work a command buffer declares: what its committer expects its
  // draws to reach (a brush's stamps) where it said so, else what its
  // passes declare (which counts a fresh tile's clear whole).
  static size_t declaredWork(const MTLCommandBuffer& cb) {
    const size_t expected = cb.expectedWork();
    return expected ? expected : cb.passWork();
  }

  // Whether a thread waiting for the queue may run `cb` next in a group
  // that so far holds `work` (at most kWorkPerHelper) and `expected`
  // (what its committers expect): work too small to share; or work its
  // committer declared (a stroke's stamps), and what follows such work
  // without being larger (the stroke's stage applied to its layer). A
  // recomposite of the canvas queued alone stays with the GPU thread.
  static bool waiterMayRun(const MTLCommandBuffer& cb, size_t work, size_t expected) {
    if (declaredWork(cb) < kWorkPerHelper - work) return true;
    return cb.expectedWork() != 0 || (expected != 0 && cb.passWork() <= expected);
  }

  // The front of the queue, marked running, when it may start now, with the
  // command buffers queued behind it that run with it (see
  // kRunTogether); else an empty list. Command buffers run one group at a
  // time in commit order, on the GPU thread or on a thread waiting for
  // them (groups of chains overlap, see runChains). `waiting`: only what a
  // waiting thread may run. `behind`: the group after those running, for
  // chains joining them. The group takes the queue's references over (no
  // count changes hands twice): the queue keeps empty places for them
  // until finishFront. `mutex` held.
  Group takeFront(bool waiting = false, bool behind = false) {
    Group group;
    if (queue.size() == running || gateClosed || (running && !behind)) return group;
    size_t work = 0, expected = 0;
    for (auto it = queue.begin() + static_cast<std::ptrdiff_t>(running); it != queue.end(); ++it) {
      std::shared_ptr<MTLCommandBuffer>& cb = *it;
      if (group.size() == kRunTogether) break;
      if (waiting && !waiterMayRun(*cb, work, expected)) break;
      work = std::min(work + std::min(declaredWork(*cb), kWorkPerHelper), kWorkPerHelper);
      expected += cb->expectedWork();
      // A frame is presented once its own work is done, not later work's.
      const bool presents = !cb->drawables().empty();
      group.push_back(std::move(cb));
      if (presents) break;
    }
    running += group.size();
    return group;
  }

  // After the first `n` command buffers running, taken from the front,
  // completed (the queue's places for them are empty). `mutex` held.
  void finishFront(size_t n) {
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    pending -= n;
    running -= n;
    idleCv.notify_all();
  }
  void finishFront() { finishFront(running); }

  // Wakes the GPU thread when queued work may wait for it: it runs
  // whatever a waiting thread does not. `mutex` held.
  void handOff() {
    if (!queue.empty() && gpu != GPUState::Running) wakeGPU();
  }

  // Wakes the GPU thread if it waits. `mutex` held.
  void wakeGPU() {
    if (awake) {
      kick.store(true, std::memory_order_release);
    } else {
      cv.notify_all();
    }
  }

  // Queues a committed command buffer (`small`: a waiting thread may run
  // it). The GPU thread is woken where it would not take it at once:
  // asleep, or lingering, unless this is a small one alone in the queue.
  // `mutex` held.
  void push(std::shared_ptr<MTLCommandBuffer> cb, bool small) {
    queue.push_back(std::move(cb));
    ++pending;
    ++commits;
    if (chainsHungry.load(std::memory_order_relaxed)) pokeChains();
    const bool alone = queue.size() - running == 1;
    if (gpu == GPUState::Asleep || (gpu == GPUState::Lingering && !(small && alone))) {
      wakeGPU();
    } else if (helpers > 0) {
      idleCv.notify_all();
    }
  }

  // Whether `cb`, just committed, runs at once on the committing thread:
  // a frame (it presents) whose work is too small to share (a few stamps),
  // committed to an empty queue (nothing runs, on the GPU thread or
  // elsewhere). Handing it to the GPU thread costs more than such work: a
  // wake-up or a thread kept awake for it, and the hand-off back to the
  // thread that waits for it (a frame waits for the frame before last).
  // What presents nothing stays with the GPU thread: its committer goes on
  // drawing meanwhile (a stroke's stamps, a live session's updates).
  // `mutex` held.
  bool runsAtCommit(const MTLCommandBuffer& cb) const {
    return queue.empty() && !gateClosed && !cb.drawables().empty() && declaredWork(cb) < kWorkPerHelper;
  }

  // Runs `cb` on this thread as the only command buffer in flight: a commit
  // from another thread meanwhile queues behind it, and the GPU thread
  // takes nothing before it has completed. Its handlers run on this thread
  // (MTLIsGPUThread() true meanwhile); what is queued behind it is then
  // handed to the GPU thread. `lock` holds `mutex`.
  void runAtCommit(std::unique_lock<std::mutex>& lock, std::shared_ptr<MTLCommandBuffer> cb) {
    queue.emplace_back();  // its place, empty while it runs (see takeFront)
    ++pending;
    running = 1;
    lock.unlock();
    const bool wasGPU = t_isGPUThread;
    t_isGPUThread = true;
    run({&cb, 1});
    t_isGPUThread = wasGPU;
    cb.reset();  // completed work holds nothing once this lets go
    lock.lock();
    finishFront();
    handOff();  // what other threads committed meanwhile
  }

  // Waits for work the GPU thread may take: lingering after work (see
  // kLinger), else asleep until woken. Returns whether to linger again.
  // `lock` holds `mutex`.
  bool idle(std::unique_lock<std::mutex>& lock, bool linger) {
    if (!linger) {
      gpu = GPUState::Asleep;
      cv.wait(lock);
      return false;
    }
    gpu = GPUState::Lingering;
    const uint64_t seen = commits;
    if (lingerAwake(lock)) return true;
    cv.wait_for(lock, kLinger - kLingerAwake);
    return commits != seen;
  }

  // The awake part of a linger (see kLingerAwake), the lock let go
  // meanwhile. Returns whether it was woken. `lock` holds `mutex`.
  bool lingerAwake(std::unique_lock<std::mutex>& lock) {
    awake = true;
    kick.store(false, std::memory_order_relaxed);
    lock.unlock();
    MTLSpinUntil(kLingerAwake, [this] { return kick.load(std::memory_order_acquire); });
    lock.lock();
    awake = false;
    return kick.load(std::memory_order_relaxed);
  }

  void gpuLoop() {
    t_isGPUThread = true;
    bool linger = false;
    for (;;) {
      Group group;
      bool behind = false;  // whether more is queued behind the group
      {
        std::unique_lock<std::mutex> lock(mutex);
        while ((group = takeFront()).empty()) {
          // Woken for work a waiting thread took first: this thread has a
          // core already, which a worker rung for that work may wait long
          // for on a busy machine.
          if (running && joinRunningWork(lock)) continue;
          linger = idle(lock, linger);
        }
        gpu = GPUState::Running;
        behind = queue.size() > running;
      }
      execute(std::move(group), behind);
      linger = true;
    }
  }

  // Runs a group taken from the front on the GPU thread, and the groups
  // that join it where it runs as chains (see runChains); completes them
  // in order and gives their places in the queue back. `behind`: whether
  // more was queued behind it when it was taken.
  void execute(Group group, bool behind) {
    std::lock_guard<std::mutex> exec(execMutex);
    auto t = std::make_unique<Taken>(std::move(group));
    if (behind && startsChains(*t)) {
      runChains(std::move(t));
    } else {
      runInTurn(*t);
    }
  }

  // Whether a group taken from the front, with more queued behind it, runs
  // as chains that later groups join: where it splits into chains with
  // work enough to wake every worker (as running its chains alone would).
  // Less work runs as before, with the workers its work wakes, and so does
  // a group with nothing behind it to join (a committer waiting for it).
  bool startsChains(Taken& t) {
    const unsigned workers = MTLWorkerCount();
    if (workers < 2 || runsAlone(t.group) || !t.together->splitsIntoChains()) return false;
    return t.together->work() / kWorkPerHelper >= workers - 1;
  }

  // Runs a group's passes as executeTogether does, then completes it.
  void runInTurn(Taken& t) {
    t_alone = runsAlone(t.group);
    t.together->run();
    t_alone = false;
    finishTaken(t);
  }

  // Completes a group whose passes have all run and gives its places in
  // the queue back.
  void finishTaken(Taken& t) {
    t.together->complete();
    const size_t n = t.group.size();
    t.group.clear();  // completed work holds nothing once the group lets go
    std::lock_guard<std::mutex> lock(mutex);
    finishFront(n);
  }

  // Runs queued command buffers on the calling thread while `until` says
  // it must wait, and waits while another thread runs one: a thread that
  // waits anyway spares the hand-off to the GPU thread and back (two
  // context switches a frame, or a stroke's batch). It runs small ones and
  // those whose committer declared their work (see waiterMayRun); larger
  // ones stay with the GPU thread (on the waiting thread a whole-canvas
  // recomposite measured a third slower). `lock` holds `mutex`.
  template <class Until>
  void helpUntil(std::unique_lock<std::mutex>& lock, Until until) {
    while (!until()) {
      Group group;
      if (!t_isGPUThread) group = takeFront(true);
      if (group.empty()) {
        // What this thread may not run is the GPU thread's.
        handOff();
        ++helpers;
        idleCv.wait(lock);
        --helpers;
        continue;
      }
      lock.unlock();
      t_isGPUThread = true;
      run(group);
      t_isGPUThread = false;
      group.clear();
      lock.lock();
      finishFront();
    }
    handOff();
  }

  // Whether work its committers all said is small together runs alone on
  // the executing thread.
  static bool runsAlone(std::span<const std::shared_ptr<MTLCommandBuffer>> group) {
    size_t work = 0;
    for (const std::shared_ptr<MTLCommandBuffer>& cb : group) {
      const size_t expected = cb->expectedWork();
      work = expected == 0 || work == SIZE_MAX ? SIZE_MAX : work + expected;
    }
    return work < kWorkPerHelper;
  }

  // Runs a group taken from the front on a thread waiting for it (or one
  // command buffer executed at its commit, or synchronously).
  void run(std::span<const std::shared_ptr<MTLCommandBuffer>> group) {
    std::lock_guard<std::mutex> lock(execMutex);
    MTLCommandBuffer* buffers[kRunTogether];
    for (size_t i = 0; i < group.size(); ++i) buffers[i] = group[i].get();
    t_alone = runsAlone(group);
    MTLCommandBuffer::executeTogether(buffers, group.size());
    t_alone = false;
  }

  // ---- groups of chains, overlapping ----
  // A group whose passes split into independent chains (see
  // MTLCommandBuffer::Together) runs them on the workers, each chain on
  // one thread; while they run, the groups queued behind it join them
  // (whichever thread runs out of chains takes the next group), and a
  // chain starts once every earlier chain over memory it touches has run
  // (MTLChainGraph), so the workers go on with the next group's chains
  // instead of waiting for the last of this group's. Each group completes
  // once its chains and every earlier group have run, in commit order, on
  // the thread that ran its last chain or the one completing the group
  // before (as the GPU thread, MTLIsGPUThread() true), so that a committer
  // gets its buffers back as early as on its own. A group that does not
  // split so ends the joining: it runs once the chains before it have all
  // run, as any group does.
  struct Taken {
    explicit Taken(Group g) : group(std::move(g)) {
      for (size_t i = 0; i < group.size(); ++i) buffers[i] = group[i].get();
      together.emplace(buffers.data(), group.size());
    }
    Group group;
    std::array<MTLCommandBuffer*, kRunTogether> buffers;
    std::optional<MTLCommandBuffer::Together> together;
    size_t left = 0;  // its chains not yet run
  };
  std::mutex chainMutex;  // after `mutex` where both are held
  std::condition_variable chainCv;
  // Set by a thread about to look for the next group, until it takes one:
  // a commit meanwhile pokes the chains' threads (read under `mutex`).
  std::atomic<bool> chainsHungry{false};
  // Under chainMutex:
  MTLChainGraph graph;
  std::deque<std::unique_ptr<Taken>> taken;  // in commit order, not completed
  std::vector<std::pair<Taken*, size_t>> chainOf;  // a group and its chain, by graph id
  std::unique_ptr<Taken> after;  // the group that ended the joining
  bool joinClosed = false, admitting = false, completing = false;
  uint64_t pokes = 0, dryAt = 0;  // commits seen; at the last look at an empty queue
  size_t chainWaiters = 0;

  // A commit while a thread of the chains looks for the next group, or
  // waits after it found none: one of them takes it. `mutex` held.
  void pokeChains() {
    chainsHungry.store(false, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(chainMutex);
    ++pokes;
    if (chainWaiters) chainCv.notify_one();
  }

  // Adds a group that splits into chains to the graph. chainMutex held.
  void place(std::unique_ptr<Taken> t, const std::vector<std::vector<const void*>>& access) {
    Taken* g = taken.emplace_back(std::move(t)).get();
    g->left = g->together->chainCount();
    for (size_t k = 0; k < g->left; ++k) {
      const size_t id = graph.add(access[2 * k], access[2 * k + 1]);
      IM_ASSERT(id == chainOf.size());
      chainOf.emplace_back(g, k);
    }
    if (chainWaiters) chainCv.notify_all();
  }

  // The reads and writes of each chain of a group, in turn.
  static std::vector<std::vector<const void*>> chainAccess(const Taken& t) {
    std::vector<std::vector<const void*>> access(2 * t.together->chainCount());
    for (size_t k = 0; k < t.together->chainCount(); ++k)
      t.together->chainAccess(k, access[2 * k], access[2 * k + 1]);
    return access;
  }

  // Runs `first`, which splits into chains, and the groups that join it.
  void runChains(std::unique_ptr<Taken> first) {
    const std::vector<std::vector<const void*>> access = chainAccess(*first);
    {
      std::lock_guard<std::mutex> lock(chainMutex);
      joinClosed = false;
      dryAt = pokes - 1;
      place(std::move(first), access);
    }
    WorkerPool& pool = workerPool();
    pool.run(pool.size(), [this](size_t) { runChainsHere(); });
    chainsHungry.store(false, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(chainMutex);
    while (!taken.empty()) completeFrontGroup(lock);
    graph.clear();
    chainOf.clear();
    std::unique_ptr<Taken> last = std::move(after);
    lock.unlock();
    if (last) runInTurn(*last);
  }

  // Completes the first group taken (its chains have all run) on this
  // thread, as the GPU thread would. `lock` holds chainMutex (let go
  // meanwhile).
  void completeFrontGroup(std::unique_lock<std::mutex>& lock) {
    Taken* t = taken.front().get();
    completing = true;
    lock.unlock();
    const bool wasGPU = t_isGPUThread, wasInPass = t_inParallelPass;
    t_isGPUThread = true;
    // A handler that loops runs the loop inline: the workers are taken.
    t_inParallelPass = true;
    finishTaken(*t);
    t_inParallelPass = wasInPass;
    t_isGPUThread = wasGPU;
    lock.lock();
    taken.pop_front();
    completing = false;
  }

  // What each thread of the pool does while chains run: completes the
  // first group once its chains have run (one thread at a time, so in
  // commit order), runs chains that may start, takes the next group when
  // none may; until the joining has ended and every chain has run.
  void runChainsHere() {
    std::unique_lock<std::mutex> lock(chainMutex);
    for (;;) {
      size_t id;
      if (!completing && !taken.empty() && taken.front()->left == 0) {
        completeFrontGroup(lock);
      } else if (graph.take(id)) {
        runChain(lock, id);
      } else if (!joinClosed && !admitting && pokes != dryAt) {
        const uint64_t seen = pokes;
        if (!admitNext(lock)) dryAt = seen;
      } else if (!joinClosed && !admitting && graph.unfinished() == 0) {
        joinClosed = true;  // nothing runs, nothing queued since the last look
        if (chainWaiters) chainCv.notify_all();
      } else if (joinClosed && graph.unfinished() == 0) {
        return;
      } else {
        ++chainWaiters;
        chainCv.wait(lock);
        --chainWaiters;
      }
    }
  }

  // Runs one chain on this thread. `lock` holds chainMutex (let go meanwhile).
  void runChain(std::unique_lock<std::mutex>& lock, size_t id) {
    auto [t, k] = chainOf[id];
    lock.unlock();
    t_inParallelPass = true;
    t->together->runChain(k);
    t_inParallelPass = false;
    lock.lock();
    const size_t started = graph.finish(id);
    // A group's last chain: this thread completes it next (see
    // runChainsHere), if it is the first and no thread completes one. The
    // last chain of all lets every thread see the joining end.
    --t->left;
    if (graph.unfinished() == 0) {
      if (chainWaiters) chainCv.notify_all();
    } else {
      for (size_t i = 0; i < std::min(started, chainWaiters); ++i) chainCv.notify_one();
    }
  }

  // Takes the group queued behind those taken: its chains join the graph,
  // or, where it does not split into chains, it ends the joining. Returns
  // whether there was such a group. `lock` holds chainMutex (let go
  // meanwhile).
  bool admitNext(std::unique_lock<std::mutex>& lock) {
    admitting = true;
    lock.unlock();
    Group group;
    {
      // Hungry before the look: a commit after it pokes (see push).
      chainsHungry.store(true, std::memory_order_relaxed);
      std::lock_guard<std::mutex> queueLock(mutex);
      group = takeFront(false, true);
      if (!group.empty()) chainsHungry.store(false, std::memory_order_relaxed);
    }
    std::unique_ptr<Taken> t;
    std::vector<std::vector<const void*>> access;
    bool chains = false;
    if (!group.empty()) {
      t = std::make_unique<Taken>(std::move(group));
      chains = !runsAlone(t->group) && t->together->splitsIntoChains();
      if (chains) access = chainAccess(*t);
    }
    lock.lock();
    admitting = false;
    if (!t) return false;
    if (chains) {
      place(std::move(t), access);
    } else {
      chainsHungry.store(false, std::memory_order_relaxed);
      after = std::move(t);
      joinClosed = true;
      if (chainWaiters) chainCv.notify_all();
    }
    return true;
  }

  // Threads from outside the pool helping with its current job: the pool is
  // not replaced under them.
  size_t guests = 0;

  // Helps with the pool's current job, if it has items left. `lock` holds
  // `mutex` (let go meanwhile). Returns whether there was such a job.
  bool joinRunningWork(std::unique_lock<std::mutex>& lock) {
    if (!pool) return false;
    WorkerPool* p = pool.get();
    ++guests;
    lock.unlock();
    const bool joined = p->join();
    lock.lock();
    if (--guests == 0) idleCv.notify_all();
    return joined;
  }

  WorkerPool& workerPool() {
    unsigned want = workers.load();
    if (want == 0) want = defaultWorkers();
    if (!pool || pool->size() != want) {
      std::unique_lock<std::mutex> lock(mutex);
      idleCv.wait(lock, [&] { return guests == 0; });
      pool.reset();
      pool = std::make_unique<WorkerPool>(want);
    }
    return *pool;
  }
};

Executor* s_executor = nullptr;

// A child forked while workers existed has none of them, and the pool's
// locks and condition variables may be in the middle of an operation of a
// thread that is not there: the child leaves that pool alone and starts
// its own when it next runs a pass.
void abandonPoolInChild() {
  if (!s_executor) return;
  static_cast<void>(s_executor->pool.release());
  s_executor->guests = 0;  // the GPU thread is not in the child
}

Executor& executor() {
  // Never destroyed: the detached GPU thread may outlive static destruction.
  static Executor* e = [] {
    s_executor = new Executor;
    pthread_atfork(nullptr, nullptr, abandonPoolInChild);
    return s_executor;
  }();
  return *e;
}

}  // namespace

void MTLSubmit(std::shared_ptr<MTLCommandBuffer> cb) {
  Executor& e = executor();
  // Whether the GPU thread may leave it for a thread that waits for it: not
  // when its committer declared its work, as one that goes on drawing
  // while it runs does (a brush's stamps placed during the walk).
  const bool small = cb->expectedWork() == 0 && cb->passWork() < kWorkPerHelper;
  std::unique_lock<std::mutex> lock(e.mutex);
  if (e.synchronous && t_inSyncExecution) {
    t_deferred->push_back(std::move(cb));
    return;
  }
  if (e.synchronous) {
    e.idleCv.wait(lock, [&] { return e.pending == 0; });
    ++e.pending;
    lock.unlock();
    bool wasGPU = t_isGPUThread;
    t_isGPUThread = true;
    t_inSyncExecution = true;
    // A list that allocates nothing until a handler commits (most never do).
    std::vector<std::shared_ptr<MTLCommandBuffer>> deferred;
    t_deferred = &deferred;
    e.run({&cb, 1});
    for (size_t i = 0; i < deferred.size(); ++i) e.run({&deferred[i], 1});
    t_deferred = nullptr;
    t_inSyncExecution = false;
    t_isGPUThread = wasGPU;
    lock.lock();
    --e.pending;
    e.idleCv.notify_all();
    return;
  }
  e.ensureThread();
  if (e.runsAtCommit(*cb)) {
    e.runAtCommit(lock, std::move(cb));
  } else {
    e.push(std::move(cb), small);
  }
}

bool MTLRunsAlone() { return t_alone; }

bool MTLSpinUntil(std::chrono::microseconds spin, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + spin;
  for (unsigned looks = 1; !done(); ++looks) {
    for (int i = 0; i < 16; ++i) relax();
    if (std::chrono::steady_clock::now() > until) return done();
    if (looks % 8 == 0) sched_yield();
  }
  return true;
}

void MTLParallelFor(size_t n, const std::function<void(size_t)>& fn) {
  MTLParallelForWork(n, SIZE_MAX, fn);
}

bool MTLParallelForRunsInline(size_t work) {
  return t_inParallelPass || t_alone || work / kWorkPerHelper == 0;
}

void MTLParallelForWork(size_t n, size_t work, const std::function<void(size_t)>& fn) {
  if (t_inParallelPass || t_alone) {
    for (size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  executor().workerPool().run(n, fn, work / kWorkPerHelper);
}

void MTLParallelPasses(size_t n, size_t work, const std::function<void(size_t)>& fn) {
  IM_ASSERT(!t_inParallelPass);
  if (t_alone) {
    for (size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  executor().workerPool().run(n, [&fn](size_t i) {
    t_inParallelPass = true;
    fn(i);
    t_inParallelPass = false;
  }, work / kWorkPerHelper);
}

void MTLSetSynchronousExecution(bool synchronous) {
  Executor& e = executor();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.synchronous = synchronous;
}

bool MTLSynchronousExecution() {
  Executor& e = executor();
  std::lock_guard<std::mutex> lock(e.mutex);
  return e.synchronous;
}

namespace {
std::atomic<bool> s_quadFastPath{true};
}  // namespace

void MTLSetQuadFastPath(bool enabled) { s_quadFastPath.store(enabled); }
bool MTLQuadFastPath() { return s_quadFastPath.load(std::memory_order_relaxed); }

void MTLSetGPUGateClosed(bool closed) {
  Executor& e = executor();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.gateClosed = closed;
  e.wakeGPU();
}

void MTLSetWorkerCount(unsigned count) {
  Executor& e = executor();
  e.cpus.store(0);
  e.workers.store(count);
}

unsigned MTLWorkerCount() {
  Executor& e = executor();
  unsigned n = e.workers.load();
  return n ? n : e.defaultWorkers();
}

void MTLWaitUntilIdle() {
  Executor& e = executor();
  std::unique_lock<std::mutex> lock(e.mutex);
  e.helpUntil(lock, [&] { return e.pending == 0; });
}

void MTLHandOffQueuedWork() {
  Executor& e = executor();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.handOff();
}

bool MTLIsGPUThread() { return t_isGPUThread; }

namespace {
std::mutex g_failMutex;
std::string g_failNext;
// Whether a failure waits to be taken: every executed command buffer asks,
// and almost none finds one, so asking takes the lock only when it is set.
std::atomic<bool> g_failArmed{false};
}  // namespace

void MTLFailNextCommandBuffer(const std::string& description) {
  std::lock_guard<std::mutex> lock(g_failMutex);
  g_failNext = description.empty() ? "GPU failure" : description;
  g_failArmed.store(true, std::memory_order_release);
}

std::string MTLTakeInjectedFailure() {
  std::string out;
  if (!g_failArmed.load(std::memory_order_acquire)) return out;
  std::lock_guard<std::mutex> lock(g_failMutex);
  out.swap(g_failNext);
  g_failArmed.store(false, std::memory_order_relaxed);
  return out;
}

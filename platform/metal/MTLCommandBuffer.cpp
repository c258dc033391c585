#include "platform/metal/MTLCommandBuffer.h"

#include <algorithm>

#include "platform/base/im_assert.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLCaptureManager.h"
#include "platform/metal/MTLCommandEncoder.h"
#include "platform/metal/metal_block_cache.h"
#include "platform/metal/metal_execution.h"
#include "platform/metal/metal_internal.h"

namespace {
// Passes and handlers a command buffer makes room for at its first.
constexpr size_t kFewEntries = 4;
// How long a thread waiting for completion stays awake before it sleeps.
constexpr std::chrono::microseconds kAwaitAwake{50};
}  // namespace

// Command buffers and render and blit encoders come a few a frame: their
// blocks are kept for the next ones (see metal_block_cache.h).
std::shared_ptr<MTLCommandBuffer> MTLCommandQueue::commandBuffer() {
  return std::allocate_shared<MTLCommandBuffer>(mtl_blocks::CachedAllocator<MTLCommandBuffer>(),
                                                shared_from_this());
}

MTLCommandBuffer::MTLCommandBuffer(std::shared_ptr<MTLCommandQueue> queue)
    : queue_(std::move(queue)) {}

MTLCommandBuffer::~MTLCommandBuffer() = default;

void MTLCommandBuffer::pushDebugGroup(std::string_view name) {
  debugGroups_.emplace_back(name);
  ++depth_;
}

std::vector<std::string> MTLCommandBuffer::debugGroups() const {
  std::vector<std::string> groups;
  groups.reserve(debugGroups_.size());
  for (const std::pmr::string& group : debugGroups_) groups.emplace_back(group);
  return groups;
}

void MTLCommandBuffer::popDebugGroup() {
  IM_ASSERT(depth_ > 0);
  --depth_;
}

std::shared_ptr<MTLRenderCommandEncoder> MTLCommandBuffer::renderCommandEncoderWithDescriptor(
    const MTLRenderPassDescriptor& desc) {
  return std::allocate_shared<MTLRenderCommandEncoder>(
      mtl_blocks::CachedAllocator<MTLRenderCommandEncoder>(), this, MTLRenderPassDescriptor(desc));
}

std::shared_ptr<MTLRenderCommandEncoder> MTLCommandBuffer::renderCommandEncoderWithDescriptor(
    MTLRenderPassDescriptor&& desc) {
  return std::allocate_shared<MTLRenderCommandEncoder>(
      mtl_blocks::CachedAllocator<MTLRenderCommandEncoder>(), this, std::move(desc));
}

std::shared_ptr<MTLComputeCommandEncoder> MTLCommandBuffer::computeCommandEncoder() {
  return std::make_shared<MTLComputeCommandEncoder>(this);
}

std::shared_ptr<MTLBlitCommandEncoder> MTLCommandBuffer::blitCommandEncoder() {
  return std::allocate_shared<MTLBlitCommandEncoder>(mtl_blocks::CachedAllocator<MTLBlitCommandEncoder>(), this);
}

void MTLCommandBuffer::beginEncoder(MTLCommandEncoder* encoder) {
  IM_ASSERT(status_.load(std::memory_order_relaxed) == MTLCommandBufferStatusNotEnqueued);
  IM_ASSERT(activeEncoder_ == nullptr);
  activeEncoder_ = encoder;
}

void MTLCommandBuffer::endEncoder(MTLCommandEncoder* encoder, std::function<void()> work) {
  endEncoder(encoder, std::move(work), MTLPassAccess{});
}

void MTLCommandBuffer::endEncoder(MTLCommandEncoder* encoder, std::function<void()> work,
                                  MTLPassAccess access, MTLPassHold keep) {
  IM_ASSERT(activeEncoder_ == encoder);
  activeEncoder_ = nullptr;
  // A frame records a few passes and handlers: room for them at once.
  if (work_.empty()) work_.reserve(kFewEntries);
  work_.emplace_back(std::move(work), std::move(access), std::move(keep));
}

void MTLCommandBuffer::addCompletedHandler(Handler handler) {
  IM_ASSERT(status_.load(std::memory_order_relaxed) == MTLCommandBufferStatusNotEnqueued);
  if (handlers_.empty()) handlers_.reserve(kFewEntries);
  handlers_.push_back(std::move(handler));
}

void MTLCommandBuffer::presentDrawable(std::shared_ptr<CAMetalDrawable> drawable) {
  IM_ASSERT(status_.load(std::memory_order_relaxed) == MTLCommandBufferStatusNotEnqueued &&
            drawable != nullptr);
  drawables_.push_back(std::move(drawable));
}

void MTLCommandBuffer::commit() {
  IM_ASSERT(status_.load(std::memory_order_relaxed) == MTLCommandBufferStatusNotEnqueued);
  IM_ASSERT(activeEncoder_ == nullptr);
  // The executor asks for the passes' work only where the committer did
  // not declare what it expects.
  if (expectedWork_ == 0) {
    measureWork(work_);
    committedWork_ = passWork();
  } else {
    committedWork_ = SIZE_MAX;
  }
  status_.store(MTLCommandBufferStatusCommitted, std::memory_order_release);
  MTLCaptureManager& capture = MTLCaptureManager::sharedCaptureManager();
  if (capture.isCapturing()) capture.recordCommandBuffer(*this);
  MTLSubmit(shared_from_this());
}

void MTLCommandBuffer::waitUntilCompleted() {
  IM_ASSERT(status_.load(std::memory_order_relaxed) != MTLCommandBufferStatusNotEnqueued);
  if (finished_.load(std::memory_order_acquire)) return;
  // A small command buffer may be queued for whichever thread waits in
  // MTLWaitUntilIdle; this thread waits here, so the GPU thread runs it.
  MTLHandOffQueuedWork();
  // Work about to complete (a frame's, two frames back) is waited for
  // awake: completing then wakes nobody.
  if (MTLSpinUntil(kAwaitAwake, [this] { return finished_.load(std::memory_order_acquire); })) return;
  std::unique_lock<std::mutex> lock(mutex_);
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  completedCv_.wait(lock, [this] { return finished_.load(std::memory_order_seq_cst); });
  waiters_.fetch_sub(1, std::memory_order_relaxed);
}

size_t MTLCommandBuffer::passWork() const {
  // Once committed the sum is kept (the executor and the committer both
  // ask, and running the passes lets go of their records).
  if (status_.load(std::memory_order_acquire) != MTLCommandBufferStatusNotEnqueued) return committedWork_;
  size_t total = 0;
  for (const Work& w : work_) {
    const size_t work = w.access.measure ? w.access.measure(w.access.subject) : w.access.work;
    if (work >= SIZE_MAX - total) return SIZE_MAX;
    total += work;
  }
  return total;
}

void MTLCommandBuffer::measureWork(std::span<Work> work) {
  for (Work& w : work) {
    if (!w.access.measure) continue;
    w.access.work = w.access.measure(w.access.subject);
    w.access.measure = nullptr;
  }
}

MTLCommandBufferStatus MTLCommandBuffer::status() const {
  return status_.load(std::memory_order_acquire);
}

MTLError MTLCommandBuffer::error() const {
  if (status() != MTLCommandBufferStatusError) return MTLError{};
  return error_;
}

namespace {

using Passes = std::vector<std::function<void()>*>;

// Passes doing less than this many pixels of work together run in order on
// the committing thread: waking a worker costs more than such passes (a
// frame's few small tiles). The same share a loop wakes a worker for.
constexpr size_t kSideBySideFrom = 64 * 1024;

// The work of the passes [from, from + n), at most SIZE_MAX.
size_t workOf(const std::vector<const MTLPassAccess*>& access, size_t from, size_t n) {
  size_t work = 0;
  for (size_t k = from; k < from + n; ++k) work += std::min(access[k]->work, SIZE_MAX - work);
  return work;
}

// Whether the passes [from, from + n) together stay under kSideBySideFrom.
bool small(const std::vector<const MTLPassAccess*>& access, size_t from, size_t n) {
  size_t work = 0;
  for (size_t k = from; k < from + n; ++k) {
    if (access[k]->work >= kSideBySideFrom - work) return false;
    work += access[k]->work;
  }
  return true;
}

// Consecutive passes touching disjoint memory run side by side.
void runInRuns(const Passes& run, const std::vector<const MTLPassAccess*>& access) {
  size_t i = 0;
  for (size_t n : MTLIndependentRuns(access)) {
    if (n == 1 || small(access, i, n)) {
      for (size_t k = 0; k < n; ++k) (*run[i + k])();
    } else {
      MTLParallelPasses(n, workOf(access, i, n), [&run, i](size_t k) { (*run[i + k])(); });
    }
    i += n;
  }
}

// A stretch of passes none of which must run alone. Where it splits into
// independent chains of more than one pass each (a stroke's passes over
// several tiles, interleaved), the chains run side by side, each in order
// on one thread; the longest first, so the others fill in around it. When
// one chain holds more than half the passes it runs as before, each pass
// spread over the workers, so a large pass never runs on one thread beside
// a few small ones.
void runStretch(const Passes& run, const std::vector<const MTLPassAccess*>& access) {
  if (small(access, 0, run.size())) {
    for (std::function<void()>* pass : run) (*pass)();
    return;
  }
  std::vector<std::vector<size_t>> chains = MTLIndependentChains(access);
  size_t longest = 0;
  for (const auto& c : chains) longest = std::max(longest, c.size());
  if (chains.size() < 2 || longest < 2 || 2 * longest > run.size()) {
    runInRuns(run, access);
    return;
  }
  std::stable_sort(chains.begin(), chains.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  MTLParallelPasses(chains.size(), workOf(access, 0, access.size()), [&](size_t k) {
    for (size_t i : chains[k]) (*run[i])();
  });
}

}  // namespace

// Runs the work with the results of running it in order: passes that must
// run alone split it into stretches, and within a stretch passes touching
// disjoint memory run side by side.
void MTLCommandBuffer::runWork(std::span<Work> work) {
  // A thread that runs all of it alone runs it in order, with nothing to
  // work out about the passes.
  if (MTLRunsAlone()) {
    for (Work& w : work) w.run();
    return;
  }
  measureWork(work);
  // Where every stretch is too small to share (as runStretch finds), all of
  // it runs in order on this thread, without the lists below.
  bool allSmall = true;
  size_t stretchWork = 0;
  for (const Work& w : work) {
    if (w.access.alone) {
      stretchWork = 0;
    } else if (w.access.work >= kSideBySideFrom - stretchWork) {
      allSmall = false;
      break;
    } else {
      stretchWork += w.access.work;
    }
  }
  if (allSmall) {
    for (Work& w : work) w.run();
    return;
  }
  Passes stretch;
  std::vector<const MTLPassAccess*> access;
  stretch.reserve(work.size());
  access.reserve(work.size());
  auto flush = [&] {
    if (!stretch.empty()) runStretch(stretch, access);
    stretch.clear();
    access.clear();
  };
  describeWork(work);
  for (Work& w : work) {
    if (w.access.alone) {
      flush();
      w.run();
    } else {
      stretch.push_back(&w.run);
      access.push_back(&w.access);
    }
  }
  flush();
}

void MTLCommandBuffer::describeWork(std::span<Work> work) {
  for (Work& w : work) {
    if (!w.access.describe) continue;
    const size_t known = w.access.work;
    w.access = w.access.describe(w.access.subject);
    w.access.work = known;
  }
}

void MTLCommandBuffer::execute() {
  MTLCommandBuffer* self = this;
  executeTogether(&self, 1);
}

void MTLCommandBuffer::executeTogether(MTLCommandBuffer* const* buffers, size_t count) {
  Together together(buffers, count);
  together.run();
  together.complete();
}

MTLCommandBuffer::Together::Together(MTLCommandBuffer* const* buffers, size_t count)
    : buffers_(buffers), count_(count) {
  // Committed: nothing records into them any more. Only the first takes an
  // injected failure, as it would run first.
  failure_ = MTLTakeInjectedFailure();
  for (size_t i = 0; i < count; ++i) {
    buffers[i]->status_.store(MTLCommandBufferStatusScheduled, std::memory_order_release);
  }
  if (!failure_.empty()) buffers[0]->work_.clear();
  if (count == 1) {
    work_ = buffers[0]->work_;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    std::pmr::vector<Work>& own = buffers[i]->work_;
    gathered_.insert(gathered_.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    own.clear();
  }
  work_ = gathered_;
}

MTLCommandBuffer::Together::~Together() = default;

bool MTLCommandBuffer::Together::splitsIntoChains() {
  // As runWork and runStretch decide: one stretch (no pass alone), too
  // large to run in order, split into chains none of which is most of it.
  measureWork(work_);
  total_ = 0;
  for (const Work& w : work_) {
    if (w.access.alone) return false;
    total_ += std::min(w.access.work, SIZE_MAX - total_);
  }
  if (total_ < kSideBySideFrom) return false;
  describeWork(work_);
  std::vector<const MTLPassAccess*> access;
  access.reserve(work_.size());
  for (const Work& w : work_) {
    if (w.access.alone) return false;
    access.push_back(&w.access);
  }
  chains_ = MTLIndependentChains(access);
  size_t longest = 0;
  for (const auto& c : chains_) longest = std::max(longest, c.size());
  if (chains_.size() < 2 || longest < 2 || 2 * longest > work_.size()) {
    chains_.clear();
    return false;
  }
  std::stable_sort(chains_.begin(), chains_.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return true;
}

void MTLCommandBuffer::Together::chainAccess(size_t k, std::vector<const void*>& reads,
                                             std::vector<const void*>& writes) const {
  reads.clear();
  writes.clear();
  for (size_t i : chains_[k]) {
    const MTLPassAccess& a = work_[i].access;
    reads.insert(reads.end(), a.reads.begin(), a.reads.end());
    writes.insert(writes.end(), a.writes.begin(), a.writes.end());
  }
}

void MTLCommandBuffer::Together::runChain(size_t k) {
  for (size_t i : chains_[k]) work_[i].run();
}

void MTLCommandBuffer::Together::run() {
  // Chains already found run as runStretch runs them.
  if (chains_.empty()) {
    runWork(work_);
    return;
  }
  MTLParallelPasses(chains_.size(), total_, [this](size_t k) { runChain(k); });
}

void MTLCommandBuffer::Together::complete() {
  // Letting go of the passes releases the resources they held.
  if (count_ == 1) {
    buffers_[0]->work_.clear();
  } else {
    gathered_.clear();
  }
  work_ = {};
  for (size_t i = 0; i < count_; ++i) buffers_[i]->complete(i == 0 ? std::move(failure_) : std::string());
}

void MTLCommandBuffer::complete(std::string failure) {
  if (failure.empty()) {
    for (auto& d : drawables_) d->present();
    status_.store(MTLCommandBufferStatusCompleted, std::memory_order_release);
  } else {
    error_.description = std::move(failure);
    status_.store(MTLCommandBufferStatusError, std::memory_order_release);
  }
  // Waiters wake after the handlers have run; a handler may inspect
  // status() and error().
  for (auto& h : handlers_) h(*this);
  // What they hold is let go before any waiter wakes.
  handlers_.clear();
  drawables_.clear();
  // A waiter counts itself under the mutex before it looks at finished_;
  // both sides order their store before their load, so either this sees
  // the waiter and wakes it under the mutex, or the waiter sees finished_.
  finished_.store(true, std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_seq_cst) == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  completedCv_.notify_all();
}

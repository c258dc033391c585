#pragma once
// Command buffers and queues. A committed command buffer runs on the GPU
// thread after every command buffer committed before it (across all queues),
// then presents its drawables, then calls its completed handlers on the GPU
// thread in the order they were added (a frame too small to share,
// committed while nothing else is queued, runs at commit on the committing
// thread, see metal_execution.h). The GPU thread keeps a committed command
// buffer alive until it has completed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/metal/metal_types.h"

class MTLDevice;
class MTLCommandQueue;
class MTLCommandEncoder;
class MTLRenderCommandEncoder;
class MTLComputeCommandEncoder;
class MTLBlitCommandEncoder;
class CAMetalDrawable;
struct MTLRenderPassDescriptor;

// The memory a recorded pass reads and writes, named by its owner (a
// texture with its own storage, or the buffer a texture or binding lives
// in). Consecutive passes whose writes meet nothing another of them touches
// run side by side. Render functions write only their pass's attachments;
// compute kernels may write anything bound, so compute passes run alone.
struct MTLPassAccess {
  bool alone = true;
  std::vector<const void*> reads, writes;
  // At most this many pixels are cleared, shaded or copied (SIZE_MAX: not
  // known): side by side passes this small run on the committing thread.
  size_t work = SIZE_MAX;
  // When set, `reads` and `writes` stay empty until the executor needs them
  // (passes small enough to run in order never do): describe(subject) lists
  // them then; `work`, once found, stays.
  MTLPassAccess (*describe)(const void* subject) = nullptr;
  // When set, `work` is not found yet: measure(subject) finds it when it is
  // first needed. A command buffer whose committer declared its work, run
  // by one thread, never needs it (a frame's passes).
  size_t (*measure)(const void* subject) = nullptr;
  const void* subject = nullptr;
};

// What a recorded pass needs until it has run, held by its command buffer
// alone: release(subject) lets go of it once the pass has run (or its
// command buffer failed). One owner and no count: letting go takes no
// atomic operation and no block of its own.
class MTLPassHold {
 public:
  MTLPassHold() = default;
  MTLPassHold(void* subject, void (*release)(void*)) : subject_(subject), release_(release) {}
  MTLPassHold(MTLPassHold&& other) noexcept
      : subject_(other.subject_), release_(std::exchange(other.release_, nullptr)) {}
  MTLPassHold& operator=(MTLPassHold&& other) noexcept {
    if (this != &other) {
      reset();
      subject_ = other.subject_;
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  ~MTLPassHold() { reset(); }
  void reset() {
    if (auto release = std::exchange(release_, nullptr)) release(subject_);
  }

 private:
  void* subject_ = nullptr;
  void (*release_)(void*) = nullptr;
};

// What a GPU capture keeps of a command buffer's passes: their trace lines
// and how many of each command they hold (see MTLCaptureManager.h).
struct MTLCapturedWork {
  std::string lines;
  size_t passes = 0, draws = 0, dispatches = 0, copies = 0;
};

class MTLCommandBuffer : public std::enable_shared_from_this<MTLCommandBuffer> {
 public:
  using Handler = std::function<void(MTLCommandBuffer&)>;

  explicit MTLCommandBuffer(std::shared_ptr<MTLCommandQueue> queue);
  ~MTLCommandBuffer();
  MTLCommandBuffer(const MTLCommandBuffer&) = delete;
  MTLCommandBuffer& operator=(const MTLCommandBuffer&) = delete;

  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }
  void pushDebugGroup(std::string_view name);
  void popDebugGroup();
  // Every group pushed so far, in order.
  std::vector<std::string> debugGroups() const;
  const std::shared_ptr<MTLCommandQueue>& commandQueue() const { return queue_; }

  // Encoders; the previous encoder must have ended.
  std::shared_ptr<MTLRenderCommandEncoder> renderCommandEncoderWithDescriptor(
      const MTLRenderPassDescriptor& desc);
  // The same, taking the descriptor's references over.
  std::shared_ptr<MTLRenderCommandEncoder> renderCommandEncoderWithDescriptor(
      MTLRenderPassDescriptor&& desc);
  std::shared_ptr<MTLComputeCommandEncoder> computeCommandEncoder();
  std::shared_ptr<MTLBlitCommandEncoder> blitCommandEncoder();

  // The pixels its work touches, when whoever encodes it knows (0: not
  // known). Work known to be less than what is worth waking a worker for
  // runs on the executing thread alone. Before commit only.
  void setExpectedWork(size_t pixels) { expectedWork_ = pixels; }
  size_t expectedWork() const { return expectedWork_; }
  // The pixels its passes say they touch, together (SIZE_MAX when one does
  // not say). After commit, where its expected work was set, SIZE_MAX: the
  // passes' work is then found only if the executor needs it.
  size_t passWork() const;

  // Before commit only.
  void addCompletedHandler(Handler handler);
  void presentDrawable(std::shared_ptr<CAMetalDrawable> drawable);

  // Once; every encoder must have ended.
  void commit();
  // Returns once the command buffer has run and its handlers have returned.
  void waitUntilCompleted();
  MTLCommandBufferStatus status() const;
  // Set when execution failed (status Error); empty otherwise.
  MTLError error() const;

  // ---- for encoders and the executor ----
  void beginEncoder(MTLCommandEncoder* encoder);
  // `access` tells what the work touches (see MTLPassAccess); without it
  // the work runs alone.
  void endEncoder(MTLCommandEncoder* encoder, std::function<void()> work);
  // `keep`: what the work needs until it has run (held with it, so that
  // `work` itself may be a plain function of a pointer).
  void endEncoder(MTLCommandEncoder* encoder, std::function<void()> work, MTLPassAccess access,
                  MTLPassHold keep = {});
  void execute();  // runs the recorded work, presents, runs the handlers
  // Executes committed command buffers, in commit order, as execute() does
  // each in turn, but with their passes as one list: a pass of a later one
  // that touches nothing an earlier pass still works on may run beside it.
  // Each then presents and runs its handlers, in order.
  static void executeTogether(MTLCommandBuffer* const* buffers, size_t count);
  class Together;
  // Passes ended while a capture runs are described here (the GPU trace).
  MTLCapturedWork& capturedWork() { return captured_; }
  const MTLCapturedWork& capturedWork() const { return captured_; }
  const std::pmr::vector<std::shared_ptr<CAMetalDrawable>>& drawables() const { return drawables_; }

 private:
  std::shared_ptr<MTLCommandQueue> queue_;
  std::string label_;
  // A frame's few passes, handlers, drawables and debug groups take their
  // storage from room inside the command buffer (whose block is kept for
  // the next, see metal_block_cache.h): only more than that allocates.
  static constexpr size_t kRoom = 1024;
  alignas(std::max_align_t) std::byte room_[kRoom];
  std::pmr::monotonic_buffer_resource roomSource_{room_, kRoom};
  std::pmr::vector<std::pmr::string> debugGroups_{&roomSource_};
  int depth_ = 0;
  MTLCommandEncoder* activeEncoder_ = nullptr;
  struct Work {
    // Made in place in the list, from what endEncoder() was handed.
    Work(std::function<void()>&& r, MTLPassAccess&& a, MTLPassHold&& k)
        : run(std::move(r)), access(std::move(a)), keep(std::move(k)) {}
    std::function<void()> run;
    MTLPassAccess access;
    MTLPassHold keep;
  };
  std::pmr::vector<Work> work_{&roomSource_};
  static void runWork(std::span<Work> work);
  static void measureWork(std::span<Work> work);
  // Lists what each pass that describes its access late reads and writes.
  static void describeWork(std::span<Work> work);
  // After its work ran (or failed with `failure`): presents, sets the
  // status, runs the handlers, releases waiters.
  void complete(std::string failure);
  std::pmr::vector<Handler> handlers_{&roomSource_};
  std::pmr::vector<std::shared_ptr<CAMetalDrawable>> drawables_{&roomSource_};
  MTLCapturedWork captured_;
  // Until commit the command buffer is recorded by one thread at a time, as
  // its encoders are (encoders, handlers, drawables): that needs no lock.
  // Commit hands it to the executor through the executor's own queue. The
  // mutex and the condition variable serve threads waiting for completion;
  // with none waiting, completing takes no lock.
  mutable std::mutex mutex_;
  std::condition_variable completedCv_;
  std::atomic<int> waiters_{0};  // in waitUntilCompleted (counted under mutex_)
  std::atomic<MTLCommandBufferStatus> status_{MTLCommandBufferStatusNotEnqueued};
  MTLError error_;                     // set before status_ becomes Error, then never again
  std::atomic<bool> finished_{false};  // executed and handlers run
  size_t expectedWork_ = 0;
  size_t committedWork_ = 0;  // passWork() as of commit
};

// Committed command buffers executed together, in steps (executeTogether
// takes them all at once): made, they are scheduled and their passes form
// one list; then either run() runs the list as executeTogether does, or,
// where splitsIntoChains(), each chain runs on one thread, in any order
// or side by side; complete() then presents and runs the handlers of each
// in order. The command buffers outlive it.
class MTLCommandBuffer::Together {
 public:
  Together(MTLCommandBuffer* const* buffers, size_t count);
  ~Together();
  Together(const Together&) = delete;
  Together& operator=(const Together&) = delete;

  // Whether the passes split into independent chains, as executeTogether
  // would run them on several workers (none runs alone, together they are
  // worth sharing, no chain holds more than half of them); the chains are
  // then found, the longest first.
  bool splitsIntoChains();
  size_t chainCount() const { return chains_.size(); }
  // The pixels its passes say they touch, together (found by
  // splitsIntoChains; SIZE_MAX when one does not say).
  size_t work() const { return total_; }
  // What chain k reads and writes, all its passes together.
  void chainAccess(size_t k, std::vector<const void*>& reads, std::vector<const void*>& writes) const;
  // Runs chain k's passes in order on this thread.
  void runChain(size_t k);
  // Runs every pass as executeTogether does (the chains side by side,
  // where splitsIntoChains found them).
  void run();
  // Lets go of the passes, then completes each command buffer in order.
  void complete();

 private:
  MTLCommandBuffer* const* buffers_;
  size_t count_;
  std::string failure_;
  std::vector<Work> gathered_;  // several buffers' passes, moved into one list
  std::span<Work> work_;
  std::vector<std::vector<size_t>> chains_;
  size_t total_ = 0;
};

class MTLCommandQueue : public std::enable_shared_from_this<MTLCommandQueue> {
 public:
  explicit MTLCommandQueue(std::shared_ptr<MTLDevice> device) : device_(std::move(device)) {}
  std::shared_ptr<MTLCommandBuffer> commandBuffer();
  const std::shared_ptr<MTLDevice>& device() const { return device_; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

 private:
  std::shared_ptr<MTLDevice> device_;
  std::string label_;
};

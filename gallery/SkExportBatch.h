#pragma once
// One bulk export of the gallery: the progress page, one export operation
// per slot (folders replaced by their direct members), the 0.1-second timer
// that starts the PNG and PSD operations one by one on the main thread, the
// queue of width 1 that runs native documents, cancel and failure. The
// batch ends once: when every operation has reported (with the slots and
// their files), at the first failure, on Cancel, or at once when there is
// nothing to export; reports that come after its end are dropped and their
// files removed. A failed or cancelled batch removes the export folder,
// and again at each dropped report until a newer batch starts: a file
// being written at the first removal keeps the folder from going. The
// export folder is held from the start until `done` has run, so clearing
// the temporary folder meanwhile spares it. Main thread only.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class IMDeckController;
class IMTemporaryFileHold;
class NSOperationQueue;
class NSTimer;
class SkSketchExportOperation;
class Slot;
class UIViewController;

class SkExportBatch : public std::enable_shared_from_this<SkExportBatch> {
 public:
  // The slots and the files written (both empty when the batch was
  // cancelled, failed or had nothing to export).
  using Done = std::function<void(std::vector<std::shared_ptr<Slot>> slots, std::vector<std::string> urls)>;

  static constexpr double kTimerInterval = 0.1;
  static constexpr const char* kFailureMessage =
      "There was an error exporting sketches. Make sure there is enough free space and try again.";

  SkExportBatch(std::vector<std::shared_ptr<Slot>> slots, std::string format, Done done);
  // Every member of a folder in its place (not recursively).
  static std::vector<std::shared_ptr<Slot>> expandSlots(const std::vector<std::shared_ptr<Slot>>& slots);
  // "export" in the temporary folder (not created).
  static std::string exportFolder();
  // Removes the export folder; errors are ignored.
  static void removeExportFolder();

  // Presents the progress page from `presenter` and, once it shows, starts.
  void start(const std::shared_ptr<UIViewController>& presenter);
  // The page's Cancel: stops everything, removes the folder, ends.
  void cancel();

  const std::shared_ptr<IMDeckController>& page() const { return page_; }
  const NSAny& scope() const { return scope_; }
  const std::vector<std::shared_ptr<Slot>>& slots() const { return slots_; }
  const std::vector<std::string>& urls() const { return urls_; }
  const std::vector<std::shared_ptr<SkSketchExportOperation>>& operations() const { return operations_; }
  const std::shared_ptr<NSTimer>& timer() const { return timer_; }
  const std::shared_ptr<NSOperationQueue>& queue() const { return queue_; }
  uint64_t totalBytes() const { return totalBytes_; }
  bool ended() const { return ended_; }
  bool failed() const { return failed_; }

 private:
  void createOperations();
  void tick();
  void startStep(size_t index);
  void finishStep(float index, float bytes);
  void fail();
  // A cancelled operation of the batch started `generation` has ended.
  static void operationDropped(uint64_t generation);
  void stopWaiting();
  // Closes the page (when asked) and hands the result to `done` once.
  void end(bool dismiss, std::vector<std::shared_ptr<Slot>> slots, std::vector<std::string> urls);

  std::vector<std::shared_ptr<Slot>> slots_;
  std::string format_;
  Done done_;
  std::vector<std::string> urls_;
  std::set<std::string> reserved_;
  std::vector<std::shared_ptr<SkSketchExportOperation>> operations_;
  std::vector<std::shared_ptr<SkSketchExportOperation>> waiting_;
  std::shared_ptr<NSTimer> timer_;
  size_t nextIndex_ = 0;
  uint64_t generation_ = 0;  // which batch started, counted on the main thread
  size_t reported_ = 0;
  uint64_t totalBytes_ = 0;
  std::shared_ptr<NSOperationQueue> queue_;
  NSAny scope_;
  std::shared_ptr<IMDeckController> page_;
  std::shared_ptr<IMTemporaryFileHold> folderHold_;  // from start() until `done` has run
  bool ended_ = false;
  bool failed_ = false;
  bool succeeded_ = false;
};

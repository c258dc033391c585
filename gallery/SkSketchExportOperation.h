#pragma once
// One save slot turned into one file of the export folder: a native
// document ("inkmoor", on the batch's queue), or a PSD or a transparent PNG
// rendered by an off-screen canvas (started on the main thread by the
// batch's timer). Whatever it needs of the slot record is read at creation,
// on the main thread; a file reaches its name only whole (temporary file
// and rename), and its bytes are counted only after that write succeeded.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/dispatch/NSOperation.h"

class IMTemporaryFileHold;
class NSProgress;
class SketchView;
class Slot;

class SkSketchExportOperation : public NSOperation {
 public:
  using StartBlock = std::function<void()>;
  // The operation's index and the bytes written (0: nothing was written).
  using FinishBlock = std::function<void(float index, float bytes)>;
  // Runs on the main thread when a cancelled operation that had begun ends
  // after all, once whatever it wrote is gone.
  using DroppedBlock = std::function<void()>;

  // Names the file after the slot in the export folder (created when
  // missing). Paths in `reserved` count as taken and the chosen path joins
  // them, so one batch never gives two slots one file. The path is held
  // while the operation lives.
  SkSketchExportOperation(std::shared_ptr<Slot> slot, std::string format, std::set<std::string>* reserved = nullptr);
  static std::shared_ptr<SkSketchExportOperation> make(std::shared_ptr<Slot> slot, std::string format,
                                                       std::set<std::string>* reserved = nullptr) {
    return std::make_shared<SkSketchExportOperation>(std::move(slot), std::move(format), reserved);
  }

  // "export" in the temporary folder, created (with its parents) when
  // missing; a failure to create it is ignored.
  static std::string exportFolderURL();
  // "<export name>.<format>" for the slot.
  static std::string fileNameFor(const std::shared_ptr<Slot>& slot, const std::string& format);
  // The free path for `filename` in the export folder, outside `reserved`
  // (which it joins): "A.png", then "A 2.png", "A 3.png" ...
  static std::string freeExportPath(const std::string& filename, std::set<std::string>* reserved);

  const std::string& filename() const { return filename_; }
  const std::string& format() const { return format_; }
  const std::shared_ptr<Slot>& slot() const { return slot_; }
  const std::string& url() const { return url_; }
  long exportIndex() const { return exportIndex_; }
  void setExportIndex(long index) { exportIndex_ = index; }
  const StartBlock& startBlock() const { return startBlock_; }
  void setStartBlock(StartBlock block) { startBlock_ = std::move(block); }
  const FinishBlock& finishBlock() const { return finishBlock_; }
  void setFinishBlock(FinishBlock block) { finishBlock_ = std::move(block); }
  const DroppedBlock& droppedBlock() const { return droppedBlock_; }
  void setDroppedBlock(DroppedBlock block) { droppedBlock_ = std::move(block); }

  // Cancels the operation and a native export in progress (which then
  // leaves its path as it was).
  void cancelExport();
  // Runs the export; the timer calls it directly on the main thread.
  void main() override;

 private:
  void exportNative();
  void exportWithCanvas();
  void canvasLoaded();
  // Writes the flattened PNG or the PSD of the loaded canvas; the byte
  // count of the file written, 0 on any failure.
  uint64_t writeCanvasFile(SketchView& canvas);
  void report(uint64_t bytes);

  std::string filename_;
  std::string format_;
  std::shared_ptr<Slot> slot_;
  std::string url_;
  long exportIndex_ = 0;
  StartBlock startBlock_;
  FinishBlock finishBlock_;
  DroppedBlock droppedBlock_;
  std::string folder_;  // the slot's sketch folder, read at creation
  std::shared_ptr<NSProgress> progress_;
  std::shared_ptr<SketchView> canvas_;
  std::shared_ptr<IMTemporaryFileHold> urlHold_;  // the file is ours while the operation lives
};

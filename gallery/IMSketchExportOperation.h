#pragma once
// One save slot written into the public Documents folder by the older
// gallery's bulk export: a native document ("inkmoor"), a PSD, an opaque
// PNG ("png") or a PNG with transparency ("pnga"). The operation sleeps
// 0.1 s on its queue, then hands the export to the main thread and waits;
// canvas formats finish later, when the off-screen canvas has loaded. A
// file reaches its name only whole (temporary file and rename), and the
// byte count handed to the finish block is 0 unless that succeeded.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/dispatch/NSOperation.h"
#include "platform/foundation/ns_any.h"

class SketchView;
class Slot;

class IMSketchExportOperation : public NSOperation {
 public:
  using StartBlock = std::function<void()>;
  // The operation's index and the bytes written (0: the export failed).
  using FinishBlock = std::function<void(float index, float bytes)>;

  IMSketchExportOperation(std::shared_ptr<Slot> slot, std::string format);
  static std::shared_ptr<IMSketchExportOperation> initWithSlot(std::shared_ptr<Slot> slot, std::string format) {
    return std::make_shared<IMSketchExportOperation>(std::move(slot), std::move(format));
  }

  const std::string& format() const { return format_; }
  const std::shared_ptr<Slot>& slot() const { return slot_; }
  int32_t exportIndex() const { return exportIndex_; }
  void setExportIndex(int32_t index) { exportIndex_ = index; }
  const StartBlock& startBlock() const { return startBlock_; }
  void setStartBlock(StartBlock block) { startBlock_ = std::move(block); }
  const FinishBlock& finishBlock() const { return finishBlock_; }
  void setFinishBlock(FinishBlock block) { finishBlock_ = std::move(block); }
  // Paths already given to operations of the same batch (main thread
  // only): a path is never handed out twice, even before its file exists.
  void setReservedPaths(std::shared_ptr<std::set<std::string>> reserved) { reserved_ = std::move(reserved); }
  // The path chosen when the export ran ("" before).
  const std::string& path() const { return path_; }

  // "<Documents>/<export name>.<extension>", with " 2", " 3" ... before the
  // extension while the path exists or is reserved (it joins `reserved`).
  static std::string exportPathFor(const std::shared_ptr<Slot>& slot, const std::string& format,
                                   std::set<std::string>* reserved);

  void main() override;
  // Main thread; the argument is ignored.
  void exportOnMainThread(const NSAny& ignored = {});

 private:
  void canvasLoaded();
  uint64_t writeCanvasFile(SketchView& canvas) const;
  void finish(uint64_t bytes);

  std::string format_;
  std::shared_ptr<Slot> slot_;
  int32_t exportIndex_ = 0;
  StartBlock startBlock_;
  FinishBlock finishBlock_;
  std::shared_ptr<std::set<std::string>> reserved_;
  std::string path_;
  std::shared_ptr<SketchView> canvas_;
};

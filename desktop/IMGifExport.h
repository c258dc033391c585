#pragma once
// The animated GIF page of the drawing screen: the options ("source",
// "fps", "loop"), a live preview built from the layers or from the history
// snapshots, and on Done the file. The frames the preview animates are the
// frames written, so what the user saw is what the file holds.
//
//   auto page = IMGifExport::make(canvas);
//   page->present(screen, [](std::optional<std::string> path) { ... });  // nullopt: cancelled or failed
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class IMDeckController;
class SketchView;
class UIImage;
class UIImageView;
class UIViewController;

class IMGifExport : public std::enable_shared_from_this<IMGifExport> {
 public:
  using Completion = std::function<void(std::optional<std::string> path)>;
  using Frames = std::vector<std::shared_ptr<UIImage>>;
  static constexpr double kMaxLayerSide = 1024;

  static std::shared_ptr<IMGifExport> make(const std::shared_ptr<SketchView>& canvas);

  // The options with the stored "gif-*" defaults over 1 / 2 / 1 ("gif-fps"
  // below 0 reads as 0).
  const NSAny& scope() const { return scope_; }
  // Frames per second of a speed step: step × 5, and 1 for step 0.
  static double frameRate(int64_t fps);
  // One frame per layer drawn over layer 0 (the backdrop), at most
  // kMaxLayerSide on the longer side; empty layers give none.
  static Frames framesFromLayers(SketchView& canvas, float degrees);
  // The history snapshots at the statistics' display size.
  static Frames framesFromHistory(SketchView& canvas, float degrees);
  // Loop 2 plays back and forth: A B C becomes A B C C B.
  static void appendLoopBack(Frames& frames, int64_t loop);

  // Rebuilds the preview from the current source.
  void buildFrames();
  // Restarts the preview at the current speed.
  void restartPreview();
  const std::shared_ptr<UIImageView>& preview() const { return preview_; }
  std::shared_ptr<IMDeckController> page() const { return page_.lock(); }

  // Opens the page from `from`; `completion` runs once: with the written
  // file, or nullopt when the user cancelled or nothing could be written
  // (no frame: an alert, and the page stays open).
  void present(const std::shared_ptr<UIViewController>& from, Completion completion);
  void done();
  void cancel();

 private:
  int64_t option(const char* key) const;
  void finish(std::optional<std::string> path);

  std::weak_ptr<SketchView> canvas_;
  NSAny scope_;
  std::shared_ptr<UIImageView> preview_;
  std::weak_ptr<IMDeckController> page_;  // the page holds this export through its blocks
  Completion completion_;
  float degrees_ = 0;
};

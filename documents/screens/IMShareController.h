#pragma once
// Shares a file the drawing screen wrote: the platform's share sheet with
// the file (SketchProvider) as its one item and two activities of our
// own, "iCloud" then "iTunes", as a popover at a bar button.
//
//   auto share = std::make_shared<IMShareController>();
//   share->setFormat("pnga"); share->setDataPath(path); share->setSketch(canvas);
//   share->setCompleted([] { ... });        // runs once when the sheet closes
//   share->presentFromViewController(screen, shareButton);
#include <functional>
#include <memory>
#include <string>

class SketchView;
class UIActivityViewController;
class UIBarButtonItem;
class UIViewController;

class IMShareController : public std::enable_shared_from_this<IMShareController> {
 public:
  const std::string& dataPath() const { return dataPath_; }
  void setDataPath(std::string p) { dataPath_ = std::move(p); }
  const std::string& format() const { return format_; }
  void setFormat(std::string f) { format_ = std::move(f); }
  std::shared_ptr<SketchView> sketch() const { return sketch_.lock(); }
  void setSketch(const std::shared_ptr<SketchView>& s) { sketch_ = s; }
  const std::function<void()>& completed() const { return completed_; }
  void setCompleted(std::function<void()> c) { completed_ = std::move(c); }
  // The sheet presented last (kept while this controller lives).
  const std::shared_ptr<UIActivityViewController>& activityController() const { return sheet_; }

  // Builds the sheet and presents it from `controller`, animated. When it
  // closes, whatever the user did, `completed` runs and is cleared.
  void presentFromViewController(const std::shared_ptr<UIViewController>& controller,
                                 const std::shared_ptr<UIBarButtonItem>& barButton);

 private:
  std::string dataPath_;
  std::string format_;
  std::weak_ptr<SketchView> sketch_;
  std::function<void()> completed_;
  std::shared_ptr<UIActivityViewController> sheet_;
};

#pragma once
// The one progress display of long document work (migrations of legacy
// slots, files and brushes). Storage sits below the panels that draw it,
// so the application installs a presenter (the activity display); until
// one is installed the label is logged and progress only remembered.
// Main thread only: the workers queue their calls on the main queue.
//
//   IMDocumentProgress::show(window, "Migrating files...", true);
//   IMDocumentProgress::setProgress(0.5f);
//   IMDocumentProgress::remove(true);
#include <memory>
#include <string>

class UIView;

class IMDocumentProgress {
 public:
  class Presenter {
   public:
    virtual ~Presenter() = default;
    // Shows the display with a progress bar over the view (forced over the
    // whole screen when asked).
    virtual void show(const std::shared_ptr<UIView>& over, const std::string& label, bool fullScreen) = 0;
    virtual void setProgress(float progress) = 0;
    virtual void remove(bool animated) = 0;
  };

  static void setPresenter(std::shared_ptr<Presenter> presenter);
  static void show(const std::shared_ptr<UIView>& over, const std::string& label, bool fullScreen);
  static void setProgress(float progress);
  static void remove(bool animated);
  // Whether a display is up (shown and not yet removed).
  static bool showing();
};

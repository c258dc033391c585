#pragma once
// The "Add Brush" screen as the tool panels see it: what its rows and
// downloads call back, and the hook that makes it. The screen is the
// community's shared-brush browser, a library above the panels, which
// fills the hook at launch (BrushDownloadTable::install); until then make()
// gives nullptr and a panel opens nothing.
//
//   auto screen = BrushDownloadScreen::make(downloads, 0, "Add Brush");
//   if (screen) panel->navigationController()->pushViewController(screen, true);
#include <functional>
#include <memory>
#include <string>

class UIViewController;

// What the screen tells the panel that opened it.
class BrushDownloadTableDelegate {
 public:
  virtual ~BrushDownloadTableDelegate() = default;
  virtual void brushDownloadCreateFromPhoto() = 0;
  virtual void brushDownloadCreateFromSelection() = 0;
  // A downloaded brush file and the brush's title.
  virtual void brushDownloadSelected(const std::string& path, const std::string& name) = 0;
};

class BrushDownloadScreen {
 public:
  using Factory = std::function<std::shared_ptr<UIViewController>(std::weak_ptr<BrushDownloadTableDelegate> delegate,
                                                                   long mode, const std::string& title)>;
  BrushDownloadScreen() = delete;

  // A new screen calling back `delegate` (held weakly), or nullptr while no
  // factory is installed.
  static std::shared_ptr<UIViewController> make(std::weak_ptr<BrushDownloadTableDelegate> delegate, long mode,
                                                const std::string& title);
  // Installs the factory; nullptr removes it. Main thread only.
  static void setFactory(Factory factory);
};

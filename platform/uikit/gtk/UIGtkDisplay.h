#pragma once
// The toolkit's window on a desktop, over GTK 4: one GTK window shows the
// toolkit window's pixels (UIWindowFrame), copied to the screen where they
// changed at each tick of GTK's frame clock; its size is the toolkit
// window's, and a resize is the platform's change of size. The main run
// loop is served by GLib's main context on the same thread, so GTK events
// and the application's blocks and timers take turns on one loop.
//
//   UIGtkDisplay display;
//   if (!display.open(window, &error)) ...;   // no display: say so
//   display.setCloseHandler([] { ... });      // the window is closing
//   display.run();                            // until the window closes
//
// Only the desktop program uses this: tests and the main job stay headless.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowFrame.h"

class UIGtkInput;
class UIGtkClipboard;
struct _GtkWidget;
struct _GMainLoop;
struct _GSource;

class UIGtkDisplay {
 public:
  UIGtkDisplay();
  ~UIGtkDisplay();
  UIGtkDisplay(const UIGtkDisplay&) = delete;
  UIGtkDisplay& operator=(const UIGtkDisplay&) = delete;

  // Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY).
  static bool displayNamed();
  // Connects to the display and shows `window` in a GTK window titled
  // `title`; false with a message when there is no display to use.
  bool open(std::shared_ptr<UIWindow> window, const std::string& title, std::string* error);
  // Serves GTK and the main run loop until the window closed or the
  // display went away.
  void run();
  // Called once, when the user closes the window or the display goes away
  // (`lost`), before the window goes: the application saves here.
  void setCloseHandler(std::function<void(bool lost)> handler) { onClose_ = std::move(handler); }

  const std::shared_ptr<UIWindow>& window() const { return window_; }
  UIWindowFrame* frame() { return frame_.get(); }

 private:
  friend struct UIGtkDisplayCallbacks;
  void attachRunLoop();
  void frameTick();
  void close(bool lost);
  void applySize(int width, int height);

  std::shared_ptr<UIWindow> window_;
  std::unique_ptr<UIWindowFrame> frame_;
  std::unique_ptr<UIGtkInput> input_;
  std::unique_ptr<UIGtkClipboard> clipboard_;
  _GtkWidget* gtkWindow_ = nullptr;
  _GtkWidget* area_ = nullptr;
  _GMainLoop* loop_ = nullptr;
  _GSource* runLoopSource_ = nullptr;
  std::function<void(bool)> onClose_;
  bool closed_ = false;
};

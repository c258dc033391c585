#pragma once
// The general pasteboard as the desktop's clipboard, both ways: what the
// application copies (text, images as PNG) is offered to the desktop at
// once, and what another program copies is read into the pasteboard as
// soon as the desktop announces it, so the pasteboard's synchronous
// readers see it. Main thread only.
struct _GdkClipboard;

class UIGtkClipboard {
 public:
  explicit UIGtkClipboard(_GdkClipboard* clipboard);
  ~UIGtkClipboard();
  UIGtkClipboard(const UIGtkClipboard&) = delete;
  UIGtkClipboard& operator=(const UIGtkClipboard&) = delete;

 private:
  friend struct UIGtkClipboardCallbacks;
  _GdkClipboard* clipboard_;
  unsigned long changedHandler_ = 0;
};

/*
 * Keeps one replaceable callback for each thing the panels ask of the code above them. Each
 * accessor returns a reference to its own function-local static, which starts empty and is then
 * shared by the whole program, so assigning through the reference installs the answer. Calling an
 * empty std::function throws, so test the slot first.
 */
#include "panels/IMPanelHost.h"

std::function<UIEdgeInsets()>& IMPanelHost::desktopInsets() {
  static std::function<UIEdgeInsets()> f;
  return f;
}

std::function<void(UIEdgeInsets)>& IMPanelHost::setDesktopInsets() {
  static std::function<void(UIEdgeInsets)> f;
  return f;
}

std::function<std::shared_ptr<UIColor>()>& IMPanelHost::desktopWidgetColor() {
  static std::function<std::shared_ptr<UIColor>()> f;
  return f;
}

std::function<bool()>& IMPanelHost::desktopActive() {
  static std::function<bool()> f;
  return f;
}

std::function<std::shared_ptr<UIColor>()>& IMPanelHost::desktopBackground() {
  static std::function<std::shared_ptr<UIColor>()> f;
  return f;
}

std::function<std::shared_ptr<UIView>()>& IMPanelHost::popoverParentView() {
  static std::function<std::shared_ptr<UIView>()> f;
  return f;
}

std::function<NSAny(const std::string&)>& IMPanelHost::resourceJson() {
  static std::function<NSAny(const std::string&)> f;
  return f;
}

std::function<NSAny(const std::string&)>& IMPanelHost::resourceString() {
  static std::function<NSAny(const std::string&)> f;
  return f;
}

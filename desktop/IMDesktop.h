#pragma once
// The drawing desktop's shared state: the insets its panels keep clear and
// whether the drawing screen is the active screen. One object for the life
// of the process, made on first use; it answers the panels' questions.
#include <memory>

#include "platform/uikit/UIGeometry.h"

class IMDesktop {
 public:
  static std::shared_ptr<IMDesktop> sharedDesktop();

  UIEdgeInsets insets() const { return insets_; }
  void setInsets(UIEdgeInsets i) { insets_ = i; }
  bool active() const { return active_; }
  void setActive(bool a) { active_ = a; }

 private:
  UIEdgeInsets insets_{0, 0, 0, 0};
  bool active_ = false;
};

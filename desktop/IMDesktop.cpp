#include "desktop/IMDesktop.h"

#include "panels/IMPanelHost.h"

std::shared_ptr<IMDesktop> IMDesktop::sharedDesktop() {
  static std::shared_ptr<IMDesktop> desktop = [] {
    auto d = std::make_shared<IMDesktop>();
    std::weak_ptr<IMDesktop> weak = d;
    IMPanelHost::desktopInsets() = [weak] {
      auto d = weak.lock();
      return d ? d->insets() : UIEdgeInsets{0, 0, 0, 0};
    };
    IMPanelHost::desktopActive() = [weak] {
      auto d = weak.lock();
      return d && d->active();
    };
    return d;
  }();
  return desktop;
}

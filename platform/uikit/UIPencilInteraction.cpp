#include "platform/uikit/UIPencilInteraction.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/im_device.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

namespace {

UIPencilPreferredAction& preferred() {
  static UIPencilPreferredAction action = UIPencilPreferredActionSwitchEraser;
  return action;
}

// Every live interaction, to find those in the key window. Never freed:
// views that the application holds until exit still leave it then.
std::vector<std::weak_ptr<UIInteraction>>& registry() {
  static auto* all = new std::vector<std::weak_ptr<UIInteraction>>;
  return *all;
}

}  // namespace

UIPencilInteraction::UIPencilInteraction() = default;

UIPencilInteraction::~UIPencilInteraction() {
  std::erase_if(registry(), [](const std::weak_ptr<UIInteraction>& w) { return w.expired(); });
}

void UIPencilInteraction::didMoveToView(const std::shared_ptr<UIView>& view) {
  if (!view) return;
  auto& all = registry();
  auto self = weak_from_this();
  bool known = std::any_of(all.begin(), all.end(), [&](const auto& w) { return !w.owner_before(self) && !self.owner_before(w); });
  if (!known) all.push_back(self);
}

UIPencilPreferredAction UIPencilInteraction::preferredTapAction() { return preferred(); }
void UIPencilInteraction::setPreferredTapAction(UIPencilPreferredAction action) { preferred() = action; }

int UIPencilInteraction::simulateDoubleTap() {
  if (im_device_profile().idiom != ImDeviceIdiom::Pad) return 0;
  auto app = UIApplication::sharedApplication();
  auto key = app ? app->keyWindow() : nullptr;
  if (!key) return 0;
  std::vector<std::shared_ptr<UIPencilInteraction>> hearing;
  for (auto& weak : registry()) {
    auto p = std::static_pointer_cast<UIPencilInteraction>(weak.lock());
    auto view = p ? p->view() : nullptr;
    if (p && p->enabled_ && view && view->window() == key) hearing.push_back(p);
  }
  for (auto& p : hearing)
    if (auto d = p->delegate()) d->pencilInteractionDidTap(*p);
  return static_cast<int>(hearing.size());
}

#pragma once
// The root screen shown whenever the user is not drawing: the gallery, the
// community browser and the co-op drawings, each in its own navigation
// controller. The set of tabs follows the "community_access" default; when
// that default changes the controller asks for a fresh root rather than
// rebuilding itself.
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UITabBarController.h"

// Asks the application delegate to show a fresh set of tabs.
inline constexpr const char* IMAppHomeNotification = "IMAppHomeNotification";

class SkTabController : public UITabBarController {
 public:
  static std::shared_ptr<SkTabController> make() { return std::make_shared<SkTabController>(); }
  ~SkTabController() override;
  std::string className() const override { return "SkTabController"; }

  void viewDidLoad() override;
  void handleThemeChanged();
  // Shows the Community tab; a page string also pops it to the browser and
  // loads that page there.
  void handleWebNavigateWithNotif(const NSAny& object);

 private:
  void observe();
  void communityAccessMayHaveChanged();

  NSAny communityAccess_;
  bool observing_ = false;
};

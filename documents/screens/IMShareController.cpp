#include "documents/screens/IMShareController.h"

#include "documents/screens/ITunesActivity.h"
#include "documents/screens/SketchProvider.h"
#include "documents/screens/iCloudDriveActivity.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIPopoverPresentationController.h"

void IMShareController::presentFromViewController(const std::shared_ptr<UIViewController>& controller,
                                                  const std::shared_ptr<UIBarButtonItem>& barButton) {
  auto provider = std::make_shared<SketchProvider>(dataPath_);
  provider->setFormat(format_);
  provider->setSketch(sketch_.lock());
  auto icloud = std::make_shared<iCloudDriveActivity>();
  icloud->setFormat(format_);
  icloud->setProvider(provider);
  auto itunes = std::make_shared<ITunesActivity>();
  itunes->setFormat(format_);
  itunes->setProvider(provider);
  sheet_ = UIActivityViewController::make({UIActivityItem(provider)}, {icloud, itunes});
  sheet_->setModalPresentationStyle(UIModalPresentationPopover);
  sheet_->popoverPresentationController()->setBarButtonItem(barButton);
  std::weak_ptr<IMShareController> weak = weak_from_this();
  sheet_->setCompletionWithItemsHandler([weak](const std::string&, bool, const std::vector<NSAny>&, const NSErrorPtr&) {
    auto self = weak.lock();
    if (!self || !self->completed_) return;
    auto completed = std::move(self->completed_);
    self->completed_ = nullptr;
    completed();
  });
  if (controller) controller->presentViewController(sheet_, true);
}

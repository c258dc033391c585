// The launch hook-up of the document layer (see the header).
#include "app/AppDocuments.h"

#include <string>

#include "app/AppDelegate.h"
#include "community/BrushDownloadTable.h"
#include "community/IMUploadViewController.h"
#include "documents/IMDocumentProgress.h"
#include "documents/Util.h"
#include "documents/screens/iCloudDriveActivity.h"
#include "gallery/IMDocumentPicker.h"
#include "panels/ActivityView.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/ToolPresets.h"

namespace {

// Lets document code drive the panels' activity display through an interface it declares itself.
// It holds no state: each call goes to the one shared ActivityView.
class ActivityProgress : public IMDocumentProgress::Presenter {
 public:
  void show(const std::shared_ptr<UIView>& over, const std::string& label, bool fullScreen) override {
    // The last argument asks for a progress display, so that later setProgress calls have
    // something to move.
    ActivityView::showActivityForView(over, label, true);
    // Applied after the display has been put up, since it changes the one now showing.
    if (fullScreen) ActivityView::forceFullScreen();
  }
  void setProgress(float progress) override { ActivityView::setProgress(progress); }
  void remove(bool animated) override { ActivityView::removeViewAnimated(animated); }
};

}  // namespace

void AppDocuments::connect() {
  ToolPresets::install();
  IMParams::install();
  BrushDownloadTable::install();
  IMUploadViewController::installBrushUpload();
  IMDocumentProgress::setPresenter(std::make_shared<ActivityProgress>());
  // The share sheet's "iCloud" activity exports through the document
  // picker, presented from the current root controller.
  iCloudDriveActivity::setExporter([](const std::string& path, std::function<void()> completion) {
    // The root controller is fetched when an export starts, not when this is installed, because
    // the launch replaces the loading screen with another root.
    IMDocumentPicker::exportPath(path, AppDelegate::shared()->viewController(), std::move(completion));
  });
}

// The launch calls this on its own queue, not on the main thread, and opens the slot library only
// after it returns.
void AppDocuments::migrate(const std::shared_ptr<UIView>& rootView) { Util::migrateDocumentsWithRootView(rootView); }

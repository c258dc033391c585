// The brush upload sheet the tool panels ask for: an upload sheet in brush
// mode, filled from the panel's BrushUpload, in a themed navigation
// controller presented as a form sheet.
#include "community/IMUploadNavController.h"
#include "community/IMUploadViewController.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UINavigationBar.h"
#include "toolsettings/BrushUploadScreen.h"

void IMUploadViewController::installBrushUpload() {
  BrushUploadScreen::setFactory([](BrushUpload upload) -> std::shared_ptr<UIViewController> {
    auto sheet = make();
    sheet->setMode(kModeBrush);
    sheet->setDataTitle(upload.title);
    sheet->setDataDescription(upload.description);
    sheet->setDataVersion(upload.version);
    sheet->setPreviewData(upload.preview);
    sheet->setUuid(upload.uuid);
    sheet->setDataBlock([files = std::move(upload.files)](NSAny&) { return files ? files() : NSAny(); });
    sheet->setPostUploadBlock([uploaded = std::move(upload.uploaded)](const NSAny&, const NSAny& message) {
      if (uploaded) uploaded(message);
    });
    auto nav = IMUploadNavController::make(sheet);
    IMStyle::styleNavigationBar(*nav->navigationBar());
    nav->setModalPresentationStyle(UIModalPresentationFormSheet);
    return nav;
  });
}

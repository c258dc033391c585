#include "documents/IMPrinter.h"

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPrintInteractionController.h"

bool IMPrinter::printImageWithImage(const std::shared_ptr<UIImage>& image) {
  auto controller = UIPrintInteractionController::sharedPrintController();
  auto info = UIPrintInfo::printInfo();
  info->setJobName("Inkmoor Sketch");
  info->setOutputType(UIPrintInfoOutputPhoto);
  controller->setPrintInfo(info);
  controller->setPrintingItem(NSAny::object(image));
  return controller->presentAnimated(true, nullptr);
}

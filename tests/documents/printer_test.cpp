// Printing one image: the print panel holds a photo job named
// "Inkmoor Sketch" with the image as its item.
#include <gtest/gtest.h>

#include "documents/IMPrinter.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_bitmap_context.h"
#include "util/image.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPrintInteractionController.h"

namespace {

TEST(Printer, ShowsThePanelWithAPhotoJobOfTheImage) {
  im_set_main_thread();
  auto panel = UIPrintInteractionController::sharedPrintController();
  auto image = UIImage::imageWithCGImage(CGBitmapContextCreateImage(bitmap_context_create(4, 3)), 1);
  const int before = panel->presentationCount();
  ASSERT_TRUE(IMPrinter::printImageWithImage(image));
  EXPECT_TRUE(panel->isPresented());
  EXPECT_EQ(panel->presentationCount(), before + 1);
  ASSERT_TRUE(panel->printInfo());
  EXPECT_EQ(panel->printInfo()->jobName(), "Inkmoor Sketch");
  EXPECT_EQ(panel->printInfo()->outputType(), UIPrintInfoOutputPhoto);
  EXPECT_EQ(panel->printingItem().objectAs<UIImage>(), image);
  // A second job while the panel is up does not show.
  EXPECT_FALSE(IMPrinter::printImageWithImage(image));
  panel->finishPrinting(true);
  EXPECT_FALSE(panel->isPresented());
}

}  // namespace

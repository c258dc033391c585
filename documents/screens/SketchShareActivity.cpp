/*
 * Chooses between two image names by device idiom, so that an activity names both and leaves the
 * choice here.
 */
#include "documents/screens/SketchShareActivity.h"

#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"

std::shared_ptr<UIImage> SketchShareActivity::imageForIdiom(const std::string& pad, const std::string& phone) {
  const bool isPad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  return UIImage::imageNamed(isPad ? pad : phone);
}

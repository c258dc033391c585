#pragma once
// Prints one image through the platform's print panel, as a photo job
// named "Inkmoor Sketch". Main thread only; the panel's answer is not
// awaited.
#include <memory>

class UIImage;

class IMPrinter {
 public:
  IMPrinter() = delete;
  // Shows the print panel for the image; false when it could not show
  // (printing unavailable, a panel already up, no image).
  static bool printImageWithImage(const std::shared_ptr<UIImage>& image);
};

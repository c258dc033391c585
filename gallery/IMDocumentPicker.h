#pragma once
// A class-operation front over the platform's document picker and photo
// picker: pick an image file, pick a photo from the library, or export a
// file. One picker at a time: each request replaces the process-wide
// delegate object that keeps the picker's answer alive (so an earlier
// picker's answer is no longer delivered), and every ending of a picker
// clears it.
//
//   IMDocumentPicker::exportPath(tmpFile, controller, [] { ... });
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIGeometry.h"

class UIImage;
class UIViewController;
class IMDocumentPickerImpl;

class IMDocumentPicker {
 public:
  using Completion = std::function<void()>;
  // A path, or nil (cancelled).
  using PathBlock = std::function<void(const std::string* path)>;
  // The original image and the crop rectangle (zero without one), or nil
  // and the null rectangle (cancelled or swiped away).
  using PhotoBlock = std::function<void(const std::shared_ptr<UIImage>& image, CGRect crop)>;
  IMDocumentPicker() = delete;

  // Presents a document picker importing one image file from `controller`,
  // animated. Picked: the block gets the first picked file's path;
  // cancelled: nil; swiped away: the block does not run.
  static void pickImageWithBlock(PathBlock block, const std::shared_ptr<UIViewController>& controller);
  // Presents the photo-library picker as a form sheet from `controller`,
  // with editing allowed as asked. The controller dismisses it after a pick
  // or a cancel.
  static void pickPhotoWithBlock(PhotoBlock block, const std::shared_ptr<UIViewController>& controller,
                                 bool allowEdit);
  // Presents the export picker for the file at `path` from `controller`,
  // animated. Picked or cancelled: the file is removed (a failure to remove
  // is ignored) and `completion`, when given, runs. Dismissed by a swipe:
  // the file stays and nothing runs. Without a controller the picker ends
  // at once as a cancel.
  static void exportPath(const std::string& path, const std::shared_ptr<UIViewController>& controller,
                         Completion completion);
  static void exportPath(const std::string& path, const std::shared_ptr<UIViewController>& controller);

  // The delegate object of the picker that is up (none between pickers).
  static std::shared_ptr<IMDocumentPickerImpl> current();
  // Drops the current delegate object when it is `impl` (a picker ended).
  static void clearCurrent(const IMDocumentPickerImpl* impl);
};

#pragma once
// A class-operation front over the platform's document picker. Exporting a
// file presents the picker in export mode for it; when the user picks a
// place or cancels, the file is removed and the completion runs. One picker
// at a time: each request replaces the process-wide delegate object that
// keeps the picker's answer alive, and every ending of a picker clears it.
//
//   IMDocumentPicker::exportPath(tmpFile, controller, [] { ... });
#include <functional>
#include <memory>
#include <string>

class UIViewController;
class IMDocumentPickerImpl;

class IMDocumentPicker {
 public:
  using Completion = std::function<void()>;
  IMDocumentPicker() = delete;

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

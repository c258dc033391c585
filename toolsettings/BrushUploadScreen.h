#pragma once
// The community's upload sheet as the tool panels see it: what a brush
// upload carries and the hook that makes the sheet. The sheet belongs to
// the community client, a library above the panels, which fills the hook
// at launch (IMUploadViewController::installBrushUpload); until then make()
// gives nullptr and the panel uploads nothing.
//
//   BrushUpload upload{.title = name, .version = 3, .files = [zip] { return ...; }};
//   if (auto sheet = BrushUploadScreen::make(std::move(upload))) panel->presentViewController(sheet, true);
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"

class UIViewController;

// One brush to upload.
struct BrushUpload {
  std::string title;
  std::string description;
  int64_t version = 0;
  std::string uuid;
  NSAny preview;  // PNG data shown in the form
  // The files to send: part name to data.
  std::function<NSAny()> files;
  // After a successful upload, with the server's message (nil for none).
  std::function<void(const NSAny& message)> uploaded;
};

class BrushUploadScreen {
 public:
  using Factory = std::function<std::shared_ptr<UIViewController>(BrushUpload upload)>;
  BrushUploadScreen() = delete;

  // The sheet, ready to present, or nullptr while no factory is installed.
  static std::shared_ptr<UIViewController> make(BrushUpload upload);
  // Installs the factory; nullptr removes it. Main thread only.
  static void setFactory(Factory factory);
};

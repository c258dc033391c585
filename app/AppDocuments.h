#pragma once
// What the application gives the document layer at launch: the preset
// store the settings objects and migrations write to, and the progress
// display long document work shows. documents/ sits below the panels that
// draw the display, so it only declares the presenter; this fills it.
#include <memory>

class UIView;

class AppDocuments {
 public:
  // Installs the preset store, the activity display as the document
  // progress presenter and the document picker as the share sheet's
  // exporter. Idempotent.
  static void connect();
  // Runs the start-up migrations (version record, legacy slots and files,
  // built-in presets) before the save-slot library is opened; progress
  // shows over `rootView`, or the key window.
  static void migrate(const std::shared_ptr<UIView>& rootView);
};

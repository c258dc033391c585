#pragma once
// The analytics facade: events and errors by name, optionally with
// parameters. Nothing is collected; the calls stay so that the places
// that report remain marked.
#include <string>

#include "platform/foundation/ns_any.h"

class IMAnalytics {
 public:
  static void logEvent(const std::string& name);
  static void logEvent(const std::string& name, const NSDictionary& parameters);
  static void logError(const std::string& name);
  // Points the storage layers' reports (save-slot library) here.
  static void connectDocuments();
  // Points the canvas's reports here.
  static void connectCanvas();
  // Points the preset store's reports (failed preset saves) here.
  static void connectToolPresets();
  // Points the new-canvas dialog's reports here.
  static void connectNewSketch();
};

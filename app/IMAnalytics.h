#pragma once
// The analytics facade: events and errors by name, optionally with
// parameters. Nothing is collected; the calls stay so that the places
// that report remain marked.
#include <functional>
#include <string>

#include "platform/foundation/ns_any.h"

class IMAnalytics {
 public:
  static void configure();
  // Every name but "upload" and "uploadError" goes on to the form with
  // parameters (an empty dictionary).
  static void logEvent(const std::string& name);
  static void logEvent(const std::string& name, const NSDictionary& parameters);
  static void logError(const std::string& name);
  static void setUserId(const std::string& userId);
  static void logContentViewWithName(const std::string& name, const std::string& type, const std::string& contentId);
  // Test hook: sees every event that reaches the form with parameters.
  static std::function<void(const std::string& name, const NSDictionary& parameters)>& eventSink();
  // Points the storage layers' reports (save-slot library) here.
  static void connectDocuments();
  // Points the canvas's reports here.
  static void connectCanvas();
  // Points the preset store's reports (failed preset saves) here.
  static void connectToolPresets();
  // Points the new-canvas dialog's reports here.
  static void connectNewSketch();
};

// No-op analytics, and the hook-up of the reports of the save-slot library,
// the canvas, the preset store and the new-canvas dialog.
#include "app/IMAnalytics.h"

#include "canvas/SketchViewHost.h"
#include "documents/SketchSaveSlots.h"
#include "gallery/NewSketchViewController2.h"
#include "toolsettings/ToolPreset.h"

void IMAnalytics::configure() {}

void IMAnalytics::logEvent(const std::string& name) {
  if (name == "upload" || name == "uploadError") return;
  logEvent(name, NSAny::dictionary());
}

void IMAnalytics::logEvent(const std::string& name, const NSDictionary& parameters) {
  if (const auto& sink = eventSink()) sink(name, parameters);
}

void IMAnalytics::logError(const std::string&) {}

void IMAnalytics::setUserId(const std::string&) {}

void IMAnalytics::logContentViewWithName(const std::string&, const std::string&, const std::string&) {}

std::function<void(const std::string&, const NSDictionary&)>& IMAnalytics::eventSink() {
  static std::function<void(const std::string&, const NSDictionary&)> sink;
  return sink;
}

void IMAnalytics::connectDocuments() {
  SketchSaveSlots::setAnalyticsSink([](const std::string& name, bool isError) {
    if (isError) {
      logError(name);
    } else {
      logEvent(name);
    }
  });
}

void IMAnalytics::connectCanvas() {
  SketchViewHost::analyticsEvent() = [](const std::string& name, const NSAny& parameters) {
    if (parameters.isNil()) {
      logEvent(name);
    } else {
      logEvent(name, parameters);
    }
  };
  SketchViewHost::analyticsError() = [](const std::string& name) { logError(name); };
}

void IMAnalytics::connectToolPresets() {
  ToolPreset::setAnalyticsSink([](const std::string& name, const NSAny& parameters) { logEvent(name, parameters); });
}

void IMAnalytics::connectNewSketch() {
  NewSketchViewController2::setAnalyticsSink(
      [](const std::string& name, const NSAny& parameters) { logEvent(name, parameters); });
}

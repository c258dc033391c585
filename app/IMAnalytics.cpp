// No-op analytics, and the hook-up of the save-slot library's reports.
#include "app/IMAnalytics.h"

#include "documents/SketchSaveSlots.h"

void IMAnalytics::logEvent(const std::string&) {}

void IMAnalytics::logEvent(const std::string&, const NSDictionary&) {}

void IMAnalytics::logError(const std::string&) {}

void IMAnalytics::connectDocuments() {
  SketchSaveSlots::setAnalyticsSink([](const std::string& name, bool isError) {
    if (isError) {
      logError(name);
    } else {
      logEvent(name);
    }
  });
}

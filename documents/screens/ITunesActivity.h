#pragma once
// The "iTunes" share activity: copies the shared file into the public
// Documents folder (the one shared with a computer) under the export file
// name, atomically, then tells the user how to find it. A file that cannot
// be read or written ends the activity as failed, with an error alert, and
// leaves the folder as it was.
#include <memory>
#include <string>

#include "platform/uikit/UIActivity.h"

class SketchProvider;

class ITunesActivity : public UIActivity {
 public:
  static constexpr const char* kType = "com.inkmoor.activity.iTunes";

  const std::string& format() const { return format_; }
  void setFormat(std::string f) { format_ = std::move(f); }
  const std::shared_ptr<SketchProvider>& provider() const { return provider_; }
  void setProvider(std::shared_ptr<SketchProvider> p) { provider_ = std::move(p); }

  std::string activityType() const override { return kType; }
  std::string activityTitle() const override { return "iTunes"; }
  std::shared_ptr<UIImage> activityImage() const override;
  bool canPerformWithActivityItems(const std::vector<NSAny>&) override { return true; }
  void performActivity() override;

 private:
  std::string format_;
  std::shared_ptr<SketchProvider> provider_;
};

#pragma once
// The "iTunes" share activity: copies the shared file into the public
// Documents folder (the one shared with a computer) under the export file
// name, atomically, then tells the user how to find it. A file that cannot
// be read or written ends the activity as failed, with an error alert, and
// leaves the folder as it was.
#include <memory>
#include <string>

#include "documents/screens/SketchShareActivity.h"

class ITunesActivity : public SketchShareActivity {
 public:
  static constexpr const char* kType = "com.inkmoor.activity.iTunes";

  std::string activityType() const override { return kType; }
  std::string activityTitle() const override { return "iTunes"; }
  std::shared_ptr<UIImage> activityImage() const override;
  void performActivity() override;
};

#pragma once
// The "iCloud" share activity: hands the shared file to the document
// picker in export mode. An item that is data (or an image, encoded as
// JPEG at 0.85 for "jpg" and PNG otherwise) is first written to the
// temporary folder under the export file name; when that write fails the
// activity ends as failed. The picker lives in a higher layer, so the
// application installs the exporter; with none installed nothing can be
// exported and the activity fails.
#include <functional>
#include <memory>
#include <string>

#include "documents/screens/SketchShareActivity.h"

class iCloudDriveActivity : public SketchShareActivity {
 public:
  static constexpr const char* kType = "com.inkmoor.activity.iCloudDrive";
  // Presents the picker for the file at the path; runs the completion once
  // the picker is done with it (picked or cancelled).
  using Exporter = std::function<void(const std::string& path, std::function<void()> completion)>;
  static void setExporter(Exporter exporter);

  std::string activityType() const override { return kType; }
  std::string activityTitle() const override { return "iCloud"; }
  std::shared_ptr<UIImage> activityImage() const override;
  void performActivity() override;

 private:
  // The file to export: the item's own file, or the item written to the
  // temporary folder; "" when it could not be written.
  std::string fileForItem(const NSAny& item) const;
};

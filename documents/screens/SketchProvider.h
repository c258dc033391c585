#pragma once
// The item the share sheet shares for a drawing: the file the drawing
// screen wrote, announced by its export format ("jpg", "png", "pnga",
// "psd", "inkmoor", "gif"), with a preview of the canvas as thumbnail.
// The format table (type identifier and file extension) lives here, and
// so does the file name the share activities give the file.
#include <memory>
#include <string>

#include "platform/uikit/UIActivity.h"

class SketchView;

class SketchProvider : public UIActivityItemProvider {
 public:
  explicit SketchProvider(const std::string& dataPath);

  const std::string& dataPath() const { return dataPath_; }
  void setDataPath(std::string p) { dataPath_ = std::move(p); }
  const std::string& format() const { return format_; }
  void setFormat(std::string f) { format_ = std::move(f); }
  std::shared_ptr<SketchView> sketch() const { return sketch_.lock(); }
  void setSketch(const std::shared_ptr<SketchView>& s) { sketch_ = s; }

  // The file URL of dataPath.
  NSAny item() override;
  std::string dataTypeIdentifierForActivityType(UIActivityViewController&, const std::string&) override;
  // The canvas preview with transparency, its longer side the suggested
  // width, turned automatically; none without a canvas.
  std::shared_ptr<UIImage> thumbnailImageForActivityType(UIActivityViewController&, const std::string&,
                                                         CGSize size) override;

  // "public.jpeg", "public.png", "com.adobe.photoshop-image",
  // "com.inkmoor.sketch"; "" for "gif" and unknown formats.
  static std::string typeIdentifierForFormat(const std::string& format);
  // "jpg", "png" (also for "pnga"), "psd", "inkmoor", "gif"; an unknown
  // format is its own extension.
  static std::string extensionForFormat(const std::string& format);
  // "<export name of the active slot>.<extension>"; with no active slot
  // the name is a new UUID in its file-name-safe form. Main thread.
  static std::string exportFileName(const std::string& format);

 private:
  std::string dataPath_;
  std::string format_;
  std::weak_ptr<SketchView> sketch_;
};

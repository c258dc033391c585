#pragma once
// What the two share activities of our own have in common: the export
// format and the provider of the shared file, an image chosen by idiom,
// and no precondition to perform.
#include <memory>
#include <string>

#include "platform/uikit/UIActivity.h"

class SketchProvider;

class SketchShareActivity : public UIActivity {
 public:
  const std::string& format() const { return format_; }
  void setFormat(std::string f) { format_ = std::move(f); }
  const std::shared_ptr<SketchProvider>& provider() const { return provider_; }
  void setProvider(std::shared_ptr<SketchProvider> p) { provider_ = std::move(p); }
  bool canPerformWithActivityItems(const std::vector<NSAny>&) override { return true; }

 protected:
  // The pad's image on a pad, the phone's otherwise.
  static std::shared_ptr<UIImage> imageForIdiom(const std::string& pad, const std::string& phone);

  std::string format_;
  std::shared_ptr<SketchProvider> provider_;
};

#pragma once
// One picture of the community full screen, zoomable; a tap hides or shows
// the bars around it. The community browser pushes it for image addresses.
#include <memory>
#include <string>

#include "platform/uikit/UIViewController.h"

class NSURL;
class PhotoZoomView;
class UIImage;

class OnlinePhotoViewController : public UIViewController {
 public:
  static std::shared_ptr<OnlinePhotoViewController> make() { return std::make_shared<OnlinePhotoViewController>(); }
  std::string className() const override { return "OnlinePhotoViewController"; }

  // Before the view loads: the picture it shows.
  void setUrl(const std::shared_ptr<NSURL>& url) { url_ = url; }
  const std::shared_ptr<NSURL>& url() const { return url_; }
  void setImageWithURL(const std::shared_ptr<NSURL>& url, const std::shared_ptr<UIImage>& placeholder);
  bool chromeHidden() const { return chromeHidden_; }
  // Hides or shows the status bar and fades the navigation bar.
  void toggleChrome(bool hide);
  const std::shared_ptr<PhotoZoomView>& photoView() const { return photoView_; }

  void loadView() override;
  bool prefersStatusBarHidden() const override { return true; }
  bool prefersHomeIndicatorAutoHidden() const { return true; }

 private:
  bool chromeHidden_ = false;
  std::shared_ptr<PhotoZoomView> photoView_;
  std::shared_ptr<NSURL> url_;
};

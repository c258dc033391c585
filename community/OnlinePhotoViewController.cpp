// The photo view fills the screen and loads the address as soon as the
// view is made; the toggle block holds the screen weakly.
#include "community/OnlinePhotoViewController.h"

#include "panels/IMStyle.h"
#include "platform/foundation/ns_url.h"
#include "platform/photobrowser/PhotoZoomView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"

void OnlinePhotoViewController::loadView() {
  UIViewController::loadView();
  // The bounds at load time are only a start; the resizing mask makes the photo follow later size
  // changes.
  photoView_ = PhotoZoomView::make(view()->bounds());
  photoView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  photoView_->setBackgroundColor(IMStyle::color("$body-bg"));
  setImageWithURL(url_, nullptr);
  view()->addSubview(photoView_);
  std::weak_ptr<OnlinePhotoViewController> weak =
      std::static_pointer_cast<OnlinePhotoViewController>(sharedController());
  // Each call inverts the state stored by the last toggleChrome.
  photoView_->setToggleBlock([weak] {
    if (auto me = weak.lock()) me->toggleChrome(!me->chromeHidden_);
  });
}

void OnlinePhotoViewController::setImageWithURL(const std::shared_ptr<NSURL>& url,
                                                const std::shared_ptr<UIImage>& placeholder) {
  // Before loadView there is no photo view and the call does nothing, so an address for the first
  // load has to come through setUrl. A null address is passed on as an empty string.
  if (photoView_) photoView_->setImageWithURL(url ? url->absoluteString() : std::string(), placeholder);
}

// The state is stored at once, not when the fade ends, so a second tap during the 0.25 seconds
// turns it back.
void OnlinePhotoViewController::toggleChrome(bool hide) {
  chromeHidden_ = hide;
  std::weak_ptr<UINavigationController> nav = navigationController();
  UIView::animateWithDuration(0.25, [hide, nav] {
    UIApplication::sharedApplication()->setStatusBarHidden(hide);
    if (auto n = nav.lock()) n->navigationBar()->setAlpha(hide ? 0 : 1);
  });
}

#pragma once
// The community TV's portrait screen: the feed's sketches as a grid of
// thumbnails, the feed chooser behind a bar button (a popover on tablets,
// pushed on phones). A tapped thumbnail asks for the sketch's community
// page; whoever hosts the grid opens it.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_notification_center.h"
#include "platform/photobrowser/PhotoThumbsViewController.h"

class IMTVDataSource;
class UIBarButtonItem;
class UIPopoverController;

class IMTVThumbsViewController : public PhotoThumbsViewController {
 public:
  IMTVThumbsViewController() = default;
  ~IMTVThumbsViewController() override;
  // Observes the data source's notifications.
  static std::shared_ptr<IMTVThumbsViewController> make();
  std::string className() const override { return "IMTVThumbsViewController"; }

  const std::shared_ptr<IMTVDataSource>& imDataSource() const { return imDataSource_; }
  // Also the grid's photo data source.
  void setImDataSource(const std::shared_ptr<IMTVDataSource>& source);
  const std::shared_ptr<UIPopoverController>& popover() const { return popover_; }
  const std::shared_ptr<UIBarButtonItem>& changeFeedItem() const { return changeFeedItem_; }

  void onSketchesChanged(const NSNotification* note = nullptr);
  void onSketchesExtended(const NSNotification* note = nullptr);
  void onSketchDataChanged(const NSNotification*) {}

  // The bar button: opens the chooser, or closes it when it shows.
  void changeFeedTapped();
  void closeTapped();
  void didSelectThumbAtIndex(long index) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillTransitionToSize(CGSize size) override;
  bool prefersStatusBarHidden() const override { return true; }

 private:
  std::shared_ptr<IMTVThumbsViewController> self();

  std::shared_ptr<UIPopoverController> popover_;
  std::shared_ptr<IMTVDataSource> imDataSource_;
  std::shared_ptr<UIBarButtonItem> changeFeedItem_;
};

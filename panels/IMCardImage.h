#pragma once
// The "image" card: an image view showing "src" — a remote address
// (starting with "http", loaded through the image download cache), the
// name of an image among the application's resources, or an image object
// from the scope — optionally tinted by "color", hidden while "hidden"
// holds, and "scale" times the card's size about its centre.
//
// The card remembers the last address it started to load, so refreshes
// with the same address do not load again; a load that completes for an
// address the card no longer shows is dropped, so a slow old image never
// replaces a newer one.
#include <memory>
#include <optional>
#include <string>

#include "panels/IMCard.h"
#include "platform/uikit/UIGeometry.h"

class ImageDownloadCache;
class UIColor;
class UIImage;
class UIImageView;

class IMCardImage : public IMCard {
 public:
  ~IMCardImage() override;
  std::string className() const override { return "IMCardImage"; }
  std::string cardType() const override { return "image"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void layoutSubviews() override;
  void dumpInto(NSAny& entry) const override;

  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::optional<std::string>& currentImageUrl() const { return currentImageUrl_; }
  float scale() const { return scale_; }
  UIViewContentMode contentMode() const { return contentMode_; }

  // The cache the cards load remote images through: the process-wide one,
  // made on first use in the caches folder (and emptied with the other
  // network caches) when nobody set one.
  static std::shared_ptr<ImageDownloadCache> imageCache();
  // The image of that name among the application's resources, or nil.
  static std::shared_ptr<UIImage> resourceImage(const std::string& name);

 private:
  void showRemote(const std::string& url);
  // Replaces the image view by a new one showing `image` (tinted).
  void showImage(const std::shared_ptr<UIImage>& image);
  void makeImageView();
  void dropImageView();
  std::shared_ptr<UIImage> tinted(const std::shared_ptr<UIImage>& image) const;

  std::shared_ptr<UIImageView> imageView_;
  std::string src_;
  std::string hidden_;
  std::shared_ptr<UIColor> color_;
  UIViewContentMode contentMode_ = UIViewContentModeScaleAspectFit;
  float scale_ = 1;
  std::optional<std::string> currentImageUrl_;
};

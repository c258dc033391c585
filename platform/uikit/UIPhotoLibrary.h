#pragma once
// The photo library as the application writes to it: images and image
// data land as files in a folder the test chooses, and the test can make
// the next writes fail. Completions run on the main queue, as the
// platform's do.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"

class UIImage;

enum PHAuthorizationStatus {
  PHAuthorizationStatusNotDetermined,
  PHAuthorizationStatusRestricted,
  PHAuthorizationStatusDenied,
  PHAuthorizationStatusAuthorized,
};

class UIPhotoLibrary {
 public:
  static std::shared_ptr<UIPhotoLibrary> sharedPhotoLibrary();

  // Where saved photos go (a temporary folder until set).
  const std::string& folder() const { return folder_; }
  // The folder in use: the one set, else "Photos" in the temporary folder.
  // The image picker shows its images.
  std::string photosFolder() const;
  void setFolder(std::string f) { folder_ = std::move(f); }
  // Makes writes fail with `error` (null: writes work again).
  void setFailure(NSErrorPtr error) { failure_ = std::move(error); }
  PHAuthorizationStatus authorizationStatus() const { return status_; }
  void setAuthorizationStatus(PHAuthorizationStatus s) { status_ = s; }
  void requestAuthorization(std::function<void(PHAuthorizationStatus)> handler);

  // Saves encoded image data ("public.png", "public.jpeg" …).
  void saveImageData(const NSBytes& data, const std::string& typeIdentifier,
                     std::function<void(bool success, const NSErrorPtr& error)> completion);
  // Saves a copy of the movie file at `path`; the completion (main queue)
  // gets the error or null.
  void saveVideoAtPath(const std::string& path, std::function<void(const NSErrorPtr& error)> completion);
  // Saves an image as PNG.
  void saveImage(const std::shared_ptr<UIImage>& image, std::function<void(const NSErrorPtr& error)> completion);
  // Files saved so far.
  const std::vector<std::string>& savedFiles() const { return saved_; }

 private:
  // Writes the file; the error when it cannot.
  NSErrorPtr write(const NSBytes& data, const std::string& extension);
  // Where the next saved file goes, or the error when nothing may be saved.
  NSErrorPtr nextPath(const std::string& extension, std::string* path) const;

  std::string folder_;
  NSErrorPtr failure_;
  PHAuthorizationStatus status_ = PHAuthorizationStatusAuthorized;
  std::vector<std::string> saved_;
};

// Error domain of the older photo-library interface; code −3310 when the
// user has not allowed access.
inline constexpr const char* ALAssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";

// Whether the photo library can take the movie at `path` (an existing
// QuickTime or MPEG-4 file).
bool UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& path);
// Saves a copy of the movie; the completion (main queue) gets the error or null.
void UISaveVideoAtPathToSavedPhotosAlbum(const std::string& path,
                                         std::function<void(const NSErrorPtr& error)> completion);

// The platform's one-call form: saves `image`; the completion gets the
// error or null.
void UIImageWriteToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image,
                                    std::function<void(const NSErrorPtr& error)> completion);

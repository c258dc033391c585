#include "platform/uikit/UIPhotoLibrary.h"

#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIImage.h"

std::shared_ptr<UIPhotoLibrary> UIPhotoLibrary::sharedPhotoLibrary() {
  static auto shared = std::make_shared<UIPhotoLibrary>();
  return shared;
}

void UIPhotoLibrary::requestAuthorization(std::function<void(PHAuthorizationStatus)> handler) {
  if (status_ == PHAuthorizationStatusNotDetermined) status_ = PHAuthorizationStatusAuthorized;
  auto status = status_;
  dispatch_async(dispatch_get_main_queue(), [handler, status] {
    if (handler) handler(status);
  });
}

std::string UIPhotoLibrary::photosFolder() const {
  return folder_.empty() ? NSString::stringByAppendingPathComponent(NSTemporaryDirectory(), "Photos") : folder_;
}

NSErrorPtr UIPhotoLibrary::nextPath(const std::string& extension, std::string* path) const {
  if (failure_) return failure_;
  if (status_ != PHAuthorizationStatusAuthorized)
    return NSError::errorWithDomain("PHPhotosErrorDomain", 3311, "Access to the photo library is denied");
  std::string dir = photosFolder();
  NSFileManager::defaultManager()->createDirectoryAtPath(dir, true);
  *path = NSString::stringByAppendingPathComponent(dir, "IMG_" + std::to_string(saved_.size() + 1) + "." + extension);
  return nullptr;
}

NSErrorPtr UIPhotoLibrary::write(const NSBytes& data, const std::string& extension) {
  std::string path;
  if (NSErrorPtr refused = nextPath(extension, &path)) return refused;
  if (data.empty()) return NSError::errorWithDomain(NSCocoaErrorDomain, -1, "There is no image to save");
  NSErrorPtr error;
  if (!ns_data_write_to_file(data, path, true, &error)) {
    im_log("UIPhotoLibrary: cannot write %s", path.c_str());
    return error ? error : NSError::errorWithDomain(NSCocoaErrorDomain, 642, "The photo could not be saved");
  }
  saved_.push_back(path);
  return nullptr;
}

void UIPhotoLibrary::saveVideoAtPath(const std::string& source, std::function<void(const NSErrorPtr&)> completion) {
  std::string path;
  NSErrorPtr error = nextPath(NSString::pathExtension(source), &path);
  if (!error && !NSFileManager::defaultManager()->copyItemAtPath(source, path, &error)) {
    im_log("UIPhotoLibrary: cannot copy %s", source.c_str());
    if (!error) error = NSError::errorWithDomain(NSCocoaErrorDomain, 642, "The video could not be saved");
  }
  if (!error) saved_.push_back(path);
  dispatch_async(dispatch_get_main_queue(), [completion, error] {
    if (completion) completion(error);
  });
}

void UIPhotoLibrary::saveImageData(const NSBytes& data, const std::string& typeIdentifier,
                                   std::function<void(bool, const NSErrorPtr&)> completion) {
  std::string ext = typeIdentifier == "public.jpeg" ? "jpg" : typeIdentifier == "com.compuserve.gif" ? "gif" : "png";
  auto error = write(data, ext);
  dispatch_async(dispatch_get_main_queue(), [completion, error] {
    if (completion) completion(error == nullptr, error);
  });
}

void UIPhotoLibrary::saveImage(const std::shared_ptr<UIImage>& image,
                               std::function<void(const NSErrorPtr&)> completion) {
  NSBytes bytes;
  if (image) {
    NSAny png = UIImagePNGRepresentation(image);
    if (png.isData()) bytes = png.bytes();
  }
  auto error = write(bytes, "png");
  dispatch_async(dispatch_get_main_queue(), [completion, error] {
    if (completion) completion(error);
  });
}

void UIImageWriteToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image,
                                    std::function<void(const NSErrorPtr&)> completion) {
  UIPhotoLibrary::sharedPhotoLibrary()->saveImage(image, std::move(completion));
}

bool UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& path) {
  bool directory = false;
  if (!NSFileManager::defaultManager()->fileExistsAtPath(path, &directory) || directory) return false;
  const std::string ext = NSString::lowercaseString(NSString::pathExtension(path));
  return ext == "mov" || ext == "mp4" || ext == "m4v";
}

void UISaveVideoAtPathToSavedPhotosAlbum(const std::string& path, std::function<void(const NSErrorPtr& error)> completion) {
  UIPhotoLibrary::sharedPhotoLibrary()->saveVideoAtPath(path, std::move(completion));
}

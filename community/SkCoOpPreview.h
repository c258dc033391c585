#pragma once
// A co-op's sheet: its picture, description and author, "View Co-op
// Gallery" (the community app's gallery page of the co-op) and "Download",
// which asks the service for the document's length, downloads it with a
// progress bar and imports it into a new save slot that then opens. The
// download ends in the new sketch or in the "Error" alert, never in a bar
// left standing without word.
#include <atomic>
#include <cstdint>
#include <memory>

#include "community/CoOpInfo.h"
#include "platform/net/NSURLSessionDelegate.h"
#include "platform/uikit/UIViewController.h"

class IMButton;
class NSURLSession;
class NSURLSessionDownloadTask;
class UIImageView;
class UILabel;
class UIProgressView;
class UITextView;

class SkCoOpPreview : public UIViewController, public NSURLSessionDelegate {
 public:
  explicit SkCoOpPreview(CoOpInfo info);
  static std::shared_ptr<SkCoOpPreview> make(CoOpInfo info) { return std::make_shared<SkCoOpPreview>(std::move(info)); }
  std::string className() const override { return "SkCoOpPreview"; }

  const CoOpInfo& info() const { return info_; }
  const std::shared_ptr<UIImageView>& image() const { return image_; }
  const std::shared_ptr<UIImageView>& avatar() const { return avatar_; }
  const std::shared_ptr<UILabel>& nickname() const { return nickname_; }
  const std::shared_ptr<UITextView>& textView() const { return textView_; }
  const std::shared_ptr<IMButton>& buttonDownload() const { return buttonDownload_; }
  const std::shared_ptr<IMButton>& buttonGallery() const { return buttonGallery_; }
  const std::shared_ptr<UIProgressView>& progressView() const { return progressView_; }
  const std::shared_ptr<UILabel>& progressLabel() const { return progressLabel_; }
  const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask() const { return downloadTask_; }
  int64_t downloadSize() const { return downloadSize_; }
  // The document and the gallery page of the co-op.
  std::string documentAddress() const;
  std::string galleryAddress() const;

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  void handleCancel();
  void handleDownload();
  void handleGallery();

  // The download session's reports (on its delegate queue).
  void didWriteData(NSURLSession&, NSURLSessionDownloadTask&, int64_t bytesWritten, int64_t totalBytesWritten,
                    int64_t totalBytesExpectedToWrite) override;
  void didFinishDownloadingToURL(NSURLSession&, NSURLSessionDownloadTask&,
                                 const std::shared_ptr<NSURL>& location) override;
  void didCompleteWithError(NSURLSession&, NSURLSessionTask&, const NSErrorPtr& error) override;

 private:
  std::shared_ptr<SkCoOpPreview> self();
  void buildViews();
  void layoutContent(CGFloat W, CGFloat H);
  void layoutProgress(CGFloat W, CGFloat H);
  void requestImages();
  void startDownload(int64_t announcedLength);
  void fadeOutContent();
  void showProgress(int64_t written, int64_t expected);
  void imported(const std::string& uuid);
  void failed();

  const CoOpInfo info_;
  std::shared_ptr<UIImageView> image_, avatar_;
  std::shared_ptr<UILabel> nickname_;
  std::shared_ptr<UITextView> textView_;
  std::shared_ptr<IMButton> buttonDownload_, buttonGallery_;
  bool imageDownloadKickedOff_ = false;
  bool downloadRequested_ = false;  // a second "Download" is ignored
  std::shared_ptr<NSURLSession> downloadSession_;
  std::shared_ptr<NSURLSessionDownloadTask> downloadTask_;
  std::atomic<int64_t> downloadSize_;
  std::atomic<bool> finished_{false};  // the file arrived (imported or refused)
  std::shared_ptr<UIProgressView> progressView_;
  std::shared_ptr<UILabel> progressLabel_;
};

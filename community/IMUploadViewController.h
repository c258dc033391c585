#pragma once
// The upload sheet: the community's upload form in a web view. The form
// collects title, description and options and hands its fields over by an
// "im://upload?…" link; the sheet then asks its creator for the files
// (`dataBlock`, on a background queue) and sends everything as one
// multipart request to the form's "url" — only ever an address of the
// community's app host. Cancel stops the upload, also one sent again after
// a device-authentication answer.
//
//   auto sheet = IMUploadViewController::make();
//   sheet->setMode(IMUploadViewController::kModeSketch);
//   sheet->setDataBlock([](NSAny& fields) { return NSAny::dictionary({{"sketchfile", doc}}); });
//   presenter->presentViewController(IMUploadNavController::make(sheet), true);
//
// Main thread only, but for the data block.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIViewController.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKUIDelegate.h"

class IMNetworkUpload;
class UIActivityIndicatorView;
class UILabel;
class UIProgressView;
class WKWebView;

class IMUploadViewController : public UIViewController, public WKNavigationDelegate, public WKUIDelegate {
 public:
  static constexpr int kModeBrush = 0;
  static constexpr int kModeSketch = 1;
  // Takes the upload fields (it may add to them) and gives the files to
  // send: a dictionary from part name to data.
  using DataBlock = std::function<NSAny(NSAny& fields)>;
  // The reply's "id" and "message".
  using PostUploadBlock = std::function<void(const NSAny& uploadId, const NSAny& message)>;
  using DrilldownBlock = std::function<void(const std::string& host)>;
  using TagSet = std::set<std::string>;

  IMUploadViewController();
  ~IMUploadViewController() override;
  static std::shared_ptr<IMUploadViewController> make() { return std::make_shared<IMUploadViewController>(); }
  // Makes the tool panels' brush uploads (BrushUploadScreen) sheets of
  // this kind, in a themed form-sheet navigation controller.
  static void installBrushUpload();
  std::string className() const override { return "IMUploadViewController"; }

  // --- Set by the creator ---
  int mode() const { return mode_; }
  void setMode(int mode) { mode_ = mode; }
  const std::string& dataTitle() const { return dataTitle_; }
  void setDataTitle(std::string title) { dataTitle_ = std::move(title); }
  const std::string& dataDescription() const { return dataDescription_; }
  void setDataDescription(std::string text) { dataDescription_ = std::move(text); }
  int64_t dataVersion() const { return dataVersion_; }
  void setDataVersion(int64_t version) { dataVersion_ = version; }
  const std::string& uuid() const { return uuid_; }
  void setUuid(std::string uuid) { uuid_ = std::move(uuid); }
  const NSAny& previewData() const { return previewData_; }
  void setPreviewData(NSAny png) { previewData_ = std::move(png); }
  const std::string& infoData() const { return infoData_; }
  void setInfoData(std::string info) { infoData_ = std::move(info); }
  const DataBlock& dataBlock() const { return dataBlock_; }
  void setDataBlock(DataBlock block) { dataBlock_ = std::move(block); }
  void setDoneBlock(std::function<void()> block) { doneBlock_ = std::move(block); }
  const PostUploadBlock& postUploadBlock() const { return postUploadBlock_; }
  void setPostUploadBlock(PostUploadBlock block) { postUploadBlock_ = std::move(block); }
  void setDrilldownBlock(DrilldownBlock block) { drilldownBlock_ = std::move(block); }
  // The tags chosen in the tag picker.
  const std::shared_ptr<TagSet>& tagSet() const { return tagSet_; }

  // --- Operations ---
  // Cancels a running upload, runs the done block and closes the sheet.
  void cancel();
  // Starts an upload with the form's fields (ignored while one runs).
  void prepareUploadWithParams(const NSAny& formFields);
  // Sends the upload fields and the prepared files.
  void performUploadWithParams(const NSAny& fields);
  // Reports a failed upload (the default text for nil) and reloads the form.
  void errorFromServer(const NSAny& message);
  // The form's address.
  std::string formAddress() const;

  // --- Parts a test reaches ---
  const std::shared_ptr<WKWebView>& webView() const { return webView_; }
  const std::shared_ptr<UILabel>& progressLabel() const { return progressLabel_; }
  const std::shared_ptr<UIProgressView>& progressView() const { return progressView_; }
  const std::shared_ptr<UIActivityIndicatorView>& activityIndicator() const { return indicator_; }
  const std::shared_ptr<IMNetworkUpload>& uploadTask() const { return upload_; }

  void loadView() override;
  void viewDidLoad() override;
  void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override;
  void webViewWebContentProcessDidTerminate(WKWebView&) override;
  void runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                          std::function<void()> completionHandler) override;
  void runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                            std::function<void(bool)> completionHandler) override;
  void runJavaScriptTextInputPanelWithPrompt(WKWebView&, const std::string& prompt, const std::string& defaultText,
                                             const WKFrameInfo&,
                                             std::function<void(std::optional<std::string>)> completionHandler) override;

 private:
  std::shared_ptr<IMUploadViewController> self();
  void buildProgressViews();
  bool handleAppLink(const std::shared_ptr<NSURL>& url);
  void showTags(const NSAny& list);
  void answerAuthentication(const std::shared_ptr<NSURL>& url);
  void showProgress(const std::string& label);
  NSAny uploadFields(const NSAny& formFields) const;
  void uploadFinished(const NSAny& reply);
  void close(std::function<void()> then);

  int mode_ = kModeBrush;
  std::string dataTitle_, dataDescription_, uuid_, infoData_;
  int64_t dataVersion_ = 0;
  NSAny previewData_;
  DataBlock dataBlock_;
  std::function<void()> doneBlock_;
  PostUploadBlock postUploadBlock_;
  DrilldownBlock drilldownBlock_;
  std::shared_ptr<TagSet> tagSet_ = std::make_shared<TagSet>();

  std::shared_ptr<WKWebView> webView_;
  std::shared_ptr<UIActivityIndicatorView> indicator_;
  std::shared_ptr<UILabel> progressLabel_;
  std::shared_ptr<UIProgressView> progressView_;
  NSAny files_;
  std::shared_ptr<IMNetworkUpload> upload_;
};

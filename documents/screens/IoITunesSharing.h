#pragma once
// The file-sharing screen over the public Documents folder (the one a
// computer sees). Import mode lists what the user put there — folders that
// hold documents, zip archives, loose documents, newest first — and brings
// them into the library: a document at once, a folder or an archive as a
// background batch with a progress panel. Export mode writes the open
// drawing there as a single-file document under a typed name.
//
//   auto screen = std::make_shared<IoITunesSharing>();   // lists the folder
//   screen->setExporting(false);
//   parent->presentViewController(screen, true);
//
// The row list is built once, at creation. Archive members reach the
// importer only through IMZip's checks, streamed to a temporary file that
// is always removed; a member that fails a check counts as failed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"

class NSOperation;
class NSOperationQueue;
class SketchView;
class UIBarButtonItem;
class UIButton;
class UILabel;
class UINavigationBar;
class UIProgressView;

class IoITunesSharing : public UIViewController,
                        public UITableViewDataSource,
                        public UITableViewDelegate,
                        public UIAlertViewDelegate,
                        public UITextFieldDelegate {
 public:
  static constexpr CGFloat kRowHeight = 80;
  static constexpr const char* kDocumentExtension = "inkmoor";
  static constexpr const char* kArchiveExtension = "zip";

  IoITunesSharing();
  ~IoITunesSharing() override;
  std::string className() const override { return "IoITunesSharing"; }

  bool exporting() const { return exporting_; }
  void setExporting(bool e) { exporting_ = e; }
  const std::string& selectedFile() const { return selectedFile_; }
  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  void setSketchView(const std::shared_ptr<SketchView>& v) { sketchView_ = v; }
  const std::vector<std::string>& documents() const { return documents_; }
  const std::map<std::string, unsigned>& sketchCountForDirectory() const { return sketchCountForDirectory_; }
  const std::string& exportPath() const { return exportPath_; }
  const std::shared_ptr<NSOperationQueue>& queue() const { return queue_; }

  const std::shared_ptr<UINavigationBar>& navBar() const { return navBar_; }
  const std::shared_ptr<UIBarButtonItem>& navBarButton() const { return navBarButton_; }
  const std::shared_ptr<UITableView>& table() const { return table_; }
  const std::shared_ptr<UITextField>& textField() const { return textField_; }
  const std::shared_ptr<UIButton>& exportButton() const { return exportButton_; }
  const std::shared_ptr<UIView>& progressContainerView() const { return progressContainerView_; }
  const std::shared_ptr<UILabel>& progressLabel() const { return progressLabel_; }
  const std::shared_ptr<UIProgressView>& progressView() const { return progressView_; }

  // Whether the name has the document (archive) extension, in any case.
  static bool isDocumentName(const std::string& name);
  static bool isArchiveName(const std::string& name);
  // Archive members that count as documents: the document extension, and
  // not the "__MACOSX/." copies an archiver adds.
  static bool isArchivedDocument(const std::string& member);
  // The typed export name as a file name: "Untitled" when empty, the
  // document extension, and none of / \ ? % * | " < >.
  static std::string exportFileName(const std::string& typed);
  // A modification date in the full date style with a short time.
  static std::string dateText(const NSAny& date);

  void exportTapped();
  void cancelTapped();
  void doExport();
  void showProgressView();

  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload();

  long numberOfRowsInSection(UITableView&, long) override { return long(documents_.size()); }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style, NSIndexPath indexPath) override;
  CGFloat heightForRowAtIndexPath(UITableView&, NSIndexPath) override { return kRowHeight; }
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  void alertViewDidDismissWithButtonIndex(UIAlertView& alert, long index) override;
  bool textFieldShouldReturn(UITextField&) override;

 private:
  std::string entryPath(const std::string& name) const;
  void buildRows();
  void fillArchiveCell(const std::shared_ptr<UITableViewCell>& cell, long row, const std::string& name);
  void fillDocumentCell(const std::shared_ptr<UITableViewCell>& cell, long row, const std::string& name);
  void importDocument(const std::string& name);
  void askToCopy(const std::string& message);

  // The batch (IoITunesSharingImport.cpp).
  void startBatchImport();
  void endBackgroundTask();

  bool exporting_ = false;
  std::string selectedFile_;
  std::weak_ptr<SketchView> sketchView_;
  std::vector<std::string> documents_;
  std::map<std::string, unsigned> sketchCountForDirectory_;
  std::string importDirectory_;
  std::string exportPath_;
  std::shared_ptr<NSOperationQueue> queue_;
  UIBackgroundTaskIdentifier backgroundTask_ = UIBackgroundTaskInvalid;

  std::shared_ptr<UINavigationBar> navBar_;
  std::shared_ptr<UIBarButtonItem> navBarButton_;
  std::shared_ptr<UITableView> table_;
  std::shared_ptr<UITextField> textField_;
  std::shared_ptr<UIButton> exportButton_;
  std::shared_ptr<UIView> progressContainerView_;
  std::shared_ptr<UILabel> progressLabel_;
  std::shared_ptr<UIProgressView> progressView_;
};

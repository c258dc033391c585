#pragma once
// The document picker, answered by the test: importing or opening picks
// the files the test names; exporting or moving puts the given files into a
// folder the test names (as the chosen place) and reports their new paths.
// Every answer dismisses the picker before the delegate hears it.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIViewController.h"

class UIDocumentPickerViewController;

enum UIDocumentPickerMode {
  UIDocumentPickerModeImport,
  UIDocumentPickerModeOpen,
  UIDocumentPickerModeExportToService,
  UIDocumentPickerModeMoveToService,
};

class UIDocumentPickerDelegate {
 public:
  virtual ~UIDocumentPickerDelegate() = default;
  virtual void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&,
                                                    const std::vector<std::string>& /*paths*/) {}
  virtual void documentPickerWasCancelled(UIDocumentPickerViewController&) {}
};

class UIDocumentPickerViewController : public UIViewController {
 public:
  // A picker for files of `documentTypes` (import or open).
  UIDocumentPickerViewController(std::vector<std::string> documentTypes, UIDocumentPickerMode mode);
  // A picker that exports or moves the files at `paths`.
  UIDocumentPickerViewController(UIDocumentPickerMode mode, std::vector<std::string> paths);
  std::string className() const override { return "UIDocumentPickerViewController"; }

  UIDocumentPickerMode documentPickerMode() const { return mode_; }
  const std::vector<std::string>& documentTypes() const { return types_; }
  const std::vector<std::string>& exportedPaths() const { return paths_; }
  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool m) { multiple_ = m; }
  std::shared_ptr<UIDocumentPickerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIDocumentPickerDelegate>& d) { delegate_ = d; }

  // Import or open: picks `paths` (only the first without multiple selection).
  bool pickDocumentsAtPaths(std::vector<std::string> paths);
  // Export or move: copies (moves) the files into `folder`; on a failure
  // nothing is reported as picked and the delegate hears a cancellation.
  bool exportToFolder(const std::string& folder);
  void cancel();

 private:
  void answer(std::vector<std::string> picked, bool cancelled);

  UIDocumentPickerMode mode_;
  std::vector<std::string> types_, paths_;
  bool multiple_ = false;
  std::weak_ptr<UIDocumentPickerDelegate> delegate_;
  bool answered_ = false;
};

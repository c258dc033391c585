// The file-sharing screen: its rows, cells, single import, export and the
// alerts. Work that touches files runs on the screen's operation queue and
// comes back through the main queue; a cell's tag (its row) keeps a late
// result out of a cell that now shows another row.
#include "documents/screens/IoITunesSharing.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "canvas/SketchView.h"
#include "documents/IMZip.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UITableViewCell.h"

namespace {

constexpr CGFloat kWidth = 540, kHeight = 620, kMargin = 20;

// The cast keeps bytes above 127 from reaching tolower() as negative values, for which its
// behaviour is undefined.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Looks only at the names directly inside the folder; documents in nested folders are not counted.
unsigned countDocumentsInFolder(const std::string& folder) {
  unsigned n = 0;
  for (const auto& name : NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder))
    if (IoITunesSharing::isDocumentName(name)) ++n;
  return n;
}

}  // namespace

bool IoITunesSharing::isDocumentName(const std::string& name) {
  return lower(NSString::pathExtension(name)) == kDocumentExtension;
}

bool IoITunesSharing::isArchiveName(const std::string& name) {
  return lower(NSString::pathExtension(name)) == kArchiveExtension;
}

// rfind() with position 0 can match only at the start, so this is a prefix test: "art/a.inkmoor"
// counts, "__MACOSX/._a.inkmoor" does not.
bool IoITunesSharing::isArchivedDocument(const std::string& member) {
  return isDocumentName(member) && member.rfind("__MACOSX/.", 0) != 0;
}

// The typed extension is replaced rather than added to, so "cat.png" gives "cat.inkmoor".
// Forbidden characters are removed last, from the whole name, so "a/b" becomes "ab.inkmoor" and
// cannot point into a subfolder.
std::string IoITunesSharing::exportFileName(const std::string& typed) {
  const std::string name = typed.empty() ? "Untitled" : typed;
  std::string file =
      NSString::stringByAppendingPathExtension(NSString::stringByDeletingPathExtension(name), kDocumentExtension);
  std::erase_if(file, [](char c) { return std::string_view("/\\?%*|\"<>").find(c) != std::string_view::npos; });
  return file;
}

std::string IoITunesSharing::dateText(const NSAny& date) {
  // The platform counts seconds from the start of 2001 and time_t from 1970; the constant bridges
  // the two. Fractions of a second are cut off.
  const std::time_t t = std::time_t(date.timeIntervalSinceReferenceDate() + NSDate::kReferenceDateSince1970);
  std::tm local{};
  localtime_r(&t, &local);
  char text[96];
  std::strftime(text, sizeof text, "%A, %B %e, %Y at %l:%M %p", &local);
  std::string out(text);
  // %e and %l pad with a space; the platform's style does not.
  for (size_t at; (at = out.find("  ")) != std::string::npos;) out.erase(at, 1);
  if (auto at = out.find(", "); at != std::string::npos && out.compare(at + 2, 1, " ") == 0) out.erase(at + 2, 1);
  return out;
}

IoITunesSharing::IoITunesSharing() : queue_(std::make_shared<NSOperationQueue>()) { buildRows(); }

// Drops the operations still waiting. One already running goes on, which works because the blocks
// queued in this file hold the screen and its cells weakly.
IoITunesSharing::~IoITunesSharing() { queue_->cancelAllOperations(); }

std::string IoITunesSharing::entryPath(const std::string& name) const {
  return NSString::stringByAppendingPathComponent(Util::getPublicDocsDir(), name);
}

// Fills documents_ and, for folders, sketchCountForDirectory_. Having an entry in that map is what
// later marks a row as a folder, so the two must stay in step. An entry whose attributes cannot be
// read is left out.
void IoITunesSharing::buildRows() {
  auto fm = NSFileManager::defaultManager();
  std::vector<std::pair<double, std::string>> kept;
  for (const auto& name : fm->contentsOfDirectoryAtPath(Util::getPublicDocsDir())) {
    const std::string path = entryPath(name);
    const NSAny attributes = fm->attributesOfItemAtPath(path);
    if (!attributes) continue;
    const double modified = attributes[NSFileModificationDate].timeIntervalSinceReferenceDate();
    // The type is tested before the name, so a folder called "x.zip" is treated as a folder, and
    // one without documents is skipped.
    if (attributes[NSFileType].string() == NSFileTypeDirectory) {
      const unsigned count = countDocumentsInFolder(path);
      if (count == 0) continue;
      sketchCountForDirectory_[name] = count;
    } else if (!isArchiveName(name) && !isDocumentName(name)) {
      continue;
    }
    kept.emplace_back(modified, name);
  }
  // Newest first; the stable sort leaves entries with equal dates in the order the folder listing
  // gave them.
  std::stable_sort(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (auto& [date, name] : kept) documents_.push_back(std::move(name));
}

void IoITunesSharing::loadView() {
  auto root = UIView::make(CGRectMake(0, 0, kWidth, kHeight));
  navBar_ = UINavigationBar::make(CGRectMake(0, 0, kWidth, 44));
  navBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  textField_ = std::make_shared<UITextField>(CGRectMake(kMargin, 56, kWidth - 2 * kMargin, 36));
  textField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  const CGFloat tableTop = 104, buttonHeight = 44;
  // The height is 620 - 104 - 44 - 40 = 432, so the table ends at 536 and the button starts at
  // 556, one margin below it.
  table_ = UITableView::make(CGRectMake(0, tableTop, kWidth, kHeight - tableTop - buttonHeight - 2 * kMargin));
  table_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  exportButton_ = UIButton::buttonWithType(UIButtonTypeSystem);
  exportButton_->setFrame(CGRectMake(kMargin, kHeight - kMargin - buttonHeight, kWidth - 2 * kMargin, buttonHeight));
  exportButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  // Built here with its label and bar but not added to the root view, so it does not show yet.
  progressContainerView_ = UIView::make(table_->frame());
  progressLabel_ = UILabel::make(CGRectMake(kMargin, 120, kWidth - 2 * kMargin, 24));
  progressLabel_->setTextAlignment(NSTextAlignmentCenter);
  progressView_ = std::make_shared<UIProgressView>();
  progressView_->setFrame(CGRectMake(kMargin, 156, kWidth - 2 * kMargin, 4));
  progressContainerView_->addSubview(progressLabel_);
  progressContainerView_->addSubview(progressView_);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{table_, navBar_, textField_, exportButton_})
    root->addSubview(v);
  setView(root);
}

// Reads exporting_ for the titles, the text field and the layout, so setExporting() has to be
// called before the view loads. The screen must be owned by a shared_ptr, as shared_from_this()
// needs one. The button handlers hold it weakly because the screen owns the buttons.
void IoITunesSharing::viewDidLoad() {
  auto self = std::static_pointer_cast<IoITunesSharing>(shared_from_this());
  std::weak_ptr<IoITunesSharing> weak = self;
  view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  navigationItem().setTitle(exporting_ ? "Export to iTunes" : "Import from iTunes");
  navBarButton_ = UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
    if (auto s = weak.lock()) s->cancelTapped();
  });
  navigationItem().setLeftBarButtonItem(navBarButton_);
  navBar_->showItem(&navigationItem(), "", nullptr);
  IMStyle::styleNavigationBar(*navBar_);
  table_->layer()->setShadowOpacity(0.5f);
  table_->layer()->setShadowOffset(CGSizeMake(0, 0));
  table_->setRowHeight(kRowHeight);
  table_->setDataSource(self);
  table_->setDelegate(self);
  IMStyle::styleTableView(*table_);
  textField_->setPlaceholder("Sketch name");
  textField_->setDelegate(self);
  textField_->setHidden(!exporting_);
  if (!exporting_) {  // no name to type: the table starts under the bar
    CGRect frame = table_->frame();
    const CGFloat top = CGRectGetMaxY(navBar_->frame());
    // Moves the top edge up and keeps the bottom edge: with the bar ending at 44, the table goes
    // from 104 to 44 and its height from 432 to 492, still ending at 536. The progress container
    // takes the same frame so that it matches the table.
    frame.size.height += frame.origin.y - top;
    frame.origin.y = top;
    table_->setFrame(frame);
    progressContainerView_->setFrame(frame);
  }
  IMStyle::styleTextField(*textField_);
  exportButton_->setTitle(exporting_ ? "Export" : "Import", UIControlStateNormal);
  exportButton_->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto s = weak.lock()) s->exportTapped();
  }, UIControlEventTouchUpInside);
  IMStyle::styleButton(*exportButton_);
  IMStyle::styleLabel(*progressLabel_);
}

// After this textField_ is null, which is why exportTapped() tests it before use.
void IoITunesSharing::viewDidUnload() {
  navBar_.reset();
  navBarButton_.reset();
  table_.reset();
  textField_.reset();
}

std::shared_ptr<UITableViewCell> IoITunesSharing::cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("iTunesCell");
  if (!cell) cell = UITableViewCell::make(UITableViewCellStyleSubtitle, "iTunesCell");
  // A reused cell still carries the look of its former row, so accessory, background and label
  // styles are set afresh.
  cell->setAccessoryType(UITableViewCellAccessoryNone);
  cell->setBackgroundColor(nullptr);
  IMStyle::styleLabel(*cell->textLabel());
  IMStyle::styleLabel(*cell->detailTextLabel(), 12);
  const long row = indexPath.row;
  // The tag has to be set before the cell is filled, because the queued work compares it with its
  // own row when it returns.
  cell->setTag(row);
  const std::string& name = documents_[size_t(row)];
  cell->textLabel()->setText(name);
  if (auto count = sketchCountForDirectory_.find(name); count != sketchCountForDirectory_.end()) {
    cell->imageView()->setImage(UIImage::imageNamed("CurledPages_80.png"));
    cell->detailTextLabel()->setText(ns_format("%d sketches", int(count->second)));
  } else if (isArchiveName(name)) {
    fillArchiveCell(cell, row, name);
  } else {
    fillDocumentCell(cell, row, name);
  }
  return cell;
}

// Shows "..." at once and counts the members on the queue, since that means opening the archive.
// An archive that cannot be opened ends up as "0 sketches".
void IoITunesSharing::fillArchiveCell(const std::shared_ptr<UITableViewCell>& cell, long row,
                                      const std::string& name) {
  cell->imageView()->setImage(UIImage::imageNamed("CurledPages_80.png"));
  cell->detailTextLabel()->setText("...");
  std::weak_ptr<UITableViewCell> weakCell = cell;
  const std::string path = entryPath(name);
  queue_->addOperationWithBlock([weakCell, row, path] {
    int count = 0;
    if (auto zip = IMZip::zipFromFile(path))
      for (const auto& entry : zip->allEntries())
        if (isArchivedDocument(entry.name)) ++count;
    dispatch_async(dispatch_get_main_queue(), [weakCell, row, count] {
      auto c = weakCell.lock();
      // The cell may be gone or reused by now; the tag is read on the main thread, the same one
      // that sets it.
      if (c && c->tag() == row) c->detailTextLabel()->setText(ns_format("%d sketches", count));
    });
  });
}

// The date is cheap and read at once, while the thumbnail is made on the queue. Without a
// thumbnail the cell keeps the general document picture set here.
void IoITunesSharing::fillDocumentCell(const std::shared_ptr<UITableViewCell>& cell, long row,
                                       const std::string& name) {
  const std::string path = entryPath(name);
  cell->imageView()->setImage(UIImage::imageNamed("FormatIm_80.png"));
  const NSAny attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path);
  cell->detailTextLabel()->setText(attributes ? dateText(attributes[NSFileModificationDate]) : "");
  std::weak_ptr<UITableViewCell> weakCell = cell;
  queue_->addOperationWithBlock([weakCell, row, path] {
    auto thumbnail = SketchView::getThumbnailForSketch(path);
    if (!thumbnail) return;
    dispatch_async(dispatch_get_main_queue(), [weakCell, row, thumbnail] {
      auto c = weakCell.lock();
      if (c && c->tag() == row) {
        c->imageView()->setImage(thumbnail);
        // The thumbnail may differ in size from the placeholder, so the cell has to lay itself out
        // again.
        c->setNeedsLayout();
      }
    });
  });
}

// When exporting, a tap only offers the row's name for reuse. When importing, a folder or archive
// is remembered in importDirectory_ and waits for the user's answer, while a document is imported
// straight away.
void IoITunesSharing::didSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  const std::string& name = documents_[size_t(indexPath.row)];
  if (exporting_) {
    textField_->setText(name);
    return;
  }
  selectedFile_ = name;
  if (auto count = sketchCountForDirectory_.find(name); count != sketchCountForDirectory_.end()) {
    importDirectory_ = name;
    askToCopy(ns_format("This will copy all %d sketches from iTunes and may take some time, are you sure you want "
                        "to proceed?",
                        int(count->second)));
  } else if (isArchiveName(name)) {
    importDirectory_ = name;
    askToCopy(ns_format("This will extract and copy all sketches from %@ and may take some time, are you sure you "
                        "want to proceed?",
                        name));
  } else {
    importDocument(name);
  }
}

// Returns at once; the answer arrives in alertViewDidDismissWithButtonIndex(), where "No" is index
// 0 and "Yes" is index 1.
void IoITunesSharing::askToCopy(const std::string& message) {
  auto self = std::static_pointer_cast<IoITunesSharing>(shared_from_this());
  UIAlertView::make("Copy from iTunes", message, self, "No", {"Yes"})->show();
}

// Used both for a tapped document and for the Import button. The import call comes first and the
// screen is closed right after it.
void IoITunesSharing::importDocument(const std::string& name) {
  const std::string path = entryPath(name);
  SketchSaveSlots::importToSlotFromFile(path, NSAny(), NSAny(path), false, nullptr);
  dismissViewControllerAnimated(true, nullptr);
}

void IoITunesSharing::commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style,
                                         NSIndexPath indexPath) {
  if (style != UITableViewCellEditingStyleDelete || size_t(indexPath.row) >= documents_.size()) return;
  // A copy, not a reference: the erase below destroys the string in documents_, and the name is
  // still needed for the map after that.
  const std::string name = documents_[size_t(indexPath.row)];
  im_log("Delete %s", name.c_str());
  NSFileManager::defaultManager()->removeItemAtPath(entryPath(name), nullptr);
  // The row has to leave documents_ before the table is told, because the table checks its new row
  // count against numberOfRowsInSection().
  documents_.erase(documents_.begin() + indexPath.row);
  sketchCountForDirectory_.erase(name);
  table.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationMiddle);
}

// The return key acts like the button; false tells the field to skip its default handling.
bool IoITunesSharing::textFieldShouldReturn(UITextField&) {
  exportTapped();
  return false;
}

// Serves both modes. Importing needs an earlier selection and does nothing without one. Exporting
// works out the target and asks first if a file of that name exists.
void IoITunesSharing::exportTapped() {
  if (textField_) textField_->resignFirstResponder();
  if (!exporting_) {
    if (selectedFile_.empty()) return;
    importDocument(selectedFile_);
    return;
  }
  // Kept in a member because doExport() may run only later, from the alert's callback, and reads
  // the path from there.
  exportPath_ = entryPath(exportFileName(textField_ ? textField_->text() : ""));
  if (NSFileManager::defaultManager()->fileExistsAtPath(exportPath_)) {
    auto self = std::static_pointer_cast<IoITunesSharing>(shared_from_this());
    UIAlertView::make("Replace?", "Are you sure you want to replace this file?", self, "Cancel", {"Replace"})->show();
    return;
  }
  doExport();
}

// Cancelling affects work still waiting in the queue; an operation already under way runs to its
// end after the screen has closed.
void IoITunesSharing::cancelTapped() {
  queue_->cancelAllOperations();
  dismissViewControllerAnimated(true, nullptr);
}

// The canvas is locked here, on the calling thread, so it stays alive until the file is written.
// If it is already gone, nothing is written and the user gets the failure alert.
void IoITunesSharing::doExport() {
  auto parent = presentingViewController();
  ActivityView::showActivityForView(parent ? parent->view() : view(), "Exporting...", false);
  std::weak_ptr<IoITunesSharing> weak = std::static_pointer_cast<IoITunesSharing>(shared_from_this());
  auto sketch = sketchView_.lock();
  // The block gets its own copy of the path, so the queue never reads a member that the main
  // thread may change.
  const std::string path = exportPath_;
  // The block is mutable so that the hold on the canvas can be moved out of it rather than copied;
  // a copy would leave a second hold on the queue's thread.
  queue_->addOperationWithBlock([weak, sketch, path]() mutable {
    const bool written = sketch && sketch->exportInkmoorFileToPath(path, nullptr);
    // The canvas is let go on the main thread, where its textures must go
    // if this is the last hold on it.
    dispatch_async(dispatch_get_main_queue(), [weak, written, path, keep = std::move(sketch)] {
      ActivityView::removeViewAnimated(true);
      if (!written) {
        im_log("Export to %s failed", path.c_str());
        IMAlertController::alertWithTitle("Export failed",
                                          "The sketch could not be written to the shared Documents folder.");
      }
      // The screen closes after success and failure alike. The steps above do not need it, so the
      // display goes and the alert appears even if the screen no longer exists.
      if (auto self = weak.lock()) self->dismissViewControllerAnimated(true, nullptr);
    });
  });
}

// Answers both kinds of alert. didSelectRowAtIndexPath() sets importDirectory_ only when
// importing, so a filled one means the copy question, and otherwise "Replace" in export mode
// starts the export. The cancel buttons have index 0 and match neither branch.
void IoITunesSharing::alertViewDidDismissWithButtonIndex(UIAlertView& alert, long index) {
  if (index == 1 && !importDirectory_.empty()) {
    startBatchImport();
  } else if (index == alert.firstOtherButtonIndex() && exporting_) {
    doExport();
  }
}

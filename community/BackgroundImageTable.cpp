// The templates list: section 0 imports a photo, every later section is a
// kept section of the reply, or the status while there are none. The list
// is remote data: sections without a "categories" array are left out, and
// a download that is no longer the latest is dropped when it ends.
#include "community/BackgroundImageTable.h"

#include "community/BackgroundCell.h"
#include "community/BackgroundImageCategoryTable.h"
#include "community/CommunityCell.h"
#include "community/CommunityListAddress.h"
#include "community/IMNetwork.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "panels/IMTableViewHeaderView.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UITableViewCell.h"
#include "util/community_address.h"
#include "util/json_get.h"

namespace {

// Gives backgroundsOf something lasting to refer to when a category has no templates.
const std::vector<std::shared_ptr<Background>> kNoBackgrounds;

// The reply's sections that list categories.
NSAny keptSections(const NSAny& sections) {
  // Positions shift when a section is dropped: of A, B and C with B lacking categories, C moves
  // from index 2 to 1. Section indexes elsewhere therefore refer to the kept list, not to the
  // reply. The caller has already checked that the sections are an array.
  NSAny kept = NSAny::array();
  for (size_t i = 0; i < sections.count(); ++i)
    if (json_get_array(sections.objectAtIndex(i), "categories").isArray()) kept.addObject(sections.objectAtIndex(i));
  return kept;
}

}  // namespace

BackgroundImageTable::~BackgroundImageTable() {
  // The download's callbacks hold only weak pointers, so they find no controller after this; a
  // completion that still brings a file deletes it.
  if (downloadTask_) downloadTask_->cancel();
}

void BackgroundImageTable::loadView() {
  table_ = UITableView::make(CGRectMake(0, 0, kContentSize.width, kContentSize.height), UITableViewStylePlain);
  setView(table_);
}

void BackgroundImageTable::viewDidLoad() {
  IMStyle::styleTableView(*table_);
  // This item is what the second level shows as its back button, here without text.
  navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  IMTableViewHeaderView::registerWithTable(*table_);
  auto self = std::static_pointer_cast<BackgroundImageTable>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  // Comes after the table is attached, so a reload caused by the reply finds its data source.
  requestList();
}

void BackgroundImageTable::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  setPreferredContentSize(kContentSize);
}

void BackgroundImageTable::requestList() {
  if (!IMNetwork::networkAvailable()) {
    downloadStatus_ = "Connect to the Internet to access Inkmoor backgrounds from here.";
    return;
  }
  downloadStatus_ = "Downloading...";
  // A weak pointer keeps the request from prolonging the controller's life; a reply that arrives
  // after its end is ignored.
  std::weak_ptr<BackgroundImageTable> weak = std::static_pointer_cast<BackgroundImageTable>(shared_from_this());
  IMNetwork::fetchJson(communityListAddress("/api/templates"), [weak](const NSAny& reply) {
    if (auto self = weak.lock()) self->backgroundListDownloaded(reply);
  });
}

void BackgroundImageTable::backgroundListDownloaded(const NSAny& reply) {
  // Missing backgrounds are no failure: the grouping is then empty, and the sections still appear
  // with categories that open to no rows. Only missing sections count as an error.
  Background::Grouping grouping = Background::groupByCategory(json_get_array(reply, "backgrounds"));
  NSAny sections = json_get_array(reply, "sections");
  if (!sections.isArray()) {
    im_log("Templates missing 'sections'");
    // Nil sections are the signal for failure, as opposed to an empty array, which is a valid
    // list.
    onBackgroundListDownloaded(NSAny(), {});
    return;
  }
  onBackgroundListDownloaded(keptSections(sections), std::move(grouping));
}

void BackgroundImageTable::onBackgroundListDownloaded(const NSAny& sections, Background::Grouping backgrounds) {
  // On failure an earlier list stays in place, and the new status shows only if there was none,
  // because the status header is used only while sections_ is not an array.
  if (sections.isArray()) {
    sections_ = sections;
    backgrounds_ = std::move(backgrounds);
  } else {
    downloadStatus_ = "Error retrieving templates list from " + community_hosts().webDomain +
                      ", please try again in a bit.";
  }
  // The table does not exist until loadView has run, and this method can be called from outside
  // before that.
  if (table_) table_->reloadData();
}

std::string BackgroundImageTable::categoryName(uint32_t sectionIndex, uint32_t categoryIndex) const {
  // The index is that of the kept section, without the photo section: table section 1 is index 0
  // here.
  if (!sections_.isArray() || sectionIndex >= sections_.count()) return "";
  NSAny categories = json_get_array(sections_.objectAtIndex(sectionIndex), "categories");
  if (categoryIndex >= categories.count()) return "";
  NSAny name = categories.objectAtIndex(categoryIndex);
  return name.isString() ? name.string() : "";
}

// The reference points into backgrounds_ and lasts only until a new list replaces it. Use it at
// once, or copy the shared pointer to a template that must live longer.
const std::vector<std::shared_ptr<Background>>& BackgroundImageTable::backgroundsOf(const std::string& category) const {
  auto it = backgrounds_.find(category);
  return it == backgrounds_.end() ? kNoBackgrounds : it->second;
}

long BackgroundImageTable::numberOfSectionsInTableView(UITableView&) {
  // Without a list the second section exists only to carry the status in its header, giving 2.
  // Three kept sections give 4, and an empty list gives 1, with no status.
  return 1 + (sections_.isArray() ? long(sections_.count()) : 1);
}

long BackgroundImageTable::numberOfRowsInSection(UITableView&, long section) {
  if (section == 0) return 1;
  // The status section has a header but no rows.
  if (!sections_.isArray() || size_t(section - 1) >= sections_.count()) return 0;
  return long(json_get_array(sections_.objectAtIndex(size_t(section - 1)), "categories").count());
}

std::string BackgroundImageTable::titleForHeaderInSection(UITableView&, long section) {
  if (section == 0) return "Import from...";
  if (!sections_.isArray()) return downloadStatus_;
  // Safe to index only because the table asks for no more sections than
  // numberOfSectionsInTableView reported, and a changed list is followed by a reload.
  return json_get_string(sections_.objectAtIndex(size_t(section - 1)), "name", "");
}

CGFloat BackgroundImageTable::heightForHeaderInSection(UITableView&, long section) {
  // Section 0 has a title, but its height of 0 and null view leave it without a visible header.
  return section == 0 ? 0 : IMTableViewHeaderView::height();
}

std::shared_ptr<UIView> BackgroundImageTable::viewForHeaderInSection(UITableView& table, long section) {
  return section == 0 ? nullptr : IMTableViewHeaderView::headerViewForTable(table, section);
}

std::shared_ptr<UITableViewCell> BackgroundImageTable::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = dequeueCommunityCell(
      table, kCellIdentifier, [] { return UITableViewCell::make(UITableViewCellStyleDefault, kCellIdentifier); });
  IMStyle::styleLabel(*cell->textLabel());
  cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
  cell->setIndentationLevel(ip.section == 0 ? 0 : 1);
  // Table sections are one ahead of the kept sections, hence the subtraction here and in the tap
  // handler.
  cell->textLabel()->setText(ip.section == 0 ? "Photo library" : categoryName(uint32_t(ip.section - 1), uint32_t(ip.row)));
  return cell;
}

void BackgroundImageTable::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  if (ip.section == 0) {
    if (auto d = delegate()) d->backgroundImageSelectPhoto();
    return;
  }
  auto nav = navigationController();
  if (!nav || ip.row < 0) return;
  // The second level gets indexes and asks back through categoryName and backgroundsOf, so it
  // reads the list held here.
  auto next = BackgroundImageCategoryTable::make(std::static_pointer_cast<BackgroundImageTable>(shared_from_this()),
                                                 uint32_t(ip.section - 1), uint32_t(ip.row));
  next->setTitle(categoryName(uint32_t(ip.section - 1), uint32_t(ip.row)));
  next->setPreferredContentSize(preferredContentSize());
  // Asking for the view makes the new controller load it, so its table exists and has this level's
  // size before the push.
  next->view()->setFrame(CGRectMake(0, 0, preferredContentSize().width, preferredContentSize().height));
  nav->pushViewController(next, true);
}

void BackgroundImageTable::downloadBackground(uint32_t row, const std::string& category, UITableView& table) {
  // The running download is stopped and its bar hidden before the new row is checked, so even a
  // tap on a row outside the list ends it. Hiding must also precede the search for the new bar:
  // when the same row is tapped twice, both are one bar, which has to end up visible.
  if (downloadTask_) downloadTask_->cancel();
  downloadTask_ = nullptr;
  if (auto bar = downloadProgressView_.lock()) bar->setHidden(true);
  downloadProgressView_.reset();
  const auto& list = backgroundsOf(category);
  if (row >= list.size()) return;
  // A copy of the shared pointer, not a reference, since the list may be replaced while the
  // download runs.
  const std::shared_ptr<Background> background = list[row];
  // The second level has a single section, hence section 0. A row without a visible cell yields
  // null, and the download then runs without a bar.
  if (auto cell = std::dynamic_pointer_cast<BackgroundCell>(table.cellForRowAtIndexPath({0, long(row)}))) {
    cell->progress()->setProgress(0);
    cell->progress()->setHidden(false);
    downloadProgressView_ = cell->progress();
  }
  // Each download carries its own number. If a first tap gets 1 and a second gets 2, a late
  // callback of the first compares 1 with 2 and is dropped, so it can neither move the new bar nor
  // deliver the wrong image.
  const uint64_t generation = ++downloadGeneration_;
  std::weak_ptr<BackgroundImageTable> weak = std::static_pointer_cast<BackgroundImageTable>(shared_from_this());
  downloadTask_ = IMNetwork::download(
      background->imageUrl(),
      [weak, generation](float fraction) {
        auto self = weak.lock();
        if (!self || generation != self->downloadGeneration_) return;
        if (auto bar = self->downloadProgressView_.lock()) bar->setProgress(fraction);
      },
      [weak, generation, background](const NSAny& path) {
        auto self = weak.lock();
        if (!self || generation != self->downloadGeneration_) {
          // A superseded download may still have written its file, and this callback is the last
          // to know the path, so it removes the file here.
          if (path.isString()) NSFileManager::defaultManager()->removeItemAtPath(path.string());
          return;
        }
        self->downloadFinished(path, background);
      });
}

void BackgroundImageTable::downloadFinished(const NSAny& path, const std::shared_ptr<Background>& background) {
  std::shared_ptr<UIImage> image;
  if (path.isString()) {
    // Decoding has to come before the removal on the next line, which deletes the source file.
    image = UIImage::imageWithContentsOfFile(path.string());
    NSFileManager::defaultManager()->removeItemAtPath(path.string());  // decoded: the file is no longer needed
  }
  // Cleared before the delegate is called, so that a download started from within that call would
  // not have its task and bar wiped here.
  downloadTask_ = nullptr;
  downloadProgressView_.reset();
  // One alert covers both failures: no path, and a file that does not decode as an image.
  if (!image) {
    IMAlertController::alertWithTitle("Error", "Sorry there was a problem downloading the background.");
    return;
  }
  if (auto d = delegate()) d->backgroundImageSelected(image, background->templateId(), background->tiled(), background->uuid());
}

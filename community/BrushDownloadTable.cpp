// The shared brushes list: section 0 creates, every later section is one
// section name of the grouping ("" shown as "Community brushes"), or the
// download status while there are none.
#include "community/BrushDownloadTable.h"

#include "community/BrushDownloadCategoryTable.h"
#include "community/BrushDownloadCell.h"
#include "community/CommunityCell.h"
#include "community/CommunityListAddress.h"
#include "community/IMNetwork.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "panels/IMTableViewHeaderView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UITableViewCell.h"
#include "util/community_address.h"

namespace {

// brushesOf returns a reference, so its empty result needs an object that outlives the call.
const std::vector<std::shared_ptr<BrushDownload>> kNoBrushes;

}  // namespace

// Must run before the panels ask for the screen. The delegate stays weak all the way through, so
// the screen never keeps its opener alive.
void BrushDownloadTable::install() {
  BrushDownloadScreen::setFactory([](std::weak_ptr<BrushDownloadTableDelegate> delegate, long mode,
                                     const std::string& title) -> std::shared_ptr<UIViewController> {
    auto table = make();
    table->setDelegate(delegate);
    table->setMode(mode);
    table->setTitle(title);
    return table;
  });
}

void BrushDownloadTable::loadView() {
  table_ = UITableView::make(CGRectMake(0, 0, kContentSize.width, kContentSize.height), UITableViewStylePlain);
  setView(table_);
}

void BrushDownloadTable::viewDidLoad() {
  // UIKit takes the back button from the controller below, so this blank title is what the second
  // level shows.
  navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  IMStyle::styleTableView(*table_);
  IMTableViewHeaderView::registerWithTable(*table_);
  table_->setSectionHeaderHeight(IMTableViewHeaderView::height());
  auto self = std::static_pointer_cast<BrushDownloadTable>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  // Comes last, so that table_ is set up before an outcome reloads it.
  requestList();
}

void BrushDownloadTable::requestList() {
  // Offline, the request ends here with only the status set. Nothing in this class asks again
  // later.
  if (!IMNetwork::networkAvailable()) {
    downloadStatus_ = "Connect to the Internet to access shared brushes from " + community_hosts().webDomain + " here.";
    return;
  }
  downloadStatus_ = "Downloading...";
  // The callback holds a weak pointer so that a pending request does not prolong the controller's
  // life.
  std::weak_ptr<BrushDownloadTable> weak = std::static_pointer_cast<BrushDownloadTable>(shared_from_this());
  IMNetwork::fetchJson(communityListAddress("/api/brushes"), [weak](const NSAny& reply) {
    auto self = weak.lock();
    if (!self) return;
    // A nil reply is how a failed fetch arrives; other values go to the grouping, which copes with
    // a wrong shape by returning no groups.
    if (reply.isNil()) {
      self->brushListDownloadError();
    } else {
      self->brushListDownloaded(reply);
    }
  });
}

void BrushDownloadTable::brushListDownloaded(const NSAny& reply) {
  // The first list wins. Second-level screens hold indices into groups_, and brushesOf hands out
  // references into it, so replacing it would shift or invalidate them.
  if (listed_) return;
  listed_ = true;
  groups_ = BrushDownload::groupReply(reply);
  if (table_) table_->reloadData();
}

// listed_ stays false, so a list that arrives afterwards is still accepted. The status is visible
// only while there are no sections; groups_ is left alone.
void BrushDownloadTable::brushListDownloadError() {
  downloadStatus_ = "Error retrieving brush list, please try again in a bit.";
  if (table_) table_->reloadData();
}

void BrushDownloadTable::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // Set on each appearance, so the size is also restored on return from the second level.
  setPreferredContentSize(kContentSize);
}

void BrushDownloadTable::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  // A containing controller, such as the navigation controller, is given the size as well, since a
  // popover takes its size from the container it presents.
  if (auto parent = parentViewController()) parent->setPreferredContentSize(kContentSize);
}

const std::vector<std::shared_ptr<BrushDownload>>& BrushDownloadTable::brushesOf(uint32_t sectionIndex,
                                                                                 uint32_t categoryIndex) const {
  // A non-empty name also proves that sectionIndex is in range, which the unchecked
  // sections[sectionIndex] below relies on. Keep this test first.
  const std::string category = categoryName(sectionIndex, categoryIndex);
  if (category.empty()) return kNoBrushes;
  auto it = groups_.brushes.find(BrushDownload::pairKey(groups_.sections[sectionIndex], category));
  return it == groups_.brushes.end() ? kNoBrushes : it->second;
}

// Indices here count from the first shared section, so callers subtract 1 from the table's
// section. The category index follows the order of first appearance, the same order the rows use.
std::string BrushDownloadTable::categoryName(uint32_t sectionIndex, uint32_t categoryIndex) const {
  if (sectionIndex >= groups_.sections.size()) return "";
  auto it = groups_.categories.find(groups_.sections[sectionIndex]);
  if (it == groups_.categories.end() || categoryIndex >= it->second.size()) return "";
  return it->second[categoryIndex];
}

long BrushDownloadTable::numberOfSectionsInTableView(UITableView&) {
  // With no names one placeholder section remains to carry the status in its header: no names give
  // 2 sections, three names give 4.
  return 1 + (groups_.sections.empty() ? 1 : long(groups_.sections.size()));
}

long BrushDownloadTable::numberOfRowsInSection(UITableView&, long section) {
  if (section == 0) return 2;
  // The placeholder section has no rows, and this return also keeps section - 1 from indexing an
  // empty vector.
  if (groups_.sections.empty()) return 0;
  // Table section 2 is sections[1], because section 0 holds the create rows.
  auto it = groups_.categories.find(groups_.sections[size_t(section - 1)]);
  return it == groups_.categories.end() ? 0 : long(it->second.size());
}

std::string BrushDownloadTable::titleForHeaderInSection(UITableView&, long section) {
  if (section == 0) return "Create";
  // The status is read whenever the header is built, so a changed status shows up after
  // reloadData.
  if (groups_.sections.empty()) return downloadStatus_;
  const std::string& name = groups_.sections[size_t(section - 1)];
  return name.empty() ? "Community brushes" : name;
}

std::shared_ptr<UIView> BrushDownloadTable::viewForHeaderInSection(UITableView& table, long section) {
  return IMTableViewHeaderView::headerViewForTable(table, section);
}

std::shared_ptr<UITableViewCell> BrushDownloadTable::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  // Both kinds of row share one identifier, so a reused cell can come from either. Each branch
  // below therefore sets both the text and the accessory.
  auto cell = dequeueCommunityCell(
      table, kCellIdentifier, [] { return UITableViewCell::make(UITableViewCellStyleDefault, kCellIdentifier); });
  cell->setIndentationLevel(1);
  IMStyle::styleLabel(*cell->textLabel());
  if (ip.section == 0) {
    cell->textLabel()->setText(ip.row == 0 ? "Create from photo" : "Create from selection");
    cell->setAccessoryType(UITableViewCellAccessoryNone);
  } else {
    cell->textLabel()->setText(categoryName(uint32_t(ip.section - 1), uint32_t(ip.row)));
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
  }
  return cell;
}

void BrushDownloadTable::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  if (ip.section == 0) {
    // The delegate is locked for the duration of the call; if it is gone, the tap does nothing.
    if (auto d = delegate()) ip.row == 0 ? d->brushDownloadCreateFromPhoto() : d->brushDownloadCreateFromSelection();
    return;
  }
  const std::string category = categoryName(uint32_t(ip.section - 1), uint32_t(ip.row));
  auto nav = navigationController();
  // A category without a name cannot be opened, and without a navigation controller there is
  // nowhere to push.
  if (category.empty() || !nav) return;
  // The second level holds this controller strongly, while this one keeps no pointer back, so the
  // two form no ownership cycle.
  auto next = BrushDownloadCategoryTable::make(std::static_pointer_cast<BrushDownloadTable>(shared_from_this()),
                                               uint32_t(ip.section - 1), uint32_t(ip.row));
  next->setTitle(category);
  next->setPreferredContentSize(kContentSize);
  // Asking for view() creates the second level's view if it is not loaded yet, so the frame is in
  // place before the push.
  next->view()->setFrame(CGRectMake(0, 0, preferredContentSize().width, preferredContentSize().height));
  nav->pushViewController(next, true);
}

void BrushDownloadTable::downloadBrush(uint32_t row, uint32_t categoryIndex, uint32_t sectionIndex,
                                       UITableView& table) {
  const auto& brushes = brushesOf(sectionIndex, categoryIndex);
  // Also covers a missing section or category, for which brushesOf returns the empty vector.
  if (row >= brushes.size()) return;
  // The pointer is copied rather than referenced because the completion needs the brush's title,
  // possibly after this controller and its grouping are gone.
  const std::shared_ptr<BrushDownload> brush = brushes[row];
  // A row that is off screen has no cell, so the cast gives null and the download runs without a
  // bar.
  if (auto cell = std::dynamic_pointer_cast<BrushDownloadCell>(table.cellForRowAtIndexPath({0, long(row)})))
    cell->progress()->setHidden(false);  // no progress reaches it: it shows that a download runs
  // The completion captures the weak delegate, not this controller. A download therefore still
  // ends in its alert or delegate call after the screen closes, and a vanished delegate is simply
  // skipped.
  std::weak_ptr<BrushDownloadTableDelegate> delegate = delegate_;
  IMNetwork::download(brush->url(), nullptr, [delegate, brush](const NSAny& path) {
    // Success is recognised by a string, the path of the downloaded file; any other value counts
    // as failure.
    if (!path.isString()) {
      IMAlertController::alertWithTitle("Error", "Sorry there was an error downloading, please try again in a bit.");
      return;
    }
    if (auto d = delegate.lock()) d->brushDownloadSelected(path.string(), brush->title());
  });
}

// The chooser's sections are fixed rows of feeds; the friends row and the
// own-sketches section come and go with what the user has. Challenges,
// compos and groups open the events list, whose pick sets the key.
#include "community/IMTVEventsTable.h"
#include "community/IMTVFeedsTable.h"
#include "community/CommunityCell.h"
#include "panels/IMNavigationAnimator.h"
#include "panels/IMStyle.h"
#include "panels/IMTableViewHeaderView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"

namespace {

constexpr const char* kSectionTitles[] = {"New sketches", "Collections", "Top sketches", "Your sketches"};
// Indexed by section, then row; -1 fills the sections that have fewer than four rows. Section 1,
// row 2 is feed 11.
constexpr int64_t kSectionFeeds[4][4] = {{0, 1, 2, 3}, {9, 10, 11, -1}, {4, 5, 6, -1}, {7, 8, -1, -1}};

// These feeds need a key, which the user gives by picking an event from the list.
bool opensEvents(int64_t feed) { return feed >= 9 && feed <= 11; }

}  // namespace

// With neither friends nor sketches the result is 612 - 44 - 110 = 458.
float IMTVFeedsTable::heightForPopover() const {
  return 612.0f - (userHasFriends_ ? 0 : 44) - (userHasSketches_ ? 0 : 110);
}

// These counts must agree with feedAt, which maps the same rows to feeds, and with the section
// count, which leaves out section 3 when the user has no sketches.
long IMTVFeedsTable::numberOfRowsInSection(UITableView&, long section) {
  switch (section) {
    case 0: return userHasFriends_ ? 4 : 3;
    case 1:
    case 2: return 3;
    case 3: return userHasSketches_ ? 2 : 0;
    default: return 0;
  }
}

// The bounds check comes first because the table is indexed directly. A row hidden by the two
// flags gives -1, like the padding does, so callers have a single value to test for.
int64_t IMTVFeedsTable::feedAt(NSIndexPath ip) const {
  if (ip.section < 0 || ip.section > 3 || ip.row < 0 || ip.row > 3) return -1;
  if (ip.section == 0 && ip.row == 3 && !userHasFriends_) return -1;
  if (ip.section == 3 && !userHasSketches_) return -1;
  return kSectionFeeds[ip.section][ip.row];
}

std::string IMTVFeedsTable::titleForHeaderInSection(UITableView&, long section) {
  return section >= 0 && section < 4 ? kSectionTitles[section] : "";
}

std::shared_ptr<UIView> IMTVFeedsTable::viewForHeaderInSection(UITableView& table, long section) {
  return IMTableViewHeaderView::headerViewForTable(table, section);
}

CGFloat IMTVFeedsTable::heightForHeaderInSection(UITableView&, long) { return IMTableViewHeaderView::height(); }

void IMTVFeedsTable::loadView() {
  // The height is taken once, when the view loads, so the friends and sketches flags have to be
  // set before that to count.
  table_ = UITableView::make(CGRectMake(0, 0, 320, heightForPopover()), UITableViewStylePlain);
  setView(table_);
}

void IMTVFeedsTable::viewDidLoad() {
  navigationItem().setTitle("Feeds");
  table_->setBackgroundColor(UIColor::clearColor());
  table_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table_->setSectionHeaderHeight(IMTableViewHeaderView::height());
  IMTableViewHeaderView::registerWithTable(*table_);
  auto self = std::static_pointer_cast<IMTVFeedsTable>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
}

std::shared_ptr<UITableViewCell> IMTVFeedsTable::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = dequeueCommunityCell(table, "FeedCell", [] {
    return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "FeedCell");
  });
  const int64_t feed = feedAt(ip);
  // A row without a feed gets an empty text, which also wipes what a reused cell showed before.
  cell->textLabel()->setText(rowTitleForFeed(feed).value_or(""));
  IMStyle::styleLabel(*cell->textLabel());
  cell->setIndentationLevel(1);
  if (opensEvents(feed)) {
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
  } else {
    // The accessory is set in both cases, since a reused cell may still carry the checkmark or
    // arrow of another row.
    cell->setAccessoryType(feed == feed_ ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
  }
  return cell;
}

void IMTVFeedsTable::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  const int64_t feed = feedAt(ip);
  if (feed < 0) return;
  // For an events feed only the feed changes here; the key, the title and the block's call wait
  // for the pick in the events list.
  feed_ = feed;
  if (opensEvents(feed)) {
    openEvents(feed);
    return;
  }
  if (!feedChangedBlock_) return;
  // The block takes no arguments, so the key and title are settled before it runs. The nil key
  // drops one left from an earlier events pick.
  key_ = NSAny();
  setTitle(titleForFeed(feed).value_or(""));
  feedChangedBlock_();
}

// The feed must be 9, 10 or 11, because feed - 9 indexes both arrays unchecked: feed 10 takes
// entry 1, "compos".
void IMTVFeedsTable::openEvents(int64_t feed) {
  static constexpr const char* kTypes[] = {"challenges", "compos", "groups"};
  static constexpr const char* kTitles[] = {"Challenges", "Compos", "Groups"};
  auto events = IMTVEventsTable::make(UITableViewStylePlain);
  events->setType(kTypes[feed - 9]);
  events->navigationItem().setTitle(kTitles[feed - 9]);
  // The list's block refers to the chooser weakly, so the list does not keep the chooser alive and
  // a pick after it is gone is ignored.
  std::weak_ptr<IMTVFeedsTable> weak = std::static_pointer_cast<IMTVFeedsTable>(shared_from_this());
  events->setSelectBlock([weak](const std::string& id, const std::string& title) {
    auto self = weak.lock();
    if (!self) return;
    self->key_ = id;
    self->setTitle(title);
    if (self->feedChangedBlock_) self->feedChangedBlock_();
  });
  if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad) {
    // The list's view is its table, which viewDidLoad makes clear; away from the iPad it gets the
    // body colour instead.
    events->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  }
  auto navigation = navigationController();
  if (!navigation) return;
  // One animator is made on the first push and kept for later ones. It becomes the delegate before
  // the push so that it is in place when the transition starts.
  if (!animator_) animator_ = std::make_shared<IMNavigationAnimator>();
  navigation->setDelegate(animator_);
  navigation->pushViewController(events, true);
}

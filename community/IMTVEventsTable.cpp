// One page loads at a time: a load clears the trigger, a page of a events
// sets it three quarters of that page back from the end. A failed or empty
// page leaves it clear, which ends the list.
#include "community/IMTVEventsTable.h"

#include <algorithm>

#include "community/CommunityCell.h"
#include "community/EventCell.h"
#include "community/FadingImageLoad.h"
#include "community/IMNetwork.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "util/json_get.h"

// A missing count reads as 0, the same as a real 0. An event with no "entries" and 1234 "sketches"
// gives "1,234" where the locale groups with commas.
std::string tv_event_count_text(const NSAny& event) {
  int64_t count = json_get_int(event, "entries", 0);
  if (count == 0) count = json_get_int(event, "sketches", 0);
  if (count == 0) return "";
  return NSNumberFormatter::localizedStringFromNumber(NSAny(count), NSNumberFormatterDecimalStyle);
}

std::string tv_event_thumbnail(const NSAny& event) {
  const std::string address = json_get_string(event, "thumbnail", "");
  return address.starts_with("//") ? "https:" + address : address;
}

void IMTVEventsTable::fetchEvents() {
  // The trigger is cleared before the request goes out, so the same row shown again while the page
  // is on its way does not ask for another one.
  preloadTriggerIndex_ = kNoTrigger;
  // The request holds the table weakly, so a reply that comes after the table is gone does
  // nothing. shared_from_this() needs the table to be owned by a shared_ptr, as make() sets it up.
  std::weak_ptr<IMTVEventsTable> weak = std::static_pointer_cast<IMTVEventsTable>(shared_from_this());
  IMNetwork::fetchJson(IMNetwork::urlStringWithPath("/api/" + type_ + "/" + std::to_string(page_) + "?format=json"),
                       [weak](const NSAny& reply) {
                         if (auto self = weak.lock()) self->eventsDownloaded(reply);
                       });
}

void IMTVEventsTable::eventsDownloaded(const NSAny& reply) {
  if (!reply.isArray()) return;
  // Page 1 replaces the list; later pages are appended to it.
  if (page_ <= 1) events_.clear();
  const size_t added = reply.count();
  for (size_t i = 0; i < added; ++i) events_.push_back(reply[i]);
  if (added > 0) {
    // With 40 rows held and 20 added, back is 15 and the trigger is row 45, the sixth row of the
    // new page. A page of one event would give 0, which puts the trigger past the last row where
    // it is never shown; the minimum of 1 makes it the last row.
    const size_t back = std::max<size_t>(1, 3 * added / 4);
    preloadTriggerIndex_ = static_cast<uint32_t>(events_.size() - back);
  }
  if (table_) table_->reloadData();
}

void IMTVEventsTable::loadView() {
  table_ = UITableView::make(CGRectMake(0, 0, 320, 480), style_);
  setView(table_);
}

// The type must be set before the view loads, since the first page is fetched here.
void IMTVEventsTable::viewDidLoad() {
  auto self = std::static_pointer_cast<IMTVEventsTable>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  fetchEvents();
  table_->setBackgroundColor(UIColor::clearColor());
  table_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
}

std::shared_ptr<UITableViewCell> IMTVEventsTable::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = std::static_pointer_cast<EventCell>(
      dequeueCommunityCell(table, "EventCell", [] { return std::make_shared<EventCell>("EventCell"); }));
  // The test for a negative row matters: -1 cast to uint32_t equals kNoTrigger and would match a
  // cleared trigger.
  if (ip.row >= 0 && static_cast<uint32_t>(ip.row) == preloadTriggerIndex_) {
    // The page moves on first because fetchEvents builds the address from page_.
    page_ += 1;
    fetchEvents();
  }
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= events_.size()) return cell;
  const NSAny& event = events_[static_cast<size_t>(ip.row)];
  cell->label()->setText(json_get_string(event, "title", ""));
  cell->countLabel()->setText(tv_event_count_text(event));
  loadImageFadingIn(cell->image(), tv_event_thumbnail(event));
  cell->setNeedsLayout();
  return cell;
}

void IMTVEventsTable::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= events_.size() || !block_) return;
  const NSAny& event = events_[static_cast<size_t>(ip.row)];
  block_(json_get_string(event, "id", ""), json_get_string(event, "title", ""));
}

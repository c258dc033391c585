#pragma once
// The paged list of the service's challenges, compos or groups. Showing
// the trigger row loads the next page; a pick hands the event's id and
// title to the select block.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class IMTVEventsTable : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr uint32_t kNoTrigger = 0xFFFFFFFF;
  using SelectBlock = std::function<void(const std::string& eventId, const std::string& title)>;

  explicit IMTVEventsTable(UITableViewStyle style = UITableViewStylePlain) : style_(style) {}
  static std::shared_ptr<IMTVEventsTable> make(UITableViewStyle style) {
    return std::make_shared<IMTVEventsTable>(style);
  }
  std::string className() const override { return "IMTVEventsTable"; }

  // "challenges", "compos" or "groups", as in the address.
  void setType(const std::string& type) { type_ = type; }
  const std::string& type() const { return type_; }
  void setSelectBlock(SelectBlock block) { block_ = std::move(block); }
  // Loads page `page`: "/api/<type>/<page>?format=json".
  void fetchEvents();
  // Merges a page reply (nil: the load failed and changes nothing).
  void eventsDownloaded(const NSAny& reply);
  const std::vector<NSAny>& events() const { return events_; }
  uint32_t page() const { return page_; }
  uint32_t preloadTriggerIndex() const { return preloadTriggerIndex_; }
  const std::shared_ptr<UITableView>& tableView() const { return table_; }

  void loadView() override;
  void viewDidLoad() override;
  long numberOfRowsInSection(UITableView&, long) override { return static_cast<long>(events_.size()); }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  UITableViewStyle style_;
  SelectBlock block_;
  std::vector<NSAny> events_;
  uint32_t page_ = 1;
  uint32_t preloadTriggerIndex_ = kNoTrigger;
  std::string type_;
  std::shared_ptr<UITableView> table_;
};

// The text of an event's count: "entries", else "sketches" when entries is
// 0, with grouping separators; "" for 0.
std::string tv_event_count_text(const NSAny& event);
// The event's thumbnail address, with "https:" before one that starts "//".
std::string tv_event_thumbnail(const NSAny& event);

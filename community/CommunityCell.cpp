// One place for the browsers' row look, so the four tables agree.
#include "community/CommunityCell.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITableViewCell.h"

// Asks the table for a waiting cell and calls make only when there is none, so the selection view
// is built once per cell and stays with it through reuse.
std::shared_ptr<UITableViewCell> dequeueCommunityCell(UITableView& table, const std::string& identifier,
                                                      const std::function<std::shared_ptr<UITableViewCell>()>& make) {
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = make();
    auto selected = UIView::make();
    selected->setBackgroundColor(IMStyle::color(kIMStyleSelection));
    cell->setSelectedBackgroundView(selected);
  }
  // Outside the branch, so a reused cell is reset as well.
  cell->setBackgroundColor(UIColor::clearColor());
  return cell;
}

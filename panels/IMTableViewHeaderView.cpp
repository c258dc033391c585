/*
 * Supplies section headers from a table's reuse queue, titled by the data source and styled at
 * layout. The table must be registered first so that dequeuing can make one.
 */
#include "panels/IMTableViewHeaderView.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

void IMTableViewHeaderView::registerWithTable(UITableView& table) {
  table.registerHeaderFooterView(reuseIdentifier(), [](const std::string& id) {
    return std::make_shared<IMTableViewHeaderView>(id);
  });
}

std::shared_ptr<IMTableViewHeaderView> IMTableViewHeaderView::headerViewForTable(UITableView& table, long section) {
  auto header = std::dynamic_pointer_cast<IMTableViewHeaderView>(
      table.dequeueReusableHeaderFooterViewWithIdentifier(reuseIdentifier()));
  // Null also covers a view of another class queued under the same identifier.
  if (!header) return nullptr;
  auto ds = table.dataSource();
  header->textLabel()->setText(ds ? ds->titleForHeaderInSection(table, section) : "");
  return header;
}

void IMTableViewHeaderView::layoutSubviews() {
  UITableViewHeaderFooterView::layoutSubviews();
  auto label = textLabel();
  // Compares font objects, not their properties; font_ is null before the first layout, so a new
  // header gets styled then.
  if (font_ && label->font() == font_) return;
  // Weight 250 lies between light and extra-light; the light face is nearest.
  font_ = std::make_shared<UIFont>(std::string(CTFont::systemFamily()) + "-Light",
                                   CTFont::Face{CTFont::systemFamily(), 300, false}, 18);
  label->setFont(font_);
  label->setTextColor(IMStyle::color(kIMStyleAccent));
  label->sizeToFit();
}

// The Jot settings rows. Each switch writes its default as soon as it
// changes; the support row presents the browser over this table.
#include "app/JotPenViewController.h"

#include "community/IMWebViewController.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISwitch.h"

namespace {

struct JotRow {
  const char* text;
  const char* image;
  const char* key;  // null: no switch
};
constexpr JotRow kJotRows[] = {
    {"Precision", "JotPrecision", "jot_precision"},
    {"Pressure", "JotPressure", "jot_pressure"},
    {"Jot Ready Support", "JotHelp", nullptr},
};
constexpr CGFloat kSwitchRightInset = 10;

std::string& jotSupportPage() {
  static std::string page = "help";
  return page;
}

}  // namespace

const std::string& JotPenViewController::supportPage() { return jotSupportPage(); }
void JotPenViewController::setSupportPage(std::string page) { jotSupportPage() = std::move(page); }

std::shared_ptr<UISwitch> JotPenViewController::settingSwitch(const std::string& key) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto stored = defaults->objectForKey(key);
  auto control = UISwitch::make();
  control->setOn(stored.isNilOrNull() ? true : stored.boolValue());
  control->addTarget(
      sharedResponder(),
      [key](UIControl& sender, const std::shared_ptr<UIEvent>&) {
        NSUserDefaults::standardUserDefaults()->setBool(static_cast<UISwitch&>(sender).isOn(), key);
      },
      UIControlEventValueChanged);
  return control;
}

std::shared_ptr<UITableViewCell> JotPenViewController::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = table.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = UITableViewCell::make(UITableViewCellStyleDefault, "Cell");
  const auto& row = kJotRows[ip.row];
  cell->textLabel()->setText(row.text);
  cell->imageView()->setImage(UIImage::imageNamed(row.image));
  auto old = cell->contentView()->subviews();
  for (auto& sub : old)
    if (sub->className() == "UISwitch") sub->removeFromSuperview();
  if (!row.key) return cell;
  auto control = settingSwitch(row.key);
  control->sizeToFit();
  auto content = cell->contentView()->bounds();
  auto size = control->frame().size;
  control->setFrame(CGRectMake(content.size.width - size.width - kSwitchRightInset,
                               (content.size.height - size.height) / 2, size.width, size.height));
  control->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  cell->contentView()->addSubview(control);
  return cell;
}

void JotPenViewController::didSelectRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  table.deselectRowAtIndexPath(ip, true);
  if (ip.row != 2) return;
  auto web = IMWebViewController::make();
  web->setStartPage(supportPage());
  web->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  presentViewController(web, true);
}

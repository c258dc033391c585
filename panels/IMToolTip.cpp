/*
 * Builds bubbles in the theme's colours and presents them before returning, so the caller receives
 * one that is already showing. Both tip forms share one set of looks and a timer; the help bubble
 * is set up separately because it differs in border, font, alignment and the way it closes.
 */
#include "panels/IMToolTip.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIPopTip.h"

namespace {
std::shared_ptr<UIPopTip> tipBubble(const std::string& text) {
  auto tip = UIPopTip::make(text);
  tip->presentAnimation = UIPopTip::Animation::pop;
  tip->backgroundColorOfBubble = IMStyle::color(kIMStyleBodyBg);
  tip->borderColor = nullptr;
  tip->borderWidth = 0;
  // A tap elsewhere doesn't close a tip; the timer set by the callers does.
  tip->dismissTapAnywhere = false;
  tip->textColor = IMStyle::color(kIMStyleTextColor);
  tip->textFont = UIFont::fontWithName("ClearSans-Light", 13);
  return tip;
}
}  // namespace

std::shared_ptr<UIPopTip> IMToolTip::presentTip(const std::string& text, const std::shared_ptr<UIBarButtonItem>& item,
                                                bool animated) {
  auto tip = tipBubble(text);
  tip->presentPointingAtBarButtonItem(item, animated);
  // `animated` governs only the appearance; the timed dismissal is animated either way.
  tip->autoDismissAnimated(true, kTipSeconds);
  return tip;
}

std::shared_ptr<UIPopTip> IMToolTip::presentTip(const std::string& text, const std::shared_ptr<UIView>& target,
                                                const std::shared_ptr<UIView>& container, bool animated) {
  auto tip = tipBubble(text);
  tip->presentPointingAtView(target, container, animated);
  tip->autoDismissAnimated(true, kTipSeconds);
  return tip;
}

std::shared_ptr<UIPopTip> IMToolTip::presentHelp(const std::string& text, const std::shared_ptr<UIView>& target,
                                                 const std::shared_ptr<UIView>& container) {
  // No timer is started here, so the reader has as long as the text needs; a tap anywhere closes
  // the bubble, and the accent border sets it off from a passing tip.
  auto tip = UIPopTip::make(text);
  tip->presentAnimation = UIPopTip::Animation::pop;
  tip->backgroundColorOfBubble = IMStyle::color(kIMStyleBodyBg);
  tip->borderColor = IMStyle::color(kIMStyleAccent);
  tip->borderWidth = 1;
  tip->dismissTapAnywhere = true;
  tip->textAlignment = NSTextAlignmentLeft;
  tip->textColor = IMStyle::color(kIMStyleTextColor);
  tip->textFont = UIFont::systemFontOfSize(14);
  tip->presentPointingAtView(target, container, true);
  return tip;
}

/*
 * Builds a rounded panel from a title, message, text fields and buttons, and places it according
 * to the layout mode. `configure` creates the subviews, then each layout pass picks a width and
 * has `arrangePanel` stack the contents and report the height they need. `buttons_` and `choices_`
 * share indices, so a tap reports the choice's position in the caller's list, whatever order is
 * drawn. The sheet layout must be set before `configure`, because only then does a cancel choice
 * get a panel of its own.
 */
#include "platform/uikit/UIAlertPanelView.h"

#include <algorithm>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"

namespace {
constexpr CGFloat kPad = 16;
constexpr CGFloat kSheetMargin = 8;
constexpr CGFloat kSheetMaxWidth = 400;

std::shared_ptr<UILabel> makeLabel(const std::string& text, std::shared_ptr<UIFont> font) {
  auto l = UILabel::make();
  l->setText(text);
  l->setFont(std::move(font));
  // Zero lines means no limit, so long text wraps and `arrangePanel` can give the label its full
  // measured height.
  l->setNumberOfLines(0);
  l->setTextAlignment(NSTextAlignmentCenter);
  return l;
}

std::shared_ptr<UIView> makePanel() {
  auto p = UIView::make();
  p->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
  p->layer()->setCornerRadius(13);
  p->setClipsToBounds(true);
  return p;
}
}  // namespace

UIAlertPanelView::UIAlertPanelView(CGRect frame, Layout layout) : UIView(frame), layout_(layout) {
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  // `layout_` is already set by the initialiser; this call is for the matching background colour.
  setLayout(layout);
  panel_ = makePanel();
}

void UIAlertPanelView::setLayout(Layout layout) {
  layout_ = layout;
  setBackgroundColor(layout == Layout::popover ? UIColor::colorWithWhite(0.97, 1) : UIColor::colorWithWhite(0, 0.4));
  setNeedsLayout();
}

// Meant to run once per view: `buttons_` is appended to while `choices_` is replaced, so a second
// call would break their shared indices.
void UIAlertPanelView::configure(const std::string& title, const std::string& message,
                                 const std::vector<Choice>& choices, std::vector<std::shared_ptr<UITextField>> fields,
                                 std::function<void(size_t)> onChoice) {
  choices_ = choices;
  addSubview(panel_);
  if (!title.empty()) {
    title_ = makeLabel(title, UIFont::boldSystemFontOfSize(17));
    panel_->addSubview(title_);
  }
  if (!message.empty()) {
    message_ = makeLabel(message, UIFont::systemFontOfSize(13));
    panel_->addSubview(message_);
  }
  fields_ = std::move(fields);
  for (auto& f : fields_) {
    f->setBorderStyle(UITextBorderStyleLine);
    f->setBackgroundColor(UIColor::whiteColor());
    panel_->addSubview(f);
  }
  for (size_t i = 0; i < choices_.size(); ++i) {
    auto& c = choices_[i];
    auto b = UIButton::buttonWithType(UIButtonTypeSystem);
    b->setTitle(c.title, UIControlStateNormal);
    if (c.destructive) b->setTitleColor(UIColor::colorWithRed(1, 0.23, 0.19, 1), UIControlStateNormal);
    b->titleLabel()->setFont(c.preferred ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17));
    b->setEnabled(c.enabled);
    // The callback and index are captured by value, so each button reports its own index long
    // after this loop has ended.
    b->addTarget(nullptr, [onChoice, i](UIControl&, const std::shared_ptr<UIEvent>&) {
      if (onChoice) onChoice(i);
    }, UIControlEventTouchUpInside);
    buttons_.push_back(b);
    // Outside sheets `cancelIndex_` stays -1, which makes `arrangePanel` treat the cancel button
    // as part of the main panel.
    if (c.cancel && layout_ == Layout::sheet) {
      cancelIndex_ = static_cast<long>(i);
      cancelPanel_ = makePanel();
      cancelPanel_->setBackgroundColor(UIColor::whiteColor());
      cancelPanel_->addSubview(b);
      addSubview(cancelPanel_);
    } else {
      panel_->addSubview(b);
    }
  }
  setNeedsLayout();
}

bool UIAlertPanelView::sideBySide() const { return layout_ == Layout::alert && buttons_.size() == 2; }

// Runs a cursor `y` down the panel, setting frames as it goes. For width 270 with only a title
// measuring 20.3 high and two alert buttons: 20 + 21 + 4 + 16 puts the buttons at 61, and 105 is
// returned.
CGFloat UIAlertPanelView::arrangePanel(CGFloat width) {
  CGFloat y = kPad + 4;
  // Pointers to the members avoid copying them; a label that was never created is null and takes
  // no space.
  for (auto* label : {&title_, &message_}) {
    if (!*label) continue;
    CGSize s = (*label)->sizeThatFits({width - 2 * kPad, 1000});
    (*label)->setFrame(CGRectMake(kPad, y, width - 2 * kPad, std::ceil(s.height)));
    y += std::ceil(s.height) + 4;
  }
  for (auto& f : fields_) {
    y += 8;
    f->setFrame(CGRectMake(kPad, y, width - 2 * kPad, kFieldHeight));
    y += kFieldHeight;
  }
  y += kPad;
  // Buttons: cancel last in alerts (the platform's order), the others as added.
  std::vector<size_t> order;
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (!choices_[i].cancel) order.push_back(i);
  // A cancel button in its own panel is left out here. For choices {OK, Cancel} the order is 1, 0
  // side by side, but 0, 1 when stacked.
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (choices_[i].cancel && static_cast<long>(i) != cancelIndex_) {
      if (sideBySide()) order.insert(order.begin(), i);  // side by side, cancel takes the left
      else order.push_back(i);
    }
  if (sideBySide()) {
    // `k` is the position on screen and `order[k]` the button; at width 270 the two start at 0 and
    // 135.
    for (size_t k = 0; k < order.size(); ++k)
      buttons_[order[k]]->setFrame(CGRectMake(width / 2 * static_cast<CGFloat>(k), y, width / 2, kButtonHeight));
    return y + kButtonHeight;
  }
  for (size_t i : order) {
    buttons_[i]->setFrame(CGRectMake(0, y, width, kButtonHeight));
    y += kButtonHeight;
  }
  return y;
}

// Measuring does a real arrangement, so the contents keep frames for this width until they are
// next laid out.
CGSize UIAlertPanelView::panelSizeForWidth(CGFloat width) { return {width, arrangePanel(width)}; }

void UIAlertPanelView::layoutSubviews() {
  UIView::layoutSubviews();
  CGRect b = bounds();
  if (layout_ == Layout::popover) {
    // The panel takes the whole bounds here, so the height from `arrangePanel` is not used.
    panel_->setFrame(b);
    panel_->layer()->setCornerRadius(0);
    arrangePanel(b.size.width);
    return;
  }
  if (layout_ == Layout::alert) {
    // The height has to be known before the panel can be centred. Rounding keeps the origin on
    // whole points: a 375 wide view gives 52.5, so 53.
    CGFloat h = arrangePanel(kAlertWidth);
    panel_->setFrame(CGRectMake(std::round((b.size.width - kAlertWidth) / 2), std::round((b.size.height - h) / 2),
                                kAlertWidth, h));
    return;
  }
  // A 375 wide view gives a 359 wide sheet at x 8; a 768 wide one is capped at 400 and starts at
  // 184.
  CGFloat w = std::min(b.size.width - 2 * kSheetMargin, kSheetMaxWidth);
  CGFloat x = std::round((b.size.width - w) / 2);
  CGFloat bottom = b.size.height - safeAreaInsets().bottom - kSheetMargin;
  // The sheet is placed from the bottom up. With height 667 and no bottom inset, `bottom` is 659,
  // the cancel panel starts at 615, and the main panel ends at 607, leaving a gap of 8.
  if (cancelPanel_) {
    cancelPanel_->setFrame(CGRectMake(x, bottom - kButtonHeight, w, kButtonHeight));
    buttons_[static_cast<size_t>(cancelIndex_)]->setFrame(CGRectMake(0, 0, w, kButtonHeight));
    bottom -= kButtonHeight + kSheetMargin;
  }
  CGFloat h = arrangePanel(w);
  panel_->setFrame(CGRectMake(x, bottom - h, w, h));
}

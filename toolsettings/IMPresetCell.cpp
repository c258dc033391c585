// The table preset row. Colours are theme colours read when applied.
#include "toolsettings/IMPresetCell.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "util/image.h"

IMPresetCell::IMPresetCell(long style, const std::string& reuseIdentifier, LongPressBlock block)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  setOpaque(false);
  // Without backgrounds of their own, the cell and its label let what lies behind the row show
  // through.
  setBackgroundColor(nullptr);
  textLabel()->setBackgroundColor(nullptr);
  textLabel()->setFont(UIFont::systemFontOfSize(14));
  IMStyle::styleLabel(*textLabel());
  setSelectionStyle(UITableViewCellSelectionStyleDefault);
  setPresetStyle(style);
  longPressBlock_ = std::move(block);
}

std::shared_ptr<IMPresetCell> IMPresetCell::make(long style, const std::string& reuseIdentifier,
                                                 LongPressBlock block) {
  auto cell = std::make_shared<IMPresetCell>(style, reuseIdentifier, std::move(block));
  auto selected = UIView::make();  // the cell must be owned before it takes views
  selected->setBackgroundColor(IMStyle::color("$selection"));
  cell->setSelectedBackgroundView(selected);
  // The cell keeps the recognizer and so its closure; a weak pointer avoids a cycle.
  std::weak_ptr<IMPresetCell> weak = cell;
  cell->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(cell, [weak](UIGestureRecognizer& g) {
    auto self = weak.lock();
    // A long press also reports later states, so testing for the first one runs the block once per
    // press. The block is looked up at that moment, so a replacement needs no new recognizer.
    if (self && g.state() == UIGestureRecognizerStateBegan && self->longPressBlock_) self->longPressBlock_();
  }));
  return cell;
}

void IMPresetCell::setPresetStyle(long style) {
  if (style == presetStyle_) return;
  presetStyle_ = style;
  setNeedsLayout();
  setNeedsDisplay();
  if (style != 0) {
    textLabel()->setShadowColor(nullptr);
  } else {
    textLabel()->setShadowColor(UIColor::whiteColor());
    textLabel()->setShadowOffset(CGSizeMake(0, 1));
  }
}

void IMPresetCell::setPreviewImage(const std::shared_ptr<UIImage>& image) {
  // The colorized flag is read only here, so it must be set before the image; changing it later
  // does not retint an image already shown.
  if (!colorized_ || !image) {
    imageView()->setImage(image);
    return;
  }
  const auto text = IMStyle::color("$text-color"), accent = IMStyle::color("$btn-accent-color");
  imageView()->setImage(image_tinted_with_color(image, text));
  // A highlighted copy is made only when the accent differs from the text colour, since otherwise
  // both copies would look the same.
  if (accent && !(text && text->isEqual(*accent)))
    imageView()->setHighlightedImage(image_tinted_with_color(image, accent));
}

void IMPresetCell::updateTextColor(bool selected) {
  textLabel()->setTextColor(IMStyle::color(selected ? "$btn-accent-color" : "$btn-default-color"));
  // An image view without a highlighted image goes on showing its normal one, so this also suits
  // untinted previews.
  imageView()->setHighlighted(selected);
}

void IMPresetCell::setSelected(bool selected, bool animated) {
  UITableViewCell::setSelected(selected, animated);
  updateTextColor(selected);
}

void IMPresetCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGSize content = contentView()->bounds().size;
  const CGFloat w = content.width, h = content.height;
  // Fitting the label first gives the text size from which both layouts below are derived.
  textLabel()->sizeToFit();
  const CGSize text = textLabel()->frame().size;
  if (presetStyle_ == 1)
    textLabel()->setFrame(CGRectMake(text.height * 2 / 3, 0, w / 3, h));
  else
    textLabel()->setFrame(CGRectMake((w - text.width) / 2, (h - text.height) / 2, text.width, text.height));
  // In a row 300 wide with text 18 high, a style 1 label starts at 18 * 2 / 3 = 12 and is 100
  // wide. The preview starts at 100 and is 190 wide, ending 10 short of the edge.
  imageView()->setFrame(CGRectMake(w / 3, 0, w * 2 / 3 - 10, h));
}

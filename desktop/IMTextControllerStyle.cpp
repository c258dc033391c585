// The text settings turned into attributes of the edited text: with a
// selection only its runs change; without one the whole text takes the
// settings, and a text of one font simply takes the settings' font whole.
// Tracking and leading are in units of each run's font size.
#include <cmath>

#include "brushes/Brush.h"
#include "brushes/settings/BrushTextSettings.h"
#include "brushes/tool_table.h"
#include "desktop/IMTextController.h"
#include "desktop/IMTextView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"

namespace {

// Below this a tracking is none.
constexpr double kTrackingCut = 0.009;

// Null when there is no shared brush or when its settings are not text settings, since the dynamic
// cast then fails. The callers each handle that: settingsColor falls back to opacity 1, the other
// two return without a change.
std::shared_ptr<BrushTextSettings> style_settings() {
  const auto brush = Brush::sharedInstance();
  return brush ? std::dynamic_pointer_cast<BrushTextSettings>(brush->getSettings()) : nullptr;
}

// Ranges are half open. {2, length 5} and {4, length 10} give from 4, to 7, so {4, length 3}.
// Disjoint ranges such as {0, 3} and {5, 2} give from 5, to 3; the test keeps the unsigned to -
// from from wrapping and returns length 0, which restyleRuns skips.
NSRange style_intersection(NSRange a, NSRange b) {
  const size_t from = std::max(a.location, b.location), to = std::min(a.end(), b.end());
  return to > from ? NSMakeRange(from, to - from) : NSMakeRange(from, 0);
}

// Whether the text is empty or one font covers all of it.
bool style_single_font(const NSAttributedString& text) {
  // With no runs the loop body is not entered, so front() is not touched and the answer is true.
  const auto& runs = text.runs();
  for (const auto& run : runs)
    if (run.attributes.font != runs.front().attributes.font) return false;
  return true;
}

}  // namespace

std::shared_ptr<UIColor> IMTextController::settingsColor() const {
  const auto settings = style_settings();
  const auto colour = tool_current_color();
  const CGFloat opacity = settings ? settings->opacity() : 1;
  // Without a current colour the text turns black, still at the settings' opacity.
  return colour ? colour->colorWithAlphaComponent(opacity) : UIColor::colorWithRed(0, 0, 0, opacity);
}

// Applies the changed bits in two passes: first on the text view itself (alignment, and colour and
// font when nothing is selected), then run by run on a copy of its text, which is written back.
// The box is fitted before the state is handed on, so the committed state has the new size.
void IMTextController::textSettingsChanged(unsigned changed) {
  const auto settings = style_settings();
  if (ignoreSettingsChanges_ || !contentView_ || !settings) return;
  UITextView& view = *contentView_->textView();
  const std::shared_ptr<UIColor> colour = settingsColor();
  if (changed & kAlign) {
    alignment_ = int(settings->align());
    view.setTextAlignment(NSTextAlignment(alignment_));
  }
  // Kept from before the edits, because replacing the attributed text can move the selection; it
  // is put back after the write.
  const NSRange selection = view.selectedRange();
  NSRange range = selection;
  bool wholeFont = false;
  // The primary font, size and colour follow the settings only here, so restyling a selection
  // leaves them alone.
  if (selection.length == 0) {
    range = NSMakeRange(0, view.attributedText()->length());
    if (changed & kFont) primaryFont_ = settings->font();
    if (changed & kSize) primaryFontSize_ = settings->size();
    if (changed & (kColor | kOpacity)) {
      primaryFontColor_ = colour;
      view.setTextColor(colour);
    }
    // Name and size both come from the settings here, whichever bit changed. The flag then tells
    // restyleRuns not to set the fonts again.
    if (style_single_font(*view.attributedText())) {
      if (auto font = UIFont::fontWithName(settings->font(), settings->size())) view.setFont(font);
      wholeFont = true;
    }
  }
  // Copied after the view's own colour and font were set. An earlier copy would bring the old ones
  // back when it is written to the view below.
  NSMutableAttributedString text(*view.attributedText());
  restyleRuns(text, range, changed, wholeFont);
  if (selection.length > 0 && (changed & (kColor | kOpacity))) text.addForegroundColor(colour->CGColor(), range);
  view.setAttributedText(text);
  view.setSelectedRange(selection);
  updateSize();
  updateLayerContents();
}

// Edits the part of each run that lies in the range, so runs keep their differences: a new size
// leaves each face as it is, and a new face leaves each size.
void IMTextController::restyleRuns(NSMutableAttributedString& text, NSRange range, unsigned changed,
                                   bool wholeFontSet) const {
  const auto settings = style_settings();
  if (!settings) return;
  const CTFontRef primary = CTFontCreateWithName(primaryFont_, primaryFontSize_);
  // A copy of the run list, because the edits below change the runs of the text being walked.
  const std::vector<NSAttributedString::Run> runs = text.runs();
  for (const auto& run : runs) {
    const NSRange part = style_intersection(run.range, range);
    if (part.length == 0) continue;
    CTFontRef font = run.attributes.font;
    if ((changed & (kFont | kSize)) && !wholeFontSet && font) {
      const std::string face = (changed & kFont) ? settings->font() : font->fontName();
      const CGFloat size = (changed & kSize) ? CGFloat(settings->size()) : font->pointSize();
      if (CTFontRef restyled = CTFontCreateWithName(face, size)) {
        text.addFont(restyled, part);
        // Tracking and leading below must be measured with the new font, not the one it replaced.
        font = restyled;
      }
    }
    if (changed & kTracking) {
      const double tracking = settings->tracking();
      const double size = font ? font->pointSize() : primaryFontSize_;
      // A tracking of 0.05 on a 24 point run gives a kern of 1.2; one of 0.005 is under the cut
      // and gives 0.
      text.addKern(std::fabs(tracking) > kTrackingCut ? CGFloat(tracking * size) : 0, part);
    }
    if (changed & kLeading) {
      const CTFontRef measured = font ? font : primary;
      // This style replaces the run's paragraph style, so the alignment has to go in along with
      // the line spacing.
      NSParagraphStyle style;
      style.alignment = NSTextAlignment(alignment_);
      style.lineSpacing = measured ? CGFloat(settings->leading()) * measured->lineHeight() : 0;
      text.addParagraphStyle(style, part);
    }
  }
}

// The reverse of restyleRuns: kern and line spacing are divided by the same font measures, so a
// kern of 1.2 at 24 points reads back as 0.05. Both outputs are zeroed first, so the early returns
// leave them defined.
CTFontRef IMTextController::selectionFontTracking(double* tracking, double* leading) const {
  if (tracking) *tracking = 0;
  if (leading) *leading = 0;
  if (!contentView_) return nullptr;
  const UITextView& view = *contentView_->textView();
  const std::shared_ptr<NSAttributedString> text = view.attributedText();
  if (text->length() == 0) return nullptr;
  const NSRange selection = view.selectedRange();
  // A selection answers with its first character; a bare caret answers with the first character of
  // the text, wherever the caret stands.
  const size_t at = selection.length > 0 ? selection.location : 0;
  const NSStringAttributes attributes = text->attributesAtIndex(at);
  const CTFontRef font = attributes.font;
  const double size = font ? font->pointSize() : primaryFontSize_;
  if (tracking && size > 0) *tracking = attributes.kern / size;
  const CTFontRef measured = font ? font : CTFontCreateWithName(primaryFont_, primaryFontSize_);
  if (leading && measured && measured->lineHeight() > 0)
    *leading = attributes.paragraphStyle.lineSpacing / measured->lineHeight();
  return font;
}

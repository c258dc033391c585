// A preset tile. The drawn thumbnail works in units of 1/2048 of the
// canvas's longer side, so every tile shows the same guide pattern at the
// canvas's proportions; it is rendered off the main thread.
#include "gallery/ResolutionPreset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panels/IMStyle.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_context.h"
#include "platform/cg/cg_path.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"

namespace {

// Shows a canvas preset as a selectable tile and turns a tap into a call of its block. make builds
// the tile, attaches its views and starts the thumbnail, which is either a named image or the
// result of drawThumbnail on a background queue; both reach the image view through setThumbnail.
// selected_ does two jobs: drawRect picks the background colour by it, and touchesEnded reads it
// as the sign that the finger is still inside. layoutSubviews derives the picture's side and the
// label positions from the tile's height.
constexpr uint32_t kPaper = 0xF6F6F6, kHalo = 0xEFEEED, kGuide = 0x65BCD0, kCentre = 0xDC69A3;

// Splits a 0xRRGGBB value into the fractions Core Graphics expects: 0x65BCD0 holds the bytes 101,
// 188 and 208, so red becomes 101 / 255, about 0.396.
void setFill(const CGContextRef& c, uint32_t rgb, CGFloat alpha) {
  CGContextSetRGBFillColor(c, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}
void setStroke(const CGContextRef& c, uint32_t rgb, CGFloat alpha) {
  CGContextSetRGBStrokeColor(c, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}
CGRect centred(CGRect r, CGFloat diameter) {
  return CGRectMake(CGRectGetMidX(r) - diameter / 2, CGRectGetMidY(r) - diameter / 2, diameter, diameter);
}
// Stroking empties the context's current path, so each line starts afresh and takes the colour and
// dash in force at that moment.
void line(const CGContextRef& c, CGPoint a, CGPoint b) {
  CGContextMoveToPoint(c, a.x, a.y);
  CGContextAddLineToPoint(c, b.x, b.y);
  CGContextStrokePath(c);
}

// Lines across `r` through its centre and every 10 units from it, outwards,
// vertical ones first; the centre one pink, every fourth one opaque.
void drawGrid(const CGContextRef& c, CGRect r) {
  const CGPoint mid{CGRectGetMidX(r), CGRectGetMidY(r)};
  for (int vertical = 1; vertical >= 0; --vertical) {
    const CGFloat half = (vertical ? r.size.width : r.size.height) / 2;
    // The bound is strict, so no line falls on the rectangle's edge: a width of 200 gives half =
    // 100 and steps 0 to 9, which makes 19 vertical lines from -90 to 90.
    for (int step = 0; step * 10.0 < half; ++step) {
      setStroke(c, step == 0 ? kCentre : kGuide, step % 4 == 0 ? 1.0 : 0.333);
      for (int side : {1, -1}) {
        // The centre line has no mirror image; a second pass would stroke it over itself.
        if (step == 0 && side < 0) break;
        const CGFloat d = side * step * 10.0;
        if (vertical) line(c, {mid.x + d, CGRectGetMinY(r)}, {mid.x + d, CGRectGetMaxY(r)});
        else line(c, {CGRectGetMinX(r), mid.y + d}, {CGRectGetMaxX(r), mid.y + d});
      }
    }
  }
}

// Paints from back to front, so the order of the calls matters. The dash and round cap set for the
// diagonals stay in force afterwards, which makes the grid and the circles dotted as well.
void drawGuides(const CGContextRef& c, CGRect r, CGFloat u) {
  // The context is scaled by 1 / u, so a width of u comes out one pixel wide whatever the canvas
  // size.
  CGContextSetLineWidth(c, u);
  setFill(c, kPaper, 1);
  CGContextFillRect(c, r);
  setFill(c, kHalo, 0.5);
  CGContextFillEllipseInRect(c, centred(r, 106.64));
  // Covers the middle of the halo again, leaving a ring between 40 and 53.32 units from the
  // centre.
  setFill(c, kPaper, 1);
  CGContextFillEllipseInRect(c, centred(r, 80));
  CGContextSetLineCap(c, kCGLineCapRound);
  const CGFloat dash[] = {1, 1.61};
  CGContextSetLineDash(c, 0, dash, 2);
  setStroke(c, kGuide, 0.666);
  const CGPoint mid{CGRectGetMidX(r), CGRectGetMidY(r)};
  // A corner is at most about 0.71 of the longer side away from the centre, so 1.5 times that side
  // carries the diagonals past the edges at any proportions.
  const CGFloat length = 1.5 * std::max(r.size.width, r.size.height);
  for (double degrees : {45.0, 135.0, 225.0, 315.0}) {
    const double a = degrees * M_PI / 180;
    line(c, mid, {mid.x + length * std::cos(a), mid.y + length * std::sin(a)});
  }
  drawGrid(c, r);
  for (CGFloat d : {80.0, 106.64, 160.0, 240.0}) {
    setStroke(c, kCentre, 1);
    CGContextStrokeEllipseInRect(c, centred(r, d));
  }
}

}  // namespace

// Works from its arguments alone, so it can run off the main thread. A 4096x3072 canvas with side
// 100 and scale 2 gives a bitmap of 200x150 pixels; u is 2, the context is scaled by 0.5, and the
// drawing rectangle of 400x300 units fills the bitmap exactly.
std::shared_ptr<UIImage> ResolutionPreset::drawThumbnail(CGSize size, CGFloat side, CGFloat scale) {
  const CGFloat longer = std::max(size.width, size.height);
  if (longer <= 0 || side <= 0) return nullptr;
  const CGFloat s = side / longer;
  // Rounding down keeps the picture inside the square. A very thin canvas can lose its short side:
  // 10000x10 with side 100 and scale 2 gives a height of 0.2, hence 0, and no image is made.
  const auto w = static_cast<uint32_t>(std::floor(size.width * s * scale));
  const auto h = static_cast<uint32_t>(std::floor(size.height * s * scale));
  CGContextRef c = w && h ? bitmap_context_create(w, h) : nullptr;
  if (!c) return nullptr;
  const CGFloat u = longer / 2048;
  CGContextScaleCTM(c, 1 / u, 1 / u);
  drawGuides(c, CGRectMake(0, 0, w * u, h * u), u);
  auto image = UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), scale);
  bitmap_context_release(c);
  return image;
}

ResolutionPreset::ResolutionPreset(CGRect frame, const std::string& name, CGSize resolution, int layers,
                                   const std::string& /*preview*/)
    : UIView(frame),
      name_(name),
      resolution_(resolution),
      imageView_(UIImageView::make()),
      nameLabel_(UILabel::make()),
      resolutionLabel_(UILabel::make()),
      layersLabel_(UILabel::make()) {
  setBackgroundColor(UIColor::clearColor());
  setOpaque(false);
  setUserInteractionEnabled(true);
  const CGFloat side = thumbSizeForViewHeight(frame.size.height);
  imageView_->setFrame(CGRectMake(20, 20, side, side));
  // Centre mode shows the picture at its own size, which setThumbnail relies on when it works out
  // the shadow's outline.
  imageView_->setContentMode(UIViewContentModeCenter);
  imageView_->layer()->setShadowColor(UIColor::blackColor()->CGColor());
  imageView_->layer()->setShadowOffset(CGSizeMake(0, 1));
  imageView_->layer()->setShadowOpacity(0.25f);
  imageView_->layer()->setShadowRadius(2);
  nameLabel_->setFont(UIFont::boldSystemFontOfSize(16));
  nameLabel_->setText(name);
  nameLabel_->setTextColor(IMStyle::color(kIMStyleTextColor));
  char text[64];
  std::snprintf(text, sizeof text, "%gx%g", resolution.width, resolution.height);
  resolutionLabel_->setFont(UIFont::systemFontOfSize(16));
  resolutionLabel_->setText(text);
  resolutionLabel_->setTextColor(IMStyle::color(kIMStyleTextColor));
  resolutionLabel_->setAlpha(0.75);
  std::snprintf(text, sizeof text, "%d layers max", layers);
  layersLabel_->setFont(UIFont::italicSystemFontOfSize(13));
  layersLabel_->setText(text);
  layersLabel_->setTextColor(color_from_rgb_hex(0x4F5459));
  layersLabel_->setAlpha(0.5);
}

std::shared_ptr<ResolutionPreset> ResolutionPreset::make(CGRect frame, const std::string& name, CGSize resolution,
                                                         int layers, const std::string& preview) {
  auto tile = std::make_shared<ResolutionPreset>(frame, name, resolution, layers, preview);
  for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{tile->imageView_, tile->nameLabel_,
                                                                        tile->resolutionLabel_, tile->layersLabel_})
    tile->addSubview(v);
  // Comes after make_shared because loadThumbnail asks the tile for a shared pointer to itself.
  tile->loadThumbnail(preview);
  return tile;
}

void ResolutionPreset::loadThumbnail(const std::string& preview) {
  if (!preview.empty()) {
    setThumbnail(UIImage::imageNamed(preview));
    return;
  }
  // The tile stays alive until its image is set.
  auto self = std::static_pointer_cast<ResolutionPreset>(sharedView());
  // The size, side and scale are read before the dispatch, so the background block reads no view
  // or screen state and only passes self on to the main queue.
  const CGSize size = resolution_;
  const CGFloat side = thumbSizeForViewHeight(bounds().size.height);
  const CGFloat scale = UIScreen::mainScreen()->scale();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, size, side, scale] {
    auto image = drawThumbnail(size, side, scale);
    dispatch_async(dispatch_get_main_queue(), [self, image] { self->setThumbnail(image); });
  });
}

// A null image clears the picture but leaves the shadow path as it was.
void ResolutionPreset::setThumbnail(const std::shared_ptr<UIImage>& image) {
  imageView_->setImage(image);
  if (!image) return;
  // The shadow follows the centred picture, not the whole square.
  const CGSize box = imageView_->bounds().size, size = image->size();
  auto outline = CGPathCreateMutable();
  // A 100x75 picture in a box of 100 gets its outline at x 0 and y 12.5.
  CGPathAddRect(outline, nullptr,
                CGRectMake((box.width - size.width) / 2, (box.height - size.height) / 2, size.width, size.height));
  imageView_->layer()->setShadowPath(outline);
}

// Disabling during a touch drops the highlight at once. touchesMoved then cannot bring it back,
// and touchesEnded runs no block.
void ResolutionPreset::setEnabled(bool enabled) {
  enabled_ = enabled;
  setAlpha(enabled ? 1.0 : 0.4);
  if (enabled) return;
  layersLabel_->setText(NSLocalizedString("too big", ""));
  setSelected(false);
}

void ResolutionPreset::layoutSubviews() {
  UIView::layoutSubviews();
  const CGSize b = bounds().size;
  const CGFloat side = thumbSizeForViewHeight(b.height);
  imageView_->setFrame(CGRectMake(20, 20, side, side));
  // The 60 is the left margin, the gap after the picture and the right margin, 20 each. Clamping
  // at 0 keeps a very small tile from passing negative sizes to the labels.
  const CGSize limit{std::max<CGFloat>(0, b.width - 60 - side), std::max<CGFloat>(0, b.height - 40)};
  CGSize sizes[3];
  const std::shared_ptr<UILabel> labels[3] = {nameLabel_, resolutionLabel_, layersLabel_};
  for (int i = 0; i < 3; ++i) {
    const CGSize fit = labels[i]->sizeThatFits(limit);
    sizes[i] = {std::min(fit.width, limit.width), std::min(fit.height, limit.height)};
  }
  // The steps between labels are half a label's height plus 10. In a tile 140 high with labels of
  // 20, 20 and 16, y starts at (140 - 48) / 2 - 10 = 36, and the next two labels land at 56 and
  // 76.
  CGFloat y = (b.height - ((sizes[0].height + sizes[1].height + sizes[2].height) / 2 + 20)) / 2 - 10;
  for (int i = 0; i < 3; ++i) {
    labels[i]->setFrame(CGRectMake(side + 40, y, sizes[i].width, sizes[i].height));
    y += sizes[i].height / 2 + 10;
  }
}

void ResolutionPreset::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGRect r = bounds();
  r.size.width -= 1;
  r.size.height -= 1;
  // Bounds of 300x140 end up as a 289x129 rectangle at (5, 5), so the margin is 5 at the left and
  // top and 6 at the right and bottom.
  r = CGRectInset(r, 5, 5);
  auto colour = IMStyle::color(selected_ ? kIMStyleAccent : kIMStyleBtnDefaultBg);
  if (!colour) return;
  CGContextSetFillColorWithColor(c, colour->CGColor());
  CGContextFillRect(c, r);
}

void ResolutionPreset::setSelected(bool selected) {
  // touchesMoved calls this for each movement, so an unchanged state must not cause a redraw.
  if (selected_ == selected) return;
  selected_ = selected;
  setNeedsDisplay();
}

void ResolutionPreset::touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (enabled_) setSelected(true);
}

void ResolutionPreset::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (!enabled_ || touches.empty()) return;
  const CGPoint p = touches.front()->locationInView(sharedView());
  // Dragging out of the tile removes the highlight and dragging back restores it, so lifting the
  // finger outside cancels the tap.
  setSelected(CGRectContainsPoint(bounds(), p));
}

void ResolutionPreset::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  // The result is taken before the highlight is cleared, since clearing it resets selected_.
  const bool tapped = enabled_ && selected_;
  setSelected(false);
  if (tapped && block_) block_();
}

void ResolutionPreset::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) { setSelected(false); }

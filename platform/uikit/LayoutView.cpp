// The layout container. Layout works on "slots": each counted subview with
// its options and desired size. Vertical and horizontal share one routine
// through an axis swap, so both follow the same rules.
#include "platform/uikit/LayoutView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Arranges subviews in a column, a row, a stack, a wrapping flow or a grid, and measures the room
// they need. Both tasks share one path: the subviews are gathered into slots with cleaned margins,
// then the routine for the current mode runs over the slots. Given a frame list, the routine
// appends one frame per slot in slot order; given null, it just returns the fitted size. Odd
// numbers from callers are cleaned where they are used, so a non-finite value counts as 0 in the
// arithmetic.
CGFloat finite(CGFloat v) { return std::isfinite(v) ? v : 0; }
// Infinity becomes 0 here, not a very large length, so an unlimited size has to be passed as a big
// finite number.
CGFloat nonNegative(CGFloat v) { return std::max<CGFloat>(0, finite(v)); }

struct Slot {
  std::shared_ptr<UIView> view;
  LayoutItemOptions o;
  CGSize size;  // desired
};

// A 2-D quantity seen along a main and a cross axis.
struct Axis {
  bool vertical;
  CGFloat main(CGSize s) const { return vertical ? s.height : s.width; }
  CGFloat cross(CGSize s) const { return vertical ? s.width : s.height; }
  CGSize size(CGFloat main, CGFloat cross) const { return vertical ? CGSizeMake(cross, main) : CGSizeMake(main, cross); }
  CGRect rect(CGFloat main0, CGFloat cross0, CGFloat mainLen, CGFloat crossLen) const {
    return vertical ? CGRectMake(cross0, main0, crossLen, mainLen) : CGRectMake(main0, cross0, mainLen, crossLen);
  }
  bool mainStretch(const LayoutItemOptions& o) const { return vertical ? o.vStretch : o.hStretch; }
  bool crossStretch(const LayoutItemOptions& o) const { return vertical ? o.hStretch : o.vStretch; }
  CGFloat mainWeight(const LayoutItemOptions& o) const { return nonNegative(vertical ? o.vWeight : o.hWeight); }
  CGFloat mainShift(const LayoutItemOptions& o) const { return finite(vertical ? o.dy : o.dx); }
  LayoutAlign crossAlign(const LayoutItemOptions& o) const { return vertical ? o.hAlign : o.vAlign; }
};

CGFloat alignOffset(LayoutAlign align, CGFloat spare) {
  switch (align) {
    case LayoutAlign::Start: return 0;
    case LayoutAlign::Center: return spare / 2;
    case LayoutAlign::End: return spare;
  }
  return 0;
}

// Places an item of `size` in `cell` by its alignment, or fills the cell
// along an axis where it stretches. The item never exceeds its cell.
CGRect placeInCell(CGRect cell, CGSize size, const LayoutItemOptions& o) {
  // Taking the smaller size keeps the spare room below from going negative: an item of 120 in a
  // cell of 100 becomes 100 wide and starts at the cell's edge.
  CGFloat w = o.hStretch ? cell.size.width : std::min(size.width, cell.size.width);
  CGFloat h = o.vStretch ? cell.size.height : std::min(size.height, cell.size.height);
  return CGRectMake(cell.origin.x + alignOffset(o.hAlign, cell.size.width - w),
                    cell.origin.y + alignOffset(o.vAlign, cell.size.height - h), w, h);
}

// Vertical or horizontal: frames for the slots in `content`, or only the
// fitted size when `frames` is null.
CGSize linear(const Axis& ax, std::vector<Slot>& slots, CGRect content, CGFloat spacing, LayoutAlign group,
              std::vector<CGRect>* frames) {
  // The main-axis total includes the gaps and each item's own shift. The first item has no gap
  // before it, so its shift is ignored here and in the placing loop.
  CGFloat used = 0, widest = 0, weights = 0;
  for (size_t i = 0; i < slots.size(); i++) {
    used += ax.main(slots[i].size) + (i ? spacing + ax.mainShift(slots[i].o) : 0);
    widest = std::max(widest, ax.cross(slots[i].size));
    if (ax.mainStretch(slots[i].o)) weights += ax.mainWeight(slots[i].o);
  }
  // Negative shifts can outweigh the sizes, so the reported length stops at 0.
  if (!frames) return ax.size(std::max<CGFloat>(0, used), widest);
  CGFloat spare = std::max<CGFloat>(0, ax.main(content.size) - used);
  // Weighted items take up all the spare room, which leaves nothing for the group alignment to
  // share out. If the items overflow, the spare room is 0 and they run past the end unshrunk.
  CGFloat pos = (ax.vertical ? content.origin.y : content.origin.x) + (weights > 0 ? 0 : alignOffset(group, spare));
  CGFloat crossStart = ax.vertical ? content.origin.x : content.origin.y;
  CGFloat crossLen = ax.cross(content.size);
  for (size_t i = 0; i < slots.size(); i++) {
    const Slot& s = slots[i];
    if (i) pos += spacing + ax.mainShift(s.o);
    CGFloat len = ax.main(s.size);
    // Spare room is divided by weight on top of the desired size. In a length of 100, items of 20
    // and 30 with spacing 10 leave 40; weights 1 and 3 add 10 and 30, and 30 + 10 + 60 fills the
    // 100. When the weights add up to 0 nothing stretches, which also avoids dividing by zero.
    if (weights > 0 && ax.mainStretch(s.o)) len += spare * ax.mainWeight(s.o) / weights;
    CGFloat crossSize = ax.crossStretch(s.o) ? crossLen : std::min(ax.cross(s.size), crossLen);
    CGFloat crossPos = crossStart + alignOffset(ax.crossAlign(s.o), crossLen - crossSize);
    frames->push_back(ax.rect(pos, crossPos, len, crossSize));
    pos += len;
  }
  return ax.size(used, widest);
}

CGSize stack(std::vector<Slot>& slots, CGRect content, std::vector<CGRect>* frames) {
  CGSize fit = CGSizeZero;
  for (const Slot& s : slots) {
    fit = CGSizeMake(std::max(fit.width, s.size.width), std::max(fit.height, s.size.height));
    if (frames) frames->push_back(placeInCell(content, s.size, s.o));
  }
  return fit;
}

// Flow: rows wrapped at the content width.
CGSize flow(std::vector<Slot>& slots, CGRect content, CGFloat hSpacing, CGFloat vSpacing, LayoutAlign hGroup,
            LayoutAlign vGroup, std::vector<CGRect>* frames) {
  struct Row {
    size_t first, last;
    CGFloat width, height, shift;
  };
  CGFloat maxW = content.size.width;
  std::vector<Row> rows;
  for (size_t i = 0; i < slots.size(); i++) {
    Slot& s = slots[i];
    // Written back into the slot, so the wrapping and the placing further down work with the same
    // width.
    s.size.width = std::min(s.size.width, maxW);
    CGFloat gap = hSpacing + finite(s.o.dx);
    // The gap counts only when the item joins a row. At width 100 with spacing 10, three items of
    // 40 give 90 after two; the third would make 140 and starts a new row.
    if (rows.empty() || rows.back().width + gap + s.size.width > maxW) {
      rows.push_back({i, i + 1, s.size.width, s.size.height, finite(s.o.dy)});
    } else {
      Row& r = rows.back();
      r.last = i + 1;
      r.width += gap + s.size.width;
      r.height = std::max(r.height, s.size.height);
      // A row moves down by the largest dy among its items. The first row ignores its shift, both
      // in the height and in the placing.
      r.shift = std::max(r.shift, finite(s.o.dy));
    }
  }
  CGFloat height = 0, width = 0;
  for (size_t k = 0; k < rows.size(); k++) {
    height += rows[k].height + (k ? vSpacing + rows[k].shift : 0);
    width = std::max(width, rows[k].width);
  }
  if (frames) {
    CGFloat y = content.origin.y + alignOffset(vGroup, std::max<CGFloat>(0, content.size.height - height));
    for (size_t k = 0; k < rows.size(); k++) {
      const Row& r = rows[k];
      if (k) y += vSpacing + r.shift;
      CGFloat x = content.origin.x + alignOffset(hGroup, std::max<CGFloat>(0, maxW - r.width));
      for (size_t i = r.first; i < r.last; i++) {
        if (i > r.first) x += hSpacing + finite(slots[i].o.dx);
        // The cell is exactly as wide as its item, so horizontal alignment and stretch change
        // nothing here; the vertical ones act within the row's height.
        frames->push_back(placeInCell(CGRectMake(x, y, slots[i].size.width, r.height), slots[i].size, slots[i].o));
        x += slots[i].size.width;
      }
      y += r.height;
    }
  }
  return CGSizeMake(width, height);
}

// Start of cell i of n along one axis: spare room goes into the gaps.
CGFloat cellStart(size_t i, size_t n, CGFloat origin, CGFloat length, CGFloat cell, CGFloat spacing,
                  LayoutAlign group) {
  CGFloat used = static_cast<CGFloat>(n) * cell + static_cast<CGFloat>(n ? n - 1 : 0) * spacing;
  CGFloat spare = std::max<CGFloat>(0, length - used);
  // The group alignment matters for a single cell only. With more, three cells of 20 at spacing 10
  // in a length of 100 leave 20 spare, 10 for each gap, and start at 0, 40 and 80.
  if (n <= 1) return origin + alignOffset(group, spare);
  return origin + static_cast<CGFloat>(i) * (cell + spacing + spare / static_cast<CGFloat>(n - 1));
}

CGSize grid(std::vector<Slot>& slots, CGRect content, int columns, int rows, CGFloat hSpacing, CGFloat vSpacing,
            LayoutAlign hGroup, LayoutAlign vGroup, std::vector<CGRect>* frames) {
  CGSize cell = CGSizeZero;
  for (const Slot& s : slots) cell = CGSizeMake(std::max(cell.width, s.size.width), std::max(cell.height, s.size.height));
  size_t n = slots.size();
  // Columns win when both counts are set. The caller makes sure that one of them is positive,
  // since the count chosen here is a divisor below.
  bool byColumns = columns > 0;
  size_t fixed = static_cast<size_t>(byColumns ? columns : rows);
  // Rounds up, so a partly filled line counts in full: 7 items in 3 columns need 3 rows.
  size_t other = n ? (n + fixed - 1) / fixed : 0;
  size_t nCols = byColumns ? fixed : other, nRows = byColumns ? other : fixed;
  if (frames) {
    for (size_t i = 0; i < n; i++) {
      // Fixed columns fill row by row, fixed rows column by column: with 3 fixed, item 5 is at
      // column 2, row 1 in the first case and at column 1, row 2 in the second.
      size_t c = byColumns ? i % fixed : i / fixed, r = byColumns ? i / fixed : i % fixed;
      CGFloat x = cellStart(c, nCols, content.origin.x, content.size.width, cell.width, hSpacing, hGroup);
      CGFloat y = cellStart(r, nRows, content.origin.y, content.size.height, cell.height, vSpacing, vGroup);
      frames->push_back(placeInCell(CGRectMake(x, y, cell.width, cell.height), slots[i].size, slots[i].o));
    }
  }
  // A count of 0 is handled apart, because count - 1 would wrap around in an unsigned type.
  auto span = [](size_t count, CGFloat c, CGFloat s) {
    return count ? static_cast<CGFloat>(count) * c + static_cast<CGFloat>(count - 1) * s : 0;
  };
  return CGSizeMake(span(nCols, cell.width, hSpacing), span(nRows, cell.height, vSpacing));
}

}  // namespace

void LayoutView::changed() { setNeedsLayout(); }
void LayoutView::setMode(LayoutMode mode) { mode_ = mode; changed(); }
void LayoutView::setColumns(int columns) { columns_ = columns; changed(); }
void LayoutView::setRows(int rows) { rows_ = rows; changed(); }
void LayoutView::setMargins(UIEdgeInsets margins) { margins_ = margins; changed(); }
void LayoutView::setHSpacing(CGFloat spacing) { hSpacing_ = spacing; changed(); }
void LayoutView::setVSpacing(CGFloat spacing) { vSpacing_ = spacing; changed(); }
void LayoutView::setHAlign(LayoutAlign align) { hAlign_ = align; changed(); }
void LayoutView::setVAlign(LayoutAlign align) { vAlign_ = align; changed(); }

LayoutItemOptions LayoutView::options(const UIView* item) const {
  auto it = options_.find(item);
  return it == options_.end() ? LayoutItemOptions{} : it->second;
}

// The options are keyed by the item's address, which does not keep the item alive. They can be set
// before the item is added as a subview.
void LayoutView::setOptions(const std::shared_ptr<UIView>& item, const LayoutItemOptions& options) {
  options_[item.get()] = options;
  changed();
}

// Without this, a later view created at the same address would inherit the old options. A view
// that is removed and added again starts from the defaults.
void LayoutView::willRemoveSubview(const std::shared_ptr<UIView>& view) { options_.erase(view.get()); }

// The minimum size is a floor for each axis: an item that asks for 30 by 20 with a minimum of 44
// by 0 gets 44 by 20.
CGSize LayoutView::desiredSize(const std::shared_ptr<UIView>& item, CGSize content) const {
  LayoutItemOptions o = options(item.get());
  CGSize s = item->sizeThatFits(content);
  return CGSizeMake(std::max(nonNegative(s.width), nonNegative(o.minSize.width)),
                    std::max(nonNegative(s.height), nonNegative(o.minSize.height)));
}

namespace {

struct Arrangement {
  std::vector<Slot> counted;
  // These are placed against the whole content rect after the others, so they may overlap them and
  // add nothing to the fitted size.
  std::vector<Slot> ignoring;
  CGRect content;
};

}  // namespace

// Margins, spacings and the mode after odd values are cleaned, the content
// rect for `size`, and the slots.
static Arrangement arrange(const LayoutView& v, CGSize size) {
  UIEdgeInsets m = v.margins();
  CGFloat l = nonNegative(m.left), t = nonNegative(m.top), r = nonNegative(m.right), b = nonNegative(m.bottom);
  Arrangement a;
  // Margins wider than the view leave an empty content rect, not a negative one: 50 wide with 30
  // on each side gives 0.
  a.content = CGRectMake(l, t, std::max<CGFloat>(0, nonNegative(size.width) - l - r),
                         std::max<CGFloat>(0, nonNegative(size.height) - t - b));
  for (const auto& view : v.subviews()) {
    LayoutItemOptions o = v.options(view.get());
    // An excluded view enters neither list, so it takes no room and its frame is left as it was.
    if (o.excluded) continue;
    Slot s{view, o, v.desiredSize(view, a.content.size)};
    (o.ignoreSize ? a.ignoring : a.counted).push_back(s);
  }
  return a;
}

static CGSize run(const LayoutView& v, Arrangement& a, std::vector<CGRect>* frames) {
  CGFloat hs = nonNegative(v.hSpacing()), vs = nonNegative(v.vSpacing());
  LayoutMode mode = v.mode();
  // A grid needs at least one positive count to divide by; with neither it is laid out as a
  // column.
  if (mode == LayoutMode::Grid && v.columns() <= 0 && v.rows() <= 0) mode = LayoutMode::Vertical;
  switch (mode) {
    case LayoutMode::Vertical: return linear(Axis{true}, a.counted, a.content, vs, v.vAlign(), frames);
    case LayoutMode::Horizontal: return linear(Axis{false}, a.counted, a.content, hs, v.hAlign(), frames);
    case LayoutMode::Stack: return stack(a.counted, a.content, frames);
    case LayoutMode::Flow: return flow(a.counted, a.content, hs, vs, v.hAlign(), v.vAlign(), frames);
    case LayoutMode::Grid:
      return grid(a.counted, a.content, std::max(0, v.columns()), std::max(0, v.rows()), hs, vs, v.hAlign(),
                  v.vAlign(), frames);
  }
  return CGSizeZero;
}

void LayoutView::layoutSubviews() {
  UIView::layoutSubviews();
  Arrangement a = arrange(*this, bounds().size);
  std::vector<CGRect> frames;
  run(*this, a, &frames);
  // Relies on each routine having added exactly one frame per counted slot, in the same order.
  for (size_t i = 0; i < a.counted.size(); i++) a.counted[i].view->setFrame(frames[i]);
  for (const Slot& s : a.ignoring) s.view->setFrame(placeInCell(a.content, s.size, s.o));
}

// The large size is finite on purpose, since infinity would be cleaned to 0 in arrange. The
// margins taken off there are added back at the end: a flow offered 100 with side margins of 10
// wraps at 80, and a widest row of 70 reports 90.
CGSize LayoutView::sizeThatFits(CGSize size) const {
  // A flow wraps at the width it is offered; the other modes need no width.
  Arrangement a = arrange(*this, mode_ == LayoutMode::Flow ? size : CGSizeMake(1e9, 1e9));
  CGSize fit = run(*this, a, nullptr);
  UIEdgeInsets m = margins_;
  return CGSizeMake(fit.width + nonNegative(m.left) + nonNegative(m.right),
                    fit.height + nonNegative(m.top) + nonNegative(m.bottom));
}

// The shortcut strip: its slots and their file, taps and long presses, the
// highlight and the turn between vertical and horizontal while dragged.
// The orientation is never stored apart: it is the frame's aspect.
#include "desktop/IMShortcutPanel.h"

#include <cstdio>

#include "brushes/settings/BrushPresetSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "brushes/tool_table.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktop.h"
#include "documents/Util.h"
#include "panels/IMNavigationAnimator.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "util/image.h"
#include "util/json_file.h"

namespace {

// Slots 1 to 9 hold these tools until the user chooses otherwise.
constexpr int kDefaultTools[] = {0, 1, 2, 4, 5, 6, 7, 10, 12};

// The tool blend of a "blend-" word; -1 for a word without one.
int blend_for_word(const std::string& word) {
  // The words are what follows "blend-" in a slot's command: "blend-erase" is looked up as "erase"
  // and gives 16.
  static const std::pair<const char*, int> kModes[] = {{"over", 0},     {"on", 17},      {"erase", 16},
                                                       {"screen", 2},   {"multiply", 1}, {"overlay", 3}};
  for (const auto& [name, mode] : kModes)
    if (word == name) return mode;
  return -1;
}

// A preset path from its "/Presets/" on (the whole path when it has none),
// so that a path stored under an older documents folder still matches.
std::string preset_tail(const std::string& path) {
  // For example, "/old/Documents/Presets/Ink/a" and "/new/Documents/Presets/Ink/a" both become
  // "/Presets/Ink/a" and compare equal.
  const size_t at = path.find("/Presets/");
  return at == std::string::npos ? path : path.substr(at);
}

// Whether a stored entry can be shown: a dictionary of strings only.
bool entry_is_sound(const NSAny& entry) {
  // An empty dictionary passes, because there is no value in it to reject.
  if (!entry.isDictionary()) return false;
  for (const auto& [key, value] : entry.dictionaryItems())
    if (!value.isString()) return false;
  return true;
}

// Turns a missing or non-string value into an empty string, so callers can read optional keys
// without testing them first.
std::string entry_string(const NSAny& value) { return value.isString() ? value.string() : std::string(); }

}  // namespace

// --- Construction ---

std::shared_ptr<IMShortcutPanel> IMShortcutPanel::make() {
  // The order matters. The panel must already be owned by a shared_ptr when build and observe ask
  // for sharedView(), and build must fill icons_ and labels_ before loadShortcuts, whose
  // updateIcon calls index into them.
  auto panel = std::make_shared<IMShortcutPanel>(deviceSlotCount());
  panel->commonInit();
  panel->setAdjustsPositionForKeyboard(false);
  panel->build();
  panel->observe();
  panel->loadShortcuts();
  panel->dock(4, false);
  return panel;
}

// Starts as a vertical strip, one icon wide: 10 slots give 48 by 540 points and 5 slots give 48 by
// 270. isHorizontal reads this shape, so a new panel counts as vertical.
IMShortcutPanel::IMShortcutPanel(long slotCount)
    : IMDockPanel(CGRectMake(0, 48, kIconSize, CGFloat(slotCount) * kSlotLength)), slotCount_(slotCount) {}

// Once the base destructor runs, virtual calls no longer reach this class, so the orientation has
// to be written here while the frame can still be read.
IMShortcutPanel::~IMShortcutPanel() {
  // The base saves the dock position as it goes; the orientation is ours.
  IMShortcutPanel::savePosition();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

long IMShortcutPanel::deviceSlotCount() {
  auto device = UIDevice::currentDevice();
  // Without a current device the count falls back to 5.
  return device && device->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 10 : 5;
}

NSAny IMShortcutPanel::defaultEntry(long index) {
  if (index == 0) return NSAny::dictionary({{"command", "colorsample"}, {"icon", "color_eyedropper"}});
  if (index < 1 || index > 9) return NSAny();
  // Slot 0 is the eyedropper, so the table is shifted by one: slot 4 reads element 3, which is
  // tool 4, and slot 9 reads element 8, tool 12.
  const int tool = kDefaultTools[index - 1];
  return NSAny::dictionary({{"tool", tool_name(tool).value_or("")}, {"icon", tool_icon_name(tool)}});
}

void IMShortcutPanel::build() {
  if (auto bg = IMStyle::color("$navbar-bg")) setBackgroundColor(bg->colorWithAlphaComponent(0.75));
  setOpaque(false);
  auto self = std::static_pointer_cast<IMShortcutPanel>(sharedView());
  // The panel owns the icons, the icons own their recognizers and those own the closures; a strong
  // capture would close that circle and keep the panel alive.
  std::weak_ptr<IMShortcutPanel> weak = self;
  for (long i = 0; i < slotCount_; ++i) {
    auto icon = UIImageView::make(CGRectMake(0, kSlotLength * CGFloat(i), kIconSize, kIconSize));
    icon->setContentMode(UIViewContentModeCenter);
    icon->setClipsToBounds(true);
    // Image views ignore touches by default, so without this neither recognizer would fire.
    icon->setUserInteractionEnabled(true);
    // The tag is the slot index; the tap and long-press handlers read it back to know which slot
    // was touched.
    icon->setTag(i);
    icon->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, [weak](UIGestureRecognizer& g) {
      if (auto panel = weak.lock()) panel->iconTapped(g);
    }));
    icon->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(self, [weak](UIGestureRecognizer& g) {
      if (auto panel = weak.lock()) panel->iconLongPressed(g);
    }));
    // The caption starts 40 points into the slot and so overlaps the lowest 8 points of the
    // 48-point icon. It is added after the icon to be drawn on top. For slot 2 the icon starts at
    // y 108 and the caption at 148.
    auto label = UILabel::make(CGRectMake(0, kSlotLength * CGFloat(i) + kCaptionTop, kIconSize, kCaptionHeight));
    label->setTextColor(IMStyle::color("$text-color"));
    label->setFont(UIFont::fontWithName(IMStyle::defaultFontFace(), 10));
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    label->setTextAlignment(NSTextAlignmentCenter);
    addSubview(icon);
    addSubview(label);
    icons_.push_back(icon);
    labels_.push_back(label);
  }
}

void IMShortcutPanel::observe() {
  // A change of brush, alpha or blend leads to the same full highlight refresh. The registrations
  // are removed in the destructor.
  auto center = NSNotificationCenter::defaultCenter();
  auto self = std::static_pointer_cast<IMShortcutPanel>(sharedView());
  std::weak_ptr<IMShortcutPanel> weak = self;
  for (const char* name : {IMBrushChangedNotification, IMBrushAlphaChangedNotification, IMBrushBlendChangedNotification})
    center->addObserver(self, name, NSAny(), [weak](const NSNotification&) {
      if (auto panel = weak.lock()) panel->onToolChange();
    });
}

void IMShortcutPanel::setSketchView(const std::shared_ptr<SketchView>& view) {
  sketchView_ = view;
  // With a null canvas this clears the highlight, since isHighlighted is then false for all slots.
  onToolChange();
}

const std::shared_ptr<IMNavigationAnimator>& IMShortcutPanel::animator() {
  if (!animator_) animator_ = std::make_shared<IMNavigationAnimator>();
  return animator_;
}

// --- The file ---

std::string IMShortcutPanel::path() const {
  return NSString::stringByAppendingPathComponent(Util::getPrivateDocsDir(), "shortcuts");
}

// A point of the superview in the panel's own space (the frame's origin
// taken off when the panel has no superview yet).
CGPoint IMShortcutPanel::ownPoint(CGPoint point) const {
  if (auto parent = superview()) return convertPointFromView(point, parent);
  return CGPointMake(point.x - frame().origin.x, point.y - frame().origin.y);
}

NSAny IMShortcutPanel::entryAt(long index) const {
  // An index outside the array gives nil, which entry_string turns into empty strings for the
  // callers.
  if (index < 0 || size_t(index) >= shortcuts_.count()) return NSAny();
  return shortcuts_[size_t(index)];
}

// Read entries that cannot be shown take their slot's default, so one
// damaged entry costs only its own slot; entries past the slots are kept
// as read and written back.
void IMShortcutPanel::loadShortcuts() {
  // Starting from an empty array means that a file that is missing or holds something other than
  // an array ends up as all defaults.
  shortcuts_ = NSAny::array();
  const NSAny read = json_load_file(path());
  if (read.isArray()) shortcuts_ = read.mutableCopy();
  for (long i = 0; i < slotCount_ && size_t(i) < shortcuts_.count(); ++i)
    if (!entry_is_sound(shortcuts_[size_t(i)])) shortcuts_.replaceObjectAtIndex(size_t(i), defaultEntry(i));
  // Fills up a short list: 3 stored entries in a 5-slot strip gain the defaults of slots 3 and 4.
  // Nothing is written to the file here.
  for (long i = long(shortcuts_.count()); i < slotCount_; ++i) shortcuts_.addObject(defaultEntry(i));
  for (long i = 0; i < slotCount_; ++i) updateIcon(i);
}

void IMShortcutPanel::saveShortcuts() {
  // A failed write is only logged; the entries in memory stay as they are and remain in use.
  if (!json_save_file(path(), shortcuts_)) std::fprintf(stderr, "shortcuts: could not write %s\n", path().c_str());
}

void IMShortcutPanel::updateIcon(long index) {
  if (index < 0 || index >= slotCount_) return;
  const NSAny entry = entryAt(index);
  auto image = UIImage::imageNamed(entry_string(entry["icon"]));
  // An unknown icon name still gives the slot something visible to tap and long-press.
  if (!image) image = UIImage::imageNamed("icons_menu_help");
  icons_[size_t(index)]->setImage(image_tinted_with_color(image, IMStyle::color("$text-color")));
  labels_[size_t(index)]->setText(entry_string(entry["label"]));
}

// --- Taps ---

void IMShortcutPanel::iconTapped(UIGestureRecognizer& tap) {
  auto canvas = sketchView();
  // Taps during a stroke are ignored, so a slot cannot switch the tool while the user is drawing.
  if ((canvas && canvas->strokeInProgress()) || tap.state() != UIGestureRecognizerStateEnded) return;
  auto icon = tap.view();
  if (!icon) return;
  activateShortcut(icon->tag());
  // The icon jumps to 1.25 times its size at once and then shrinks back over a quarter of a
  // second, as feedback for the tap.
  icon->setTransform(CGAffineTransformMakeScale(1.25, 1.25));
  std::weak_ptr<UIView> weak = icon;
  UIView::animateWithDuration(0.25, [weak] {
    if (auto view = weak.lock()) view->setTransform(CGAffineTransformIdentity);
  });
}

void IMShortcutPanel::iconLongPressed(UIGestureRecognizer& press) {
  auto canvas = sketchView();
  // A long press reports Began once and may then report further states while the finger moves;
  // acting on Began alone opens the editor once per press.
  if (press.state() != UIGestureRecognizerStateBegan || (canvas && canvas->strokeInProgress())) return;
  if (auto icon = press.view()) openEditor(icon->tag());
}

// --- Highlight ---

bool IMShortcutPanel::isHighlighted(long index) const {
  auto canvas = sketchView();
  if (!canvas) return false;
  const NSAny entry = entryAt(index);
  const std::string tool = entry_string(entry["tool"]);
  // Tools are matched by name, as they are stored in the entry. The empty check stops a slot
  // without a tool from matching a canvas tool that has no name.
  if (!tool.empty() && tool == tool_name(int(canvas->tool())).value_or("")) {
    // A slot with a tool but no preset is lit whatever preset is active, so it can be lit together
    // with a slot for that very preset.
    if (entry["preset"].isNil()) return true;
    auto settings = std::dynamic_pointer_cast<BrushPresetSettings>(canvas->getBrushSettings());
    // Settings of another kind have no preset path and count as an empty one.
    const std::string current = settings ? preset_tail(settings->presetPath()) : std::string();
    if (preset_tail(entry_string(entry["preset"])) == current) return true;
  }
  const std::string command = entry_string(entry["command"]);
  // rfind with position 0 is a prefix test, and 6 is the length of "blend-". With "blend-multiply"
  // the slot is lit while the canvas's tool blend is 1.
  return command.rfind("blend-", 0) == 0 && blend_for_word(command.substr(6)) == canvas->toolBlend();
}

void IMShortcutPanel::onToolChange() {
  auto accent = IMStyle::color("$accent");
  // Visits all slots rather than tracking the last lit one, because several can be lit at once and
  // the previous ones must be cleared.
  for (long i = 0; i < slotCount_; ++i) {
    const bool lit = isHighlighted(i);
    icons_[size_t(i)]->setBackgroundColor(lit ? accent : nullptr);
    labels_[size_t(i)]->setBackgroundColor(lit ? accent : UIColor::clearColor());
  }
}

// --- Orientation ---

bool IMShortcutPanel::isHorizontal() const { return bounds().size.width > bounds().size.height; }

void IMShortcutPanel::layoutSubviews() {
  IMDockPanel::layoutSubviews();
  const bool horizontal = isHorizontal();
  for (long i = 0; i < slotCount_; ++i) {
    // The step between slots depends on the orientation: slot 3 sits at (144, 0) in a horizontal
    // strip and at (0, 162) in a vertical one.
    const CGFloat x = horizontal ? kIconSize * CGFloat(i) : 0, y = horizontal ? 0 : kSlotLength * CGFloat(i);
    icons_[size_t(i)]->setFrame(CGRectMake(x, y, kIconSize, kIconSize));
    labels_[size_t(i)]->setFrame(CGRectMake(x, y + kCaptionTop, kIconSize, kCaptionHeight));
  }
}

bool IMShortcutPanel::didDragTo(CGPoint point) {
  const UIEdgeInsets insets = IMDesktop::sharedDesktop()->insets();
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  // Top and bottom are tested before the sides, so in a corner the strip becomes or stays
  // horizontal. Between the edge zones neither test applies and the current orientation is kept.
  // The result is true only when the strip actually turned.
  if (point.y > screen.height - insets.bottom - kTurnDistance || point.y < insets.top + kTurnDistance) {
    if (isHorizontal()) return false;
    switchToHorizontalOrientation(point);
    return true;
  }
  if (point.x < insets.left + kTurnDistance || point.x > screen.width - insets.right - kTurnDistance) {
    if (!isHorizontal()) return false;
    switchToVerticalOrientation(point);
    return true;
  }
  return false;
}

// The dragged point keeps its place along the strip.
void IMShortcutPanel::switchToHorizontalOrientation(CGPoint point) {
  // The point inside the strip and the old size must be read before setFrame changes both.
  const CGPoint p = ownPoint(point);
  const CGFloat w = bounds().size.width, h = bounds().size.height, n = CGFloat(slotCount_);
  // The old top becomes the left end and the old right side becomes the top. With 10 slots and a
  // touch at (12, 270) in the 48 by 540 strip, the touch is halfway along, so the new frame starts
  // 240 points left of it, and 0.75 of 54, or 40.5 points, above it.
  setFrame(CGRectMake(point.x - (p.y / h) * n * kIconSize, point.y - ((w - p.x) / w) * kSlotLength, n * kIconSize,
                      kSlotLength));
  setNeedsLayout();
  // Forces the layout now, so the icons take their new places together with the frame.
  layoutIfNeeded();
}

void IMShortcutPanel::switchToVerticalOrientation(CGPoint point) {
  const CGPoint p = ownPoint(point);
  const CGFloat w = bounds().size.width, h = bounds().size.height, n = CGFloat(slotCount_);
  // The old left end becomes the top and the old top side becomes the left. A touch at (240, 27)
  // in a 480 by 54 strip puts the new frame 24 points left of it and 270 above.
  setFrame(CGRectMake(point.x - (p.y / h) * kIconSize, point.y - (p.x / w) * n * kSlotLength, kIconSize,
                      n * kSlotLength));
  setNeedsLayout();
  layoutIfNeeded();
}

void IMShortcutPanel::savePosition() {
  IMDockPanel::savePosition();
  // Without a name there is no key to store under, so an unnamed strip does not keep its
  // orientation.
  if (name().empty()) return;
  NSUserDefaults::standardUserDefaults()->setBool(isHorizontal(), "dock-orient-" + name());
}

void IMShortcutPanel::restorePosition() {
  // An absent key reads as false and leaves the strip vertical, as it was built. Only a turn to
  // horizontal is made here; a stored false does not turn a horizontal strip back.
  if (!name().empty() && NSUserDefaults::standardUserDefaults()->boolForKey("dock-orient-" + name()) &&
      !isHorizontal()) {
    auto parent = superview();
    // Passes the strip's own origin as the dragged point, in the coordinates ownPoint expects with
    // or without a superview.
    switchToHorizontalOrientation(parent ? convertPointToView(CGPointZero, parent) : frame().origin);
  }
  // Runs after the turn so that the base restores the position of a strip that already has its
  // final size.
  IMDockPanel::restorePosition();
}

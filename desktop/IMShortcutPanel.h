#pragma once
// The shortcut strip over the canvas: 10 slots on a tablet, 5 elsewhere,
// each an icon with a caption that holds a tool, a tool with a preset or a
// command word. A tap runs the slot, a long press opens the editor that
// chooses what it holds; slots whose tool, preset or tool blend is the
// current one are highlighted. The slots live in "<private>/shortcuts", a
// compact JSON array written only once the user changes a slot; an entry
// that is not a dictionary of strings reads as its slot's default. Dragged
// near the top or bottom edge the strip turns horizontal, near a side
// vertical; the orientation is kept with the dock position
// ("dock-orient-<name>").
//
//   auto panel = IMShortcutPanel::make();
//   panel->setSketchView(canvas);
//   view->addSubview(panel);
//   panel->setName("tools");          // restores position and orientation
//
// Files: IMShortcutPanel.cpp (slots, file, taps, highlight, orientation),
// IMShortcutPanelCommands.cpp (running a slot, printing),
// IMShortcutPanelEditor.cpp (the editor's lists and storing a choice).
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "panels/IMDockPanel.h"
#include "platform/foundation/ns_any.h"

class IMNavigationAnimator;
class NSNotification;
class SketchView;
class UIGestureRecognizer;
class UIImageView;
class UILabel;
class UINavigationController;
class UIViewController;

class IMShortcutPanel : public IMDockPanel {
 public:
  static constexpr CGFloat kIconSize = 48;
  static constexpr CGFloat kSlotLength = 54;  // a slot's height in the vertical strip
  static constexpr CGFloat kCaptionTop = 40;
  static constexpr CGFloat kCaptionHeight = 12;
  static constexpr CGFloat kTurnDistance = 64;

  // Built, observing the brush, loaded and docked at the left inset.
  static std::shared_ptr<IMShortcutPanel> make();
  explicit IMShortcutPanel(long slotCount);
  ~IMShortcutPanel() override;
  std::string className() const override { return "IMShortcutPanel"; }

  // 10 on a tablet, else 5.
  static long deviceSlotCount();
  // The entry a slot holds when the file does not give one: slot 0 the
  // eyedropper, slots 1 to 9 the tools Brush ... Vector; nil past 9.
  static NSAny defaultEntry(long index);

  long slotCount() const { return slotCount_; }
  // Every entry, in slot order (more than the slots when the file held more).
  const NSAny& shortcuts() const { return shortcuts_; }
  void setShortcuts(NSAny shortcuts) { shortcuts_ = std::move(shortcuts); }
  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  // Held weakly; refreshes the highlight.
  void setSketchView(const std::shared_ptr<SketchView>& view);
  const std::vector<std::shared_ptr<UIImageView>>& icons() const { return icons_; }
  const std::vector<std::shared_ptr<UILabel>>& labels() const { return labels_; }
  // The editor's navigation delegate, made on first use and kept.
  const std::shared_ptr<IMNavigationAnimator>& animator();
  // The editor last opened (nullptr before any).
  std::shared_ptr<UINavigationController> editor() const { return editor_.lock(); }

  // --- The file ---
  std::string path() const;
  void loadShortcuts();
  void saveShortcuts();
  // Shows the slot's icon (tinted, "icons_menu_help" when missing) and caption.
  void updateIcon(long index);

  // --- Running ---
  // Runs the slot's tool, preset or command, then refreshes the highlight.
  void activateShortcut(long index);
  void iconTapped(UIGestureRecognizer& tap);
  void iconLongPressed(UIGestureRecognizer& press);
  // Recomputes the highlight.
  void onToolChange();
  bool isHighlighted(long index) const;

  // --- Orientation ---
  bool isHorizontal() const;
  void layoutSubviews() override;
  bool didDragTo(CGPoint point) override;
  void switchToHorizontalOrientation(CGPoint point);
  void switchToVerticalOrientation(CGPoint point);
  void savePosition() override;
  void restorePosition() override;

  // --- The editor's lists (pushed onto `nav` for slot `index`) ---
  // The root list in a popover beside the slot.
  void openEditor(long index);
  void listToolsForIndex(long index, const std::shared_ptr<UINavigationController>& nav);
  // The presets of `tool` ("Eraser" lists Brush's).
  void list(const std::string& tool, long index, const std::shared_ptr<UINavigationController>& nav);
  void listLayerOpsForIndex(long index, const std::shared_ptr<UINavigationController>& nav);
  void listSelectOpsForIndex(long index, const std::shared_ptr<UINavigationController>& nav);
  void listBlendModesForIndex(long index, const std::shared_ptr<UINavigationController>& nav);
  // Stores the entry in the slot, reports it, saves; a tool or preset runs
  // at once. Then the editor closes.
  void storeShortcut(long index, const NSAny& entry);

 private:
  void build();
  void observe();
  // The slot's entry; nil past the array.
  NSAny entryAt(long index) const;
  void runTool(const NSAny& entry);
  void runCommand(const std::string& command, long index);
  void runBlend(const std::string& name);
  void runLayer(const std::string& name);
  void runSelect(const std::string& name);
  void printCanvas();
  void toast(const std::string& text) const;
  void postWithIcon(const char* name, long index) const;
  void pushList(const std::shared_ptr<UIViewController>& list, const std::shared_ptr<UINavigationController>& nav);
  void pushCommands(long index, const std::shared_ptr<UINavigationController>& nav, const char* title,
                    const std::vector<std::pair<const char*, const char*>>& rows, const char* prefix,
                    const std::string& icon);
  std::shared_ptr<UIViewController> presenter() const;
  CGPoint ownPoint(CGPoint point) const;

  long slotCount_;
  NSAny shortcuts_ = NSAny::array();
  std::weak_ptr<SketchView> sketchView_;
  std::vector<std::shared_ptr<UIImageView>> icons_;
  std::vector<std::shared_ptr<UILabel>> labels_;
  std::shared_ptr<IMNavigationAnimator> animator_;
  std::weak_ptr<UINavigationController> editor_;
};

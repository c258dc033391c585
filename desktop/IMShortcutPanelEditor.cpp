// The shortcut editor: the root list in a popover beside the pressed slot,
// the second-level lists it pushes, and storing the chosen entry. Every
// list's block knows the slot it edits; nothing is stored until a final
// row is chosen, so closing the popover changes nothing.
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "desktop/IMShortcutCollectionController.h"
#include "desktop/IMShortcutPanel.h"
#include "desktop/IMShortcutTableController.h"
#include "brushes/tool_table.h"
#include "panels/IMNavigationAnimator.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIWindow.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

namespace {

using ShortcutRow = std::pair<const char*, const char*>;  // label, word

// In this table and the next two, the second member is the tail of a command: pushCommands puts
// "blend-", "layer-" or "select-" before it, and runBlend, runLayer or runSelect has to know it.
// "Deselect" is thus stored as "select-clear".
const std::vector<ShortcutRow> kBlendRows = {{"Over", "over"},         {"On", "on"},           {"Erase", "erase"},
                                     {"Screen", "screen"},     {"Multiply", "multiply"}, {"Overlay", "overlay"}};
const std::vector<ShortcutRow> kLayerRows = {{"Clear", "clear"},         {"Delete", "delete"}, {"Duplicate", "duplicate"},
                                     {"Merge down", "merge"},    {"New", "new"},       {"Toggle visibility", "toggle-vis"}};
const std::vector<ShortcutRow> kSelectRows = {{"Replace mode", "replace"}, {"Add mode", "add"},       {"Subtract mode", "subtract"},
                                      {"Deselect", "clear"},       {"Invert", "invert"},      {"Expand", "expand"},
                                      {"Contract", "contract"},    {"Border", "border"},      {"Layer contents", "layer"}};

// Root rows after the lists: label, command, icon.
const std::tuple<const char*, const char*, const char*> kRootCommands[] = {
    {"Copy", "copy", "icons_menu_layers"},
    {"Cut", "cut", "icons_menu_layers"},
    {"Paste", "paste", "icons_menu_layers"},
    {"Print", "print", "icon_print"},
    {"Undo", "undo", "icons_menu_undo"},
    {"Redo", "redo", "icons_menu_redo"},
    {"Reference image", "ref-image", "icon_picture"},
    {"Layer panel", "layerpanel", "icons_menu_layers"},
    {"Color panel", "colorpanel", "icon_swatch"},
    {"Eye dropper", "colorsample", "color_eyedropper"},
    {"Flip canvas", "flip-canvas", "icon_flipx"},
    {"Toggle Eraser", "toggleeraser", "tool_erase"},
    {"Toggle Previous Tool", "toggleprevtool", "tool_brush"},
};

// The preset lists of the root: list name and tool number.
const std::pair<const char*, int> kPresetLists[] = {{"brush", 0}, {"eraser", 2}, {"pen", 4}, {"procedural", 6}, {"smudge", 10}};

std::string localized_text(const char* text) { return NSLocalizedString(text, ""); }

std::string option_string(const NSAny& value) { return value.isString() ? value.string() : std::string(); }

// A row carries either "list", which opens a further list, or "command" with an "icon", which is
// stored at once. The block in openEditor tells the two apart by whether "list" holds a string.
std::vector<NSAny> root_options() {
  std::vector<NSAny> rows;
  const auto row = [&rows](const std::string& label, const char* list) {
    rows.push_back(NSAny::dictionary({{"label", label}, {"list", list}}));
  };
  row(localized_text("Layer operations"), "layer");
  for (const auto& [list, tool] : kPresetLists)
    row(NSString::stringWithFormat("%@: %@", localized_text("Presets"), SketchView::brushLocalizedName(tool)), list);
  row(localized_text("Selection operations"), "select");
  row(localized_text("Switch to tool"), "tool");
  row(localized_text("Tool blend modes"), "blend");
  for (const auto& [label, command, icon] : kRootCommands)
    rows.push_back(NSAny::dictionary({{"label", localized_text(label)}, {"command", command}, {"icon", icon}}));
  return rows;
}

// The last tool named so; 0 when none is.
int last_tool_named(const std::string& name) {
  int found = 0;
  // There is no early exit: if numbers 3 and 8 shared a name, 8 would overwrite 3.
  for (int t = 0; t < kToolCount; ++t)
    if (tool_name(t) == name) found = t;
  return found;
}

}  // namespace

// The editor is presented from and dismissed through this same controller. Outside a window it is
// null, and both callers then skip that step.
std::shared_ptr<UIViewController> IMShortcutPanel::presenter() const {
  auto w = window();
  return w ? w->rootViewController() : nullptr;
}

// Puts the root list in a navigation controller and presents it as a popover. The index is checked
// first because icons_ is read with it below; after that it is carried by value into the block and
// the lists the block pushes.
void IMShortcutPanel::openEditor(long index) {
  if (index < 0 || index >= slotCount_) return;
  auto root = IMShortcutTableController::make();
  root->setOptions(root_options());
  root->navigationItem().setTitle(localized_text("Shortcut Action"));
  root->navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  auto nav = UINavigationController::make(root);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  root->setPreferredContentSize(CGSizeMake(320, 480));
  nav->setPreferredContentSize(CGSizeMake(320, 480));
  if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad)
    nav->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  nav->setDelegate(animator());
  // The style has to be set before the next line: UIKit gives a popoverPresentationController to a
  // controller whose style is popover.
  nav->setModalPresentationStyle(UIModalPresentationPopover);
  auto popover = nav->popoverPresentationController();
  popover->setSourceView(sharedView());
  // The rectangle is read in the coordinates of the source view, here the panel, so the arrow
  // points at the pressed icon.
  popover->setSourceRect(icons_[size_t(index)]->frame());
  popover->setPermittedArrowDirections(UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight);
  IMStyle::stylePopoverController(*popover);
  std::weak_ptr<IMShortcutPanel> weak = std::static_pointer_cast<IMShortcutPanel>(sharedView());
  // Weak, because the navigation controller owns root and root owns the block. A shared pointer in
  // the capture would close a circle and none of them would be freed.
  std::weak_ptr<UINavigationController> weakNav = nav;
  root->setBlock([weak, weakNav, index](const NSAny& option) {
    auto panel = weak.lock();
    auto nav = weakNav.lock();
    if (!panel || !nav) return;
    const std::string list = option_string(option["list"]);
    // A row without a list is final: its command, icon and label are copied into a fresh entry and
    // stored. The remaining cases push a list and store nothing yet.
    if (list.empty())
      return panel->storeShortcut(index, NSAny::dictionary({{"command", option["command"]},
                                                            {"icon", option["icon"]},
                                                            {"label", option["label"]}}));
    if (list == "tool") return panel->listToolsForIndex(index, nav);
    if (list == "layer") return panel->listLayerOpsForIndex(index, nav);
    if (list == "select") return panel->listSelectOpsForIndex(index, nav);
    if (list == "blend") return panel->listBlendModesForIndex(index, nav);
    // The row's list name is turned into the tool's table name, which is what the list method
    // compares and stores: "pen" gives number 4, then tool_name(4). A name that matches no pair
    // does nothing.
    for (const auto& [name, tool] : kPresetLists)
      if (list == name) return panel->list(tool_name(tool).value_or(""), index, nav);
  });
  editor_ = nav;
  if (auto from = presenter()) from->presentViewController(nav, true);
}

void IMShortcutPanel::pushList(const std::shared_ptr<UIViewController>& list,
                               const std::shared_ptr<UINavigationController>& nav) {
  const CGSize size = nav->view()->bounds().size;
  // Asking for view() loads the list's view, so callers set its options and block before they come
  // here. The frame gives the list the navigation controller's present size before it slides in.
  list->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
  nav->pushViewController(list, true);
}

void IMShortcutPanel::listToolsForIndex(long index, const std::shared_ptr<UINavigationController>& nav) {
  std::vector<NSAny> rows;
  // The block below does not copy a row's "command". A stored tool entry must not have one, or
  // storeShortcut would take it for a command and not switch to the tool.
  for (int t = 0; t < kToolCount; ++t)
    rows.push_back(NSAny::dictionary(
        {{"label", SketchView::brushLocalizedName(t)}, {"tool", tool_name(t).value_or("")}, {"command", "tool"}}));
  auto list = IMShortcutTableController::make();
  list->setOptions(std::move(rows));
  list->navigationItem().setTitle(localized_text("Switch to tool"));
  std::weak_ptr<IMShortcutPanel> weak = std::static_pointer_cast<IMShortcutPanel>(sharedView());
  list->setBlock([weak, index](const NSAny& option) {
    auto panel = weak.lock();
    if (!panel) return;
    // The row's name is turned back into a number because the icon is found by number; the stored
    // name and icon then come from the same tool.
    const int tool = last_tool_named(option_string(option["tool"]));
    panel->storeShortcut(index, NSAny::dictionary({{"tool", tool_name(tool).value_or("")},
                                                   {"icon", SketchView::brushIconName(tool)}}));
  });
  pushList(list, nav);
}

void IMShortcutPanel::list(const std::string& tool, long index, const std::shared_ptr<UINavigationController>& nav) {
  // Eraser is offered the presets of Brush, but the options keep the name "Eraser", so choosing
  // one gives the slot the eraser with a brush preset.
  const ToolPresetList found = ToolPresets::presetsForTool(tool == "Eraser" ? "Brush" : tool, tool == "Pen");
  std::vector<NSAny> options;
  // The path is what the slot will store; the info object lets a table row be drawn from the
  // preset already found.
  for (const auto& info : found)
    options.push_back(NSAny::dictionary({{"tool", tool}, {"preset", info->path}, {"info", NSAny::object(info)}}));
  std::weak_ptr<IMShortcutPanel> weak = std::static_pointer_cast<IMShortcutPanel>(sharedView());
  const int number = tool_from_name(tool);
  auto choose = [weak, index, tool, number](const NSAny& option) {
    auto panel = weak.lock();
    if (!panel) return;
    const std::string path = option_string(option["preset"]);
    // Looked up at the moment of choice. A preset that gives nil is still stored, with an empty
    // label.
    const NSAny named = ToolPreset::nameAndPreviewForPreset(path);
    panel->storeShortcut(index, NSAny::dictionary({{"tool", tool},
                                                   {"icon", SketchView::brushIconName(number)},
                                                   {"preset", path},
                                                   {"label", named.isNil() ? std::string() : option_string(named["name"])}}));
  };
  std::shared_ptr<UIViewController> shown;
  // These three tools show their presets in a grid, the others in a plain table. Both get the same
  // block, so the stored entry has one form whichever was used.
  if (tool == "Brush" || tool == "Eraser" || tool == "Smudge") {
    auto grid = IMShortcutCollectionController::make();
    auto defaults = NSUserDefaults::standardUserDefaults();
    grid->setTool(tool_from_name(tool == "Smudge" ? "Smudge" : "Brush"));
    // The keys are made from the tool's own name, so "Eraser-sort" and "Brush-sort" are kept apart
    // although both grids are set to the Brush tool. An unset integer reads as 0, an unset tag
    // becomes "all".
    grid->setSort(defaults->integerForKey(tool + "-sort"));
    grid->setLayout(defaults->integerForKey(tool + "-layout"));
    const NSAny tag = defaults->stringForKey(tool + "-tag");
    grid->setTag(tag.isString() ? tag.string() : std::string("all"));
    grid->setPresets(std::move(options));
    grid->setBlock(choose);
    shown = grid;
  } else {
    auto table = IMShortcutTableController::make();
    table->setOptions(std::move(options));
    table->setBlock(choose);
    shown = table;
  }
  shown->navigationItem().setTitle(NSString::stringWithFormat(localized_text("%@ preset"), tool));
  pushList(shown, nav);
}

void IMShortcutPanel::pushCommands(long index, const std::shared_ptr<UINavigationController>& nav, const char* title,
                                   const std::vector<ShortcutRow>& rows, const char* prefix, const std::string& icon) {
  std::vector<NSAny> options;
  for (const auto& [label, word] : rows) options.push_back(NSAny::dictionary({{"label", localized_text(label)}, {"command", word}}));
  auto list = IMShortcutTableController::make();
  list->setOptions(std::move(options));
  list->navigationItem().setTitle(localized_text(title));
  std::weak_ptr<IMShortcutPanel> weak = std::static_pointer_cast<IMShortcutPanel>(sharedView());
  // Copied into a string the block can own, since the block runs after this call has returned.
  // Choosing "Merge down" joins "layer-" and "merge" to "layer-merge", which runCommand later
  // splits again for runLayer.
  const std::string family = prefix;
  list->setBlock([weak, index, family, icon](const NSAny& option) {
    if (auto panel = weak.lock())
      panel->storeShortcut(index, NSAny::dictionary({{"command", family + option_string(option["command"])},
                                                     {"icon", icon},
                                                     {"label", option["label"]}}));
  });
  pushList(list, nav);
}

// The prefix must stay the one runCommand looks for; with another spelling the slot would be
// stored but do nothing when pressed.
void IMShortcutPanel::listLayerOpsForIndex(long index, const std::shared_ptr<UINavigationController>& nav) {
  pushCommands(index, nav, "Layer operations", kLayerRows, "layer-", "icons_menu_layers");
}

void IMShortcutPanel::listSelectOpsForIndex(long index, const std::shared_ptr<UINavigationController>& nav) {
  // Number 7 is the select tool, as in kSelectTool, so these slots wear its icon.
  pushCommands(index, nav, "Selection operations", kSelectRows, "select-", SketchView::brushIconName(7));
}

void IMShortcutPanel::listBlendModesForIndex(long index, const std::shared_ptr<UINavigationController>& nav) {
  pushCommands(index, nav, "Tool blend modes", kBlendRows, "blend-", "icon_blend");
}

// The editor's lists all end here: the entry replaces the slot's old one, the icon and the saved
// shortcuts follow, and the popover closes. An index outside the slots changes nothing and leaves
// the popover open.
void IMShortcutPanel::storeShortcut(long index, const NSAny& entry) {
  if (index < 0 || index >= slotCount_) return;
  shortcuts_.replaceObjectAtIndex(size_t(index), entry);
  const bool command = entry["command"].isString();
  // For a tool, the event tells whether a preset was chosen, not which one.
  SketchViewHost::logEvent("shortcut", command ? NSAny::dictionary({{"command", entry["command"]}})
                                               : NSAny::dictionary({{"tool", entry["tool"]},
                                                                    {"preset", NSAny::boolean(entry["preset"].isString())}}));
  updateIcon(index);
  saveShortcuts();
  // A tool entry is put to use at once. A command is just stored, so placing "layer-delete" in a
  // slot deletes nothing until the slot is pressed.
  if (!command) {
    activateShortcut(index);
    auto canvas = sketchView();
    const int tool = tool_from_name(option_string(entry["tool"]));
    // If activateShortcut has already switched the tool, the comparison finds them equal and
    // nothing happens. An entry with a preset is left to runTool alone.
    if (canvas && entry["preset"].isNil() && tool != kToolNone && canvas->tool() != tool) canvas->setTool(tool);
  }
  if (auto from = presenter()) from->dismissViewControllerAnimated(true);
}

// The hardware keyboard on the drawing screen: 18 commands offered with
// their titles, all handled by keyPressed. Most post the same requests the
// toolbar and gestures post. Single keys are ignored while the live chat
// floater is up (its typing must not switch tools); commands with Cmd
// still work then. No command is offered while text is being edited.
#include <memory>
#include <vector>

#include "brushes/Brush.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "brushes/settings/BrushSelectSettings.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopViewController.h"
#include "panels/KeyboardBar.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKeyCommand.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"
#include "util/view_helpers.h"

namespace {

// Offers the drawing screen's key commands and carries them out. kKeyRows gives each key with its
// modifiers and title; keyCommands turns the rows into commands that all call keyPressed, which
// reads key and modifiers back from the command and decides what to do. A new shortcut therefore
// needs both a row in the table and a branch in keyPressed. Brush size, tool changes and the
// clipboard act directly on the brush or canvas, while panels, undo and flipping go out as
// notifications.
struct KeyRow {
  const char* input;
  unsigned flags;
  const char* title;
};

constexpr unsigned kCmd = UIKeyModifierCommand;
constexpr unsigned kShift = UIKeyModifierShift;

// Z, V, C and the brackets appear more than once and differ by modifiers alone, so keyPressed has
// to test the flags for them.
constexpr KeyRow kKeyRows[] = {
    {"Z", kCmd, "Undo"},
    {"Z", kCmd | kShift, "Redo"},
    {"X", kCmd, "Cut"},
    {"C", kCmd, "Copy"},
    {"V", kCmd, "Paste"},
    {"B", 0, "Switch to Brush tool"},
    {"E", 0, "Switch to Eraser tool"},
    {"[", 0, "Decrease brush size 5%"},
    {"]", 0, "Increase brush size 5%"},
    {"[", kShift, "Decrease brush size 10%"},
    {"]", kShift, "Increase brush size 10%"},
    {"V", 0, "Transform layer or selection"},
    {"C", 0, "Open Color panel"},
    {"L", 0, "Open Layer panel"},
    {"S", 0, "Switch to Select tool"},
    {"D", kCmd, "Deselect current selection"},
    {" ", 0, "Toggle Shortcut bar"},
    {"F", 0, "Flip canvas"},
};

void key_post(const char* name, NSAny object = NSAny()) {
  NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
}

// The current brush's size times `factor`, kept within its limits.
void key_scale_brush(float factor) {
  auto brush = Brush::sharedInstance();
  auto settings = brush ? brush->getSettings() : nullptr;
  if (!settings) return;
  // Just the limit in the direction of the change is checked. With size 10 and a minimum of 9.8,
  // factor 0.95 gives 9.5 and 9.8 is set; with size 10 and a maximum of 100, factor 1.1 gives 11.
  const float size = factor * settings->size();
  if (factor < 1) settings->setSize(settings->sizeMin() > size ? settings->sizeMin() : size);
  else settings->setSize(settings->sizeMax() < size ? settings->sizeMax() : size);
}

}  // namespace

std::vector<std::shared_ptr<UIKeyCommand>> IMDesktopViewController::keyCommands() const {
  auto me = std::static_pointer_cast<IMDesktopViewController>(const_cast<IMDesktopViewController*>(this)->sharedController());
  auto app = UIApplication::sharedApplication();
  // Without a key window the search for the active responder starts at this screen's own view.
  std::shared_ptr<UIResponder> root = app ? app->keyWindow() : nullptr;
  if (!root) root = me->view();
  auto active = tr_activeResponder(root);
  if (std::dynamic_pointer_cast<UITextField>(active) || std::dynamic_pointer_cast<UITextView>(active)) return {};
  if (KeyboardBar::active() || presentedViewController()) return {};
  // The commands may outlive the screen, so they refer to it weakly and do nothing once it is
  // gone.
  std::weak_ptr<IMDesktopViewController> weak = me;
  std::vector<std::shared_ptr<UIKeyCommand>> commands;
  for (const KeyRow& row : kKeyRows) {
    commands.push_back(UIKeyCommand::keyCommandWithInput(row.input, row.flags, [weak](UIKeyCommand& command) {
      if (auto screen = weak.lock()) screen->keyPressed(command);
    }, row.title));
  }
  return commands;
}

void IMDesktopViewController::keyPressed(const UIKeyCommand& command) {
  const std::string& key = command.input();
  const unsigned flags = command.modifierFlags();
  bool chatShown = false;
  // Direct subviews are compared by class name, so the floater is noticed only while it sits
  // straight on this view.
  for (const auto& sub : view()->subviews()) chatShown = chatShown || sub->className() == "IMChatFloater";
  if (!chatShown) {
    const bool shift = flags & kShift;
    if (key == "[") key_scale_brush(shift ? 0.9f : 0.95f);
    if (key == "]") key_scale_brush(shift ? 1.1f : 1.05f);
    if (key == "V" && flags == 0) onTransform(nullptr);
    if (key == "C" && flags == 0) key_post(IMAppToggleColorPanelNotification);
    if (key == "L") key_post(IMAppToggleLayerPanelNotification);
    if (key == "D") key_post(IMSelectOperationNotification, NSAny::string("clear"));
    // B, E and S give tools 0, 2 and 7; -1 stands for any other key and keeps setTool from
    // running.
    const int64_t tool = key == "B" ? 0 : key == "E" ? 2 : key == "S" ? 7 : -1;
    if (tool >= 0 && sketchView_) {
      sketchView_->setTool(tool);
      onToolChanged();
    }
    // The shortcut bar answers the same request as its floating button.
    if (key == " ") key_post(IMAppToolsShowNotification);
    if (key == "F") key_post(IMAppFlipCanvasNotification);
  }
  // The flags must equal Cmd exactly, so plain V and C above and Cmd+V and Cmd+C here exclude each
  // other.
  if (flags == kCmd && sketchView_) {
    if (key == "C") {
      sketchView_->pasteboardCopy();
      key_post(IMAppDesktopNotification, NSAny::string("Copy"));
    } else if (key == "X") {
      sketchView_->pasteboardCut();
      key_post(IMAppDesktopNotification, NSAny::string("Cut"));
    } else if (key == "V") {
      sketchView_->pasteboardPaste();
    }
  }
  // Comparing the whole flags keeps Cmd+Shift+Z from undoing as well as redoing. Neither request
  // depends on a canvas or on the chat floater.
  if (key == "Z" && flags == kCmd) key_post(IMAppActionUndoNotification);
  if (key == "Z" && flags == (kCmd | kShift)) key_post(IMAppActionRedoNotification);
}

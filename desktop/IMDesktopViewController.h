#pragma once
// The drawing screen's controller: it owns the canvas (SketchView) and the
// working area (IMDesktopView), made lazily and dropped again when the user
// leaves or, under memory pressure, only while the community web view covers
// the screen and nothing holds the canvas. It saves the drawing into its
// slot, saves copies, leaves to the gallery, and answers the application's
// requests that arrive as notifications. A save hands control back to its
// caller only when no unsaved change remains: after a failed save the
// screen stays, so the drawing and its autosave are never given up.
//
//   auto screen = IMDesktopViewController::make();
//   window->setRootViewController(screen);       // viewWillAppear loads the canvas
//   screen->exitTapped();                        // saves when needed, posts IMAppSavedSketchesNotification
//
// Files: IMDesktopViewController.cpp (life cycle, canvas, memory, layout),
// IMDesktopViewControllerSave.cpp (save, copy, leave, resume recording),
// IMDesktopViewControllerNotes.cpp (the observed notifications),
// IMDesktopViewControllerPopovers.cpp (the panels over the toolbar),
// IMDesktopViewControllerToolbar.cpp (the toolbar's four layouts and icons),
// IMDesktopViewControllerTools.cpp (colour, modes, tool toggles, floating panels),
// IMDesktopViewControllerWeb.cpp (the community web view in its place),
// IMDesktopViewControllerMenu.cpp (the main menu and the screen commands),
// IMDesktopViewControllerMenuScreens.cpp (photos, paste, statistics, filters, print),
// IMDesktopViewControllerExport.cpp (files handed to the share sheet),
// IMDesktopViewControllerKeys.cpp (the hardware keyboard's commands),
// IMDesktopViewControllerUpload.cpp (publishing to the community),
// IMDesktopViewControllerCapture.cpp (recording, broadcast, live stream).
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/SketchViewDelegate.h"
#include "colorlayers/ColorPreview.h"
#include "colorlayers/IMLayerController.h"  // IMLayerFilterNotification, IMLayerLoadImageNotification
#include "live/RecorderExport.h"             // RecorderExportDelegate
#include "platform/foundation/ns_any.h"
#include "toolsettings/BrushAirbrushDownloads.h"  // IMBrushAddCustomNotification
#include "toolsettings/BrushAirbrushImages.h"     // IMBrushImageFromSelectionNotification
#include "toolsettings/ToolsDelegate.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIPrintInteractionController.h"
#include "platform/uikit/UIViewController.h"

class IMDesktopView;
class IMDeck;
class IMDeckController;
class IMShareController;
class NSNotification;
class UIImagePickerControllerDelegate;
class UIKeyCommand;
class Slot;
class SketchView;
class UIBarButtonItem;
class UIColor;
class UIGestureRecognizer;
class UIPopoverController;
class UIToolbar;
class UIView;

// The notifications this screen hears beyond those of the working area.
inline constexpr const char* IMToolChangeNotification = "IMToolChangeNotification";
inline constexpr const char* IMAppToggleLayerPanelNotification = "IMAppToggleLayerPanelNotification";
inline constexpr const char* IMDebugLowMemoryNotification = "IMDebugLowMemoryNotification";
inline constexpr const char* IMModeColorSampleChangedNotification = "IMModeColorSampleChangedNotification";
inline constexpr const char* IMModeShapeChangedNotification = "IMModeShapeChangedNotification";
inline constexpr const char* IMModeMirrorChangedNotification = "IMModeMirrorChangedNotification";
inline constexpr const char* IMSketchColorSpaceNotification = "IMSketchColorSpaceNotification";
// Posted on leaving: the shell shows the gallery.
inline constexpr const char* IMAppSavedSketchesNotification = "IMAppSavedSketchesNotification";

class IMDesktopViewController : public UIViewController,
                                public SketchViewDelegate,
                                public ColorPreviewDelegate,
                                public UIPopoverPresentationControllerDelegate,
                                public ToolsDelegate,
                                public RecorderExportDelegate {
 public:
  // Which popover is open (popoverKind).
  enum PopoverKind { kPopoverColor = 0, kPopoverLayers = 1, kPopoverMenu = 2, kPopoverStroke = 3,
                     kPopoverStylus = 4, kPopoverTools = 5, kPopoverToolSettings = 6, kPopoverNone = 7 };
  using Completion = std::function<void()>;

  static std::shared_ptr<IMDesktopViewController> make();
  // The screen made from the device's layout ("IMDesktopViewController_iPad",
  // "_iPhoneX" or "_iPhone"): the view with its toolbar, at the top on a
  // tablet and at the bottom on a phone.
  static std::shared_ptr<IMDesktopViewController> initWithNibName(const std::string& layout);
  const std::string& nibName() const { return nibName_; }
  IMDesktopViewController();
  ~IMDesktopViewController() override;
  std::string className() const override { return "IMDesktopViewController"; }

  // ---- life cycle ----
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  // The interface turns to `size` with the turn `target` (the transition's
  // target transform): the canvas turns back by it alongside, so the
  // drawing keeps its pose on screen; at the end the shape icon follows
  // and the recorder places its camera preview again.
  void transitionToSize(CGSize size, CGAffineTransform target);
  // Without a transition's turn (a resize): transitionToSize with none.
  void viewWillTransitionToSize(CGSize size) override;
  bool prefersStatusBarHidden() const override { return true; }
  bool canBecomeFirstResponder() const override { return true; }
  // All four on a tablet; portrait and upside-down portrait elsewhere.
  unsigned supportedInterfaceOrientations() const override;
  // Trims, or drops the canvas while the web view covers the screen and
  // nothing pins, records or streams it; logs "lowMemory".
  void didReceiveMemoryWarning() override;

  // ---- canvas ----
  const std::shared_ptr<IMDesktopView>& desktopView() const { return desktopView_; }
  const std::shared_ptr<SketchView>& sketchView() const { return sketchView_; }
  // Creates the working area and the canvas when missing and puts them in
  // the view; a canvas made after an unload reloads the autosave once.
  void checkReloadSketchView();
  // The canvas exists and is shown; recreates it (and logs why) if not.
  void ensureSketchView();
  // Autosaves (waiting for the save queue) and drops canvas and working area.
  void unloadSketchView();
  bool sketchUnloaded() const { return sketchUnloaded_; }

  // ---- saving and leaving ----
  // Saves into the slot of "IMLastSlotUUID" (a new slot when there is none);
  // `completion` runs once the save left no unsaved change.
  void saveWithCompletion(Completion completion);
  // Asks for a title ("<title> copy") and saves into a new slot beside the
  // current one, which becomes the active slot.
  void saveAsCopyWithCompletion(Completion completion);
  // Saves when needed, then leaves the screen.
  void exitTapped();
  // Resumes an unfinished time-lapse recording (alert when `showAlert`).
  void enterForegroundOnLaunch(bool showAlert);

  // ---- the community web view (IMDesktopViewControllerWeb.cpp) ----
  // Autosaves and makes the web view at `path` ("" for its home) the key
  // window's root; closing it puts this screen back.
  void switchToWebViewWithPath(const std::string& path);
  // A number n opens "/sketch/n", a string that page, anything else
  // "activity".
  void viewOnlineActivity(const NSAny& activity);

  // ---- the main menu and screen commands (IMDesktopViewControllerMenu*.cpp) ----
  // The menu's flags, built fresh at each opening.
  NSAny menuScope() const;
  // The open menu page (nullptr when closed).
  std::shared_ptr<IMDeckController> menuPage() const { return menuPage_.lock(); }
  // "resize", "file:<format>", "browse", an address ("http...") or a path
  // ("/..."); anything else does nothing.
  void runCommand(const std::string& command);
  void ioMenuClose();
  void ioMenuOnSaveAndClose();
  void ioMenuOnStats();
  void ioMenuOnImportPhotos();
  void mainMenuPickImage();
  void mainMenuLayerFilter();
  // The photo the picker delivered ("UIImagePickerControllerOriginalImage").
  void imagePicked(const NSAny& info);
  // Pasted or dropped images: the first provider that loads an image is placed.
  void pasteItemProviders(const std::vector<std::shared_ptr<NSItemProvider>>& providers) override;
  void onBrushAddCustom(const NSNotification& note);
  void onBrushImageFromSelection(const NSNotification& note);
  // Parent of the print panel: an own sheet only on phones before system 15.
  std::shared_ptr<UIViewController> printInteractionControllerParentViewController();
  // The shared print panel holding the canvas's flattened, upright, opaque
  // image as "Inkmoor Sketch", with this screen as its parent; and what
  // tells the screen when the panel closes.
  std::shared_ptr<UIPrintInteractionController> printJob(SketchView& canvas);
  UIPrintInteractionController::Completion printDone();
  void printInteractionControllerDidDismissPrinterOptions();

  // ---- online upload (IMDesktopViewControllerUpload.cpp) ----
  // The form's limits when it gives none (or zero or less).
  static constexpr int kUploadMaxResolution = 2048;
  static constexpr int kUploadMaxBytes = 32 << 20;
  // The upload sheet for the drawing, over this screen; after an upload the
  // community web view opens at the new sketch's page.
  void ioMenuOnOnlineUpload();
  // The drawing's statistics with "width", "height", "angle" and
  // "baseAngle", as JSON text (the canvas's statistics are updated first).
  static std::string uploadInfo(SketchView& canvas);
  // The files the upload form asks for ("sketchfile", "pngfile" or
  // "jpgfile", "statsfile"); a statistics video address joins `fields` as
  // "videoUrl". Any thread.
  static NSAny uploadFiles(const std::shared_ptr<SketchView>& canvas, NSAny& fields);

  // ---- capture words (IMDesktopViewControllerCapture.cpp) ----
  // Runs "upload" or a "record-", "broadcast-", "livestream-" or
  // "prompt-broadcast" word (the prompt shown from `page` when given);
  // false for any other word.
  bool runCaptureWord(const std::string& word, IMDeckController* page);
  // The recording options for the canvas as seen on screen.
  void ioMenuOnRecordStart();
  // The recording export screen, full screen.
  void ioMenuOnRecordDone();
  void ioMenuOnRecordPause();
  void ioMenuOnRecordResume();
  // Runs before a recording resumes: nothing to do.
  void ioMenuOnRecord() {}
  // The canvas's size in pixels, its sides exchanged when the canvas is
  // turned a quarter.
  CGSize recordingCanvasSize() const;
  // The export screen's "Resume": it goes at once and recording goes on.
  void recorderResumeRecording() override;
  void recorderExportFinished() override;
  // Shows or hides the chat floater: the object's BOOL, or without one the
  // opposite of what is shown.
  void onChatShow(const NSNotification& note);

  // ---- exports (IMDesktopViewControllerExport.cpp) ----
  // The file for "jpg", "png", "pnga", "psd", "inkmoor" or "gif" in the
  // temporary folder, then the share sheet; a file that could not be
  // written is removed and reported, and nothing is shared.
  void exportFile(const std::string& format);
  // The GIF page; `completion` gets the written file, or nullopt.
  void exportGifWithCompletion(std::function<void(std::optional<std::string> path)> completion);
  const std::shared_ptr<IMShareController>& shareController() const { return shareController_; }

  // ---- keyboard (IMDesktopViewControllerKeys.cpp) ----
  // The 18 commands, or none while text is edited, the keyboard bar is up
  // or another controller is presented.
  std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const override;
  void keyPressed(const UIKeyCommand& command);

  // ---- the canvas's delegate ----
  void undoEnabled(bool enabled) override;
  void redoEnabled(bool enabled) override;
  void syncUI() override;
  void colorPickEnd() override {}

  // ---- toolbar items (built with the toolbar) ----
  const std::shared_ptr<UIToolbar>& toolBar() const { return toolBar_; }
  void setToolBar(std::shared_ptr<UIToolbar> bar) { toolBar_ = std::move(bar); }
  const std::shared_ptr<UIBarButtonItem>& undoButton() const { return undoButton_; }
  const std::shared_ptr<UIBarButtonItem>& redoButton() const { return redoButton_; }
  const std::shared_ptr<UIBarButtonItem>& stylusButton() const { return stylusButton_; }
  const std::shared_ptr<ColorPreview>& colorPreview() const { return colorPreview_; }
  const std::shared_ptr<UIBarButtonItem>& layersButton() const { return layersButton_; }
  const std::shared_ptr<UIBarButtonItem>& toolButton() const { return toolButton_; }
  const std::shared_ptr<UIBarButtonItem>& settingsButton() const { return settingsButton_; }
  const std::shared_ptr<UIBarButtonItem>& shapeButton() const { return shapeButton_; }
  const std::shared_ptr<UIBarButtonItem>& actionsButton() const { return actionsButton_; }
  const std::shared_ptr<UIBarButtonItem>& colorButton() const { return colorButton_; }
  void colorPreviewWasTapped(const std::shared_ptr<ColorPreview>& preview) override;
  // The colour panel asked for by a notification (anchored at its view).
  void colorPanelRequested(const NSNotification& note);

  // ---- toolbar ----
  // Rebuilds the items for the key window's width and the stylus (only
  // when either changed), then syncUI.
  void updateToolbar();
  // The tool's icon on the tool button.
  void updateToolButton();
  // The shape mode's icon, with the mirror overlay of the mirror mode.
  void updateShapeButton();
  // Attaches the long presses once per layout; whether they are attached.
  bool updateToolbarLongPresses();
  // The toolbar sits at the top on a tablet, at the bottom on a phone.
  bool toolbarAtTop() const;
  // Popover arrows: up on a tablet, down elsewhere.
  unsigned arrowDirection() const;
  bool toolbarLongPressBound() const { return toolbarLongPressBound_; }

  // ---- toolbar buttons ----
  void handleStrokeButtonTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void handleStylusButtonTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void handleToolButtonTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void handleToolSettingsTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  // The main menu (a second tap closes it) and the layer filter editor.
  // The transform button opens the layer transform tool (onTransform with
  // no notification).
  void handleMenuTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void handleXformButtonTapped();
  // Opens the layer transform tool full screen, with the notification's
  // object as its parameters when there is one; a text layer is first
  // rasterised when the user agrees (IMDesktopViewControllerXform.cpp).
  void onTransform(const NSNotification* note);
  void handleFilterButtonTapped();
  // Close buttons of panels shown full screen; actionsDone also fades out
  // and removes the blur laid behind a dialog.
  static constexpr double kBlurFadeSeconds = 0.25;
  void actionsDone();
  // The blur behind a dialog on a tablet, laid by the dialog's opener.
  const std::shared_ptr<UIView>& blurView() const { return blurView_; }
  void setBlurView(std::shared_ptr<UIView> view) { blurView_ = std::move(view); }
  void brushStyleDone();
  void onMainMenuClose();
  void onExperimentalDone();
  // The tool list's choice: closes it when "auto_close_tools" is on.
  void toolSelected(long tool) override;
  // The legacy popover's style choice.
  void styleSelected();
  const std::shared_ptr<UIPopoverController>& popover() const { return popover_; }
  void setPopover(std::shared_ptr<UIPopoverController> popover) { popover_ = std::move(popover); }
  // The stroke panel's value names (mirror, shape, blend); "" when unknown.
  static std::string strokeValueName(const std::string& key, int value);
  // The value of a stroke panel name; -1 when unknown.
  static int strokeValueForName(const std::string& key, const std::string& name);

  // ---- colour, modes, tools, floating panels ----
  void onColorChange(const NSNotification& note);
  // The colour preview's change.
  void colorDidChange(const std::shared_ptr<UIColor>& color);
  void onColorSample();
  void onModeChange(const NSNotification& note);
  void onToggleEraser();
  // `announce`: a request by the user (toast "Toggle Previous Tool").
  void onTogglePrevTool(bool announce);
  void onColorSwatchPanelShow();
  // Long presses on the toolbar (act when the press began).
  void onShowHistory(UIGestureRecognizer& press);
  void onShowTools(UIGestureRecognizer& press);
  void onShowColors(UIGestureRecognizer& press);
  // Shows the stylus read-out centred on the screen, or takes it away.
  void onShowDebugStylus(UIGestureRecognizer& press);
  // Shows the debug pen's mip levels centred on the screen, or takes them away.
  void onShowDebugPenPanel(UIGestureRecognizer& press);
  // Opens the history panel over the canvas, or closes an open one; nothing
  // with an empty history.
  void onHistoryShow();
  // Takes the shortcut panel away, or adds a new one named "tools" over
  // the canvas; "tools-panel" remembers which.
  void onToolsPanelShow();

  // ---- notifications ----
  void addObserves();
  void defaultsChangedAsync();
  void defaultsChanged();
  void desktopFullscreenChanged();
  void onHistoryNotif();
  void onUndoNotif();
  void onRedoNotif();
  void onDesktopNotif(const NSNotification& note);
  void onColorSpaceChanged();
  void onSketchHiddenLayer();
  void onToolChange(const NSNotification& note);
  void onToolChanged();
  // Hooks with nothing to do (touchesEstimatedPropertiesUpdated is the
  // responder's own, which does nothing either).
  void debugUpdate() {}
  void onExperimental() {}
  // The hidden-layer alert closed with button `index` (1: "View layers").
  void alertViewDidDismiss(int index);

  // ---- toolbar actions used by the notifications ----
  void undoButtonTapped();
  void redoButtonTapped();
  void layersIconTapped(const NSNotification* note);
  // Closes the open panel; the kind that was open (kPopoverNone if none).
  int popoverKill();
  int popoverKind() const { return popoverKind_; }
  const std::shared_ptr<UIViewController>& popoverVc() const { return popoverVc_; }
  // Presents `controller` as the open panel's popover.
  void popoverPresent(const std::shared_ptr<UIViewController>& controller);
  // Popovers stay popovers on a phone.
  UIModalPresentationStyle adaptivePresentationStyleForPresentationController(UIPresentationController&) override;
  // Every arrow is permitted as a popover shows: it points from wherever
  // the panel finds room next to its anchor.
  void prepareForPopoverPresentation(UIPopoverPresentationController& popover) override;
  // Closed by a tap outside: no panel is open.
  void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController&) override;

 private:
  std::shared_ptr<IMDesktopViewController> self() {
    return std::static_pointer_cast<IMDesktopViewController>(sharedController());
  }
  std::shared_ptr<Slot> currentSlot() const;
  // The menu's steps (IMDesktopViewControllerMenu*.cpp).
  void menuDismissOnPhone(bool animated = true);
  void menuNewSketch();
  void menuCloseSketch();
  void menuSketchCreate();
  void menuPromptSave(IMDeckController* page);
  void menuPromptSaveCopy(IMDeckController* page);
  void menuPromptFileFormat(IMDeckController* page);
  void menuResize();
  void menuPrint();
  void menuPickPhoto(int kind, const std::shared_ptr<UIBarButtonItem>& anchor);
  void menuRegisterCaptureWords(const std::shared_ptr<IMDeck>& deck, const std::weak_ptr<IMDeckController>& page);
  void menuPromptBroadcast(IMDeckController* page);
  bool runBroadcastWord(const std::string& word);
  void leave();
  void placeDesktopView();
  std::shared_ptr<UIBarButtonItem> barButton(
      const char* image, std::function<void(IMDesktopViewController&, const std::shared_ptr<UIBarButtonItem>&)> action);
  // Shows `panel` as the open popover of `kind`, anchored at `anchor`.
  void presentAt(const std::shared_ptr<UIViewController>& panel, int kind, const std::shared_ptr<UIBarButtonItem>& anchor);
  // Shows `panel` over the whole screen with a close button.
  // The same anchored at a view's bounds (a request's view), any arrow.
  void presentAtView(const std::shared_ptr<UIViewController>& panel, int kind, const std::shared_ptr<UIView>& anchor);
  void openColorPanel(const std::shared_ptr<UIView>& anchorView);
  void presentFullScreen(const std::shared_ptr<UIViewController>& panel, bool closeOnRight, void (IMDesktopViewController::*close)(),
                         bool animated);

  std::shared_ptr<IMDesktopView> desktopView_;
  std::shared_ptr<SketchView> sketchView_;
  std::shared_ptr<UIToolbar> toolBar_;
  std::shared_ptr<UIBarButtonItem> undoButton_, redoButton_, stylusButton_, layersButton_, toolButton_,
      settingsButton_, shapeButton_, actionsButton_, colorButton_;
  std::shared_ptr<UIPopoverController> popover_;
  bool toolbarInitialized_ = false, toolbarStylus_ = false, toolbarLongPressBound_ = false;
  double toolbarWidth_ = 0;
  std::shared_ptr<ColorPreview> colorPreview_;
  std::shared_ptr<UIViewController> popoverVc_;
  std::shared_ptr<UIView> blurView_;
  std::weak_ptr<IMDeckController> menuPage_;
  std::shared_ptr<IMShareController> shareController_;
  std::shared_ptr<UIViewController> printController_;
  std::shared_ptr<UIImagePickerControllerDelegate> pickerDelegate_;
  int popoverKind_ = kPopoverNone;
  int alertView_ = -1;
  bool sketchUnloaded_ = false;
  std::string nibName_;
};

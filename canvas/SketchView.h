#pragma once
// SketchView: the raster canvas of the drawing screen. A Metal view that
// owns the canvas's 256 layer slots, the compositor (canvas texture and
// stroke stage), the stroke parameters handed to the current brush, the
// drawing's statistics and its undo history, and that redraws only the
// region that changed: paused, it draws when marked, compositing the dirty
// rectangle (or, during a stroke of a newer-style brush, what the brush
// reports) and presenting the canvas texture.
//
//   auto canvas = SketchView::create();      // screen-sized, 5 layers, the Pen
//   canvas->newSketch(CGSizeMake(2048, 1536));
//   canvas->setNeedsDisplayInRect(CGRectMake(0, 0, 64, 64));   // drawn at the next run-loop turn
//
// The view's bounds are the canvas size, so its own coordinates are canvas
// pixels (origin top left); zoom, rotation and panning are its transform.
// The methods are grouped by concern, one source file each (SketchView*.cpp).
// Main thread only, apart from the save queue (see flushQueue).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brushes/br_stroke.h"
#include "canvas/autosave_list_bytes.h"
#include "canvas/tra/tra.h"
#include "platform/cg/ca_transform3d.h"
#include "platform/cg/cg_path.h"
#include "platform/uikit/MTKView.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "raster/IMLayerTiled.h"

class BrushFill;
class BrushSettingsBase;
class BrushStrokeParams;
class NSNotification;
class UIEvent;
class UITouch;
class IMCompositor;
class IMGraphicsBuffer;
class MTLCommandBuffer;
class IMFileFlushes;
class IMIdManager;
class IMLayer;
class IMLayerTiledAhead;
class SketchLayerTile;
class IMSelection;
class SketchTextEditor;
class UIImage;
class NSOperationQueue;
class NSTimer;
class SketchStats;
class SketchViewDelegate;
class SketchViewSlot;
class SketchViewSlotWriter;
class SketchViewOverlay;
class SketchWatch;
class SketchWatchDelegate;
class IMExternalScreen;
class UIColor;
class UIScreen;
struct gpu_cmdbuf;
class UIWindow;
struct tra_manager;
struct autosave_list;

// Posted when the tool blend changes (no object).
inline constexpr const char* IMBrushBlendChangedNotification = "IMBrushBlendChangedNotification";
// Posted when a layer's cached thumbnail was dropped: {"layer": index}.
inline constexpr const char* IMLayerLayerThumbChangeNotification = "IMLayerLayerThumbChangeNotification";
// Posted when a step joined the history (no object).
inline constexpr const char* IMAppHistoryChangedNotification = "IMAppHistoryChangedNotification";
// Posted when the canvas size changed (no object).
inline constexpr const char* IMSketchResolutionNotification = "IMSketchResolutionNotification";
// Posted (from the main queue, after the input call) when paint went to a
// hidden layer; the canvas is the object.
inline constexpr const char* IMSketchHiddenLayerNotification = "IMSketchHiddenLayerNotification";
// Colour picking: a touch started sampling (object: the sampling view), a
// picked colour (object: the colour), sampling is over (object: the colour).
inline constexpr const char* IMColorSampleCapturedNotification = "IMColorSampleCapturedNotification";
inline constexpr const char* IMColorChangeNotification = "IMColorChangeNotification";
inline constexpr const char* IMColorSampleEndNotification = "IMColorSampleEndNotification";
// A stylus's erase switch: no object toggles, a Boolean number sets.
inline constexpr const char* IMStylusSwitchEraseMode = "IMStylusSwitchEraseMode";
// Posted by a paste for the transform tool: a mutable dictionary with
// "image", "description", "done_cb" (a SketchViewBlock object) and, for an
// offset other than (0, 0), "x" and "y".
inline constexpr const char* IMAppTransformNotification = "IMAppTransformNotification";
using SketchViewBlock = std::function<void()>;
// A short message for the drawing screen to show as a toast (object: the
// text).
inline constexpr const char* IMAppDesktopNotification = "IMAppDesktopNotification";
// Asks the shell to leave the drawing screen for the gallery (no object).
inline constexpr const char* IMAppWumbleNotification = "IMAppWumbleNotification";

// What the autosave takes on the main thread before it writes on the save
// queue: the layers in use (the objects, so that a later move between
// slots does not mix two drawings), their change counters, the view
// transform, and the settings, statistics, slot and change flag of that
// moment. The written list holds exactly this moment or is not written.
struct SketchAutoSavePrep {
  std::vector<std::shared_ptr<IMLayer>> layers;
  std::vector<uint32_t> startChangeSequence;
  // Each layer's tile ids and changed tiles, taken with the counters: the
  // save queue reads these, never the grids the main thread goes on
  // changing.
  std::vector<IMLayerSaveTiles> tiles;
  // The changed tiles' file bytes, made by workers meanwhile (the timer's
  // autosave of a few tiles); null when the save makes them all.
  std::shared_ptr<IMLayerTiledAhead> ahead;
  CGAffineTransform xform = CGAffineTransformIdentity;
  NSData settings;
  NSData stats;
  std::optional<std::string> slotId;
  bool changes = false;
};

class SketchView : public MTKView, public UIGestureRecognizerDelegate {
 public:
  static constexpr uint32_t kLayerSlots = 256;
  static constexpr uint32_t kTileSize = 256;
  static constexpr uint32_t kRecentColorCount = 8;
  // The tool blend value meaning "no blend saved by the erase switch".
  static constexpr uint32_t kNoSavedBlend = 24;
  // Tool ids (the `tool` property).
  enum : int64_t {
    kToolBrush = 0,
    kToolBlur = 1,
    kToolEraser = 2,
    kToolFill = 3,
    kToolPen = 4,
    kToolSelect = 7,
    kToolSketchy = 8,
    kToolSmooth = 9,
    kToolText = 11,
    kToolVector = 12
  };
  // The erase blend.
  static constexpr int32_t kEraseBlend = 16;

  // A view of the given frame, not yet set up: use create(), which runs
  // the construction steps (initWithCoder).
  explicit SketchView(CGRect frame = CGRectZero);
  ~SketchView() override;
  std::string className() const override { return "SketchView"; }

  // A canvas (or a subclass of it) built and set up: a screen-sized canvas
  // of 5 layers, the Pen, black at alpha 0.05, an empty history.
  template <class T = SketchView>
  static std::shared_ptr<T> create(CGRect frame = CGRectZero) {
    auto view = std::make_shared<T>(frame);
    view->initWithCoder();
    return view;
  }
  // Stops the autosave and watch timers (before the screen lets go).
  void unload();

  // ---- frames (SketchViewFrame.cpp) ----
  // Composites the dirty region into the canvas texture and presents it;
  // the argument is not used.
  void drawRect(CGRect rect) override;
  // The whole canvas becomes dirty.
  void setNeedsDisplay() override;
  // The rectangle (canvas pixels) joins the dirty region.
  void setNeedsDisplayInRect(CGRect rect) override;
  // Each part joins it. A frame composites and presents the rectangles
  // marked, rather than their bounds, where that leaves out most of them.
  void setNeedsDisplayInParts(std::span<const CGRect> parts);
  void setBounds(CGRect bounds) override;
  void didRotate();
  // The region waiting to be composited; null when nothing waits.
  CGRect dirtyRect() const { return _dirtyRect; }

  // ---- accessors ----
  IMCompositor* compositor() const { return _compositor.get(); }
  CGSize getCanvasSize() const { return _canvasSize; }
  uint32_t layerCount() const { return _layerCount; }
  uint32_t maximumLayerCount() const { return _maxLayerCount; }
  // The layer in the slot; none above 255 or without a canvas.
  std::shared_ptr<IMLayer> getLayer(uint32_t index) const;
  bool getLayerHasData(uint32_t index) const;
  int32_t getBlendModeForLayer(uint32_t index) const;
  bool strokeInProgress() const { return _stroke != nullptr; }
  CGPoint latestTouchPosition() const { return _prevTouch; }
  // Waits until the save queue (when it exists) has run everything queued.
  void flushQueue();
  // The serial save queue, made on first use.
  const std::shared_ptr<NSOperationQueue>& operationQueue();
  bool unsavedChanges() const { return _unsavedChanges; }
  // Whether the last save (saveToObject) wrote every member: false when a
  // layer could not be encoded or a member not written. Read it once the
  // save's completion ran.
  bool lastSaveSucceeded() const { return _lastSaveSucceeded; }
  void setUnsavedChanges(bool changed) { _unsavedChanges = changed; }
  // The drawing's identity; a new UUID is made and kept when it has none.
  std::string uuid();
  // The identity as it stands (none after a new drawing or a load).
  const std::optional<std::string>& uuidIfAny() const { return _uuid; }
  // Keeps the first earlier uuid (in uuidsPast) and stores the new one.
  void setUuid(const std::string& uuid);
  const std::optional<std::string>& uuidSlot() const { return _uuidSlot; }
  const std::optional<std::vector<std::string>>& uuidsPast() const { return _uuidsPast; }
  // A thumbnail 64 points high with the canvas's aspect (pixels).
  CGSize defaultThumbnailSize() const;
  const std::shared_ptr<SketchStats>& stats() const { return _stats; }
  tra_manager* undoManager() const { return _undoManager; }
  const std::shared_ptr<BrushStrokeParams>& strokeParams() const { return _strokeParams; }
  const std::vector<std::shared_ptr<SketchWatch>>& watches() const { return _watches; }
  const std::shared_ptr<SketchWatch>& autoWipWatch() const { return _autoWipWatch; }
  const std::shared_ptr<NSTimer>& watchTimer() const { return _watchTimer; }
  uint32_t changedSinceAutoSave() const { return _changedSinceAutoSave.load(); }
  uint64_t autosaveFormat() const { return _autosaveFormat; }

  // Plain properties.
  uint32_t activeLayer() const { return _activeLayer; }
  bool autoSaveEnabled() const { return _autoSaveEnabled; }
  void setAutoSaveEnabled(bool enabled) { _autoSaveEnabled = enabled; }
  int32_t toolBlend() const { return _toolBlend; }
  const std::shared_ptr<UIColor>& brushColor() const { return _brushColor; }
  int64_t tool() const { return _tool; }
  bool colorSample() const { return _colorSample; }
  void setColorSample(bool sample) { _colorSample = sample; }
  bool tapHoldColorPickEnabled() const { return _tapHoldColorPickEnabled; }
  void setTapHoldColorPickEnabled(bool enabled) { _tapHoldColorPickEnabled = enabled; }
  int32_t mirrorMode() const { return _mirrorMode; }
  int32_t shapeMode() const { return _shapeMode; }
  void setShapeMode(int32_t mode) { _shapeMode = mode; }
  float tapHoldDelay() const { return _tapHoldDelay; }
  void setTapHoldDelay(float delay) { _tapHoldDelay = delay; }
  bool canvasInterpolateLinear() const { return _canvasInterpolateLinear; }
  std::weak_ptr<SketchViewDelegate> sketchViewDelegate() const { return _sketchViewDelegate; }
  void setSketchViewDelegate(std::weak_ptr<SketchViewDelegate> delegate) { _sketchViewDelegate = std::move(delegate); }
  int32_t pinCount() const { return _pinCount; }
  void setPinCount(int32_t count) { _pinCount = count; }
  int64_t prevTool() const { return _prevTool; }
  int32_t prevToolBlend() const { return _prevToolBlend; }
  void setPrevToolBlend(int32_t blend) { _prevToolBlend = blend; }
  const std::optional<std::string>& prevToolPreset() const { return _prevToolPreset; }
  void setPrevToolPreset(std::optional<std::string> preset) { _prevToolPreset = std::move(preset); }
  int64_t savedOrientation() const { return _savedOrientation; }
  void setSavedOrientation(int64_t orientation) { _savedOrientation = orientation; }
  const std::string& title() const { return _title; }
  void setTitle(std::string title) { _title = std::move(title); }

  // Class operations: the tool's icon and display name, its statistics
  // action (the "no action" value for ids outside 0..12), and the
  // process-wide recent colour table (8 colours 0xRRGGBB, most recent
  // first, then the erase switch's saved blend).
  static std::string brushIconName(int64_t tool);
  static std::string brushLocalizedName(int64_t tool);
  static int brushStat(int64_t tool);
  static uint32_t* getRecent8Colors();

  // ---- a new drawing ----
  // A cleared canvas of `size` pixels with at most 5 layers, an empty
  // history, no uuid and cleared statistics.
  void newSketch(CGSize size);

  // ---- canvas size and view transform (SketchViewCanvasSize.cpp) ----
  // Sets the layer limit for the size, then, unless the canvas already has
  // that size, rebuilds the 256 layers (longest side fitted to the GPU's
  // texture limit). (0, 0) drops every layer: the no-canvas state. Other
  // sizes with a side below 1 or not finite are refused with a log line.
  void setResolution(CGSize size);
  // The zoom: the length of the transform's first row.
  double calculateCanvasScale() const;
  // The transform's orientation code 0..7.
  int currentOrientation() const;

  // ---- tools and colour (SketchViewTools.cpp) ----
  // Makes the brush of the tool current; ids above 13 (or below 0) are
  // refused with a log line, keeping the tool and brush.
  void setTool(int64_t tool);
  void setToolBlend(int32_t blend);
  void setBrushColor(std::shared_ptr<UIColor> color);
  void setActiveLayer(uint32_t index);

  // The brush preview radius in view points: the brush's own at the zoom
  // (a quarter for Sketchy and Smooth), within 4..256; 24 when it has none.
  float getBrushRadius() const;
  std::shared_ptr<BrushSettingsBase> getBrushSettings() const;

  // ---- stroke input (SketchViewInput.cpp, SketchViewInputEnd.cpp) ----
  // The drawing screen hands the canvas one drawing touch at a time; the
  // touch's location in this view (canvas pixels) is where it draws.
  void inputBegan(const std::shared_ptr<UITouch>& touch);
  void inputMoved(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
  void inputEnded(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
  // New values for samples of the stroke whose properties were estimates.
  void inputEstimatedPropertiesUpdated(const std::vector<std::shared_ptr<UITouch>>& touches);
  // Drops the stroke in progress unrecorded.
  void inputCancel();
  // A pinch or pan may take over only in the first 32 screen points.
  bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
  // Whether a second finger may still cancel the stroke for a gesture.
  bool canCancel() const;
  float distanceTravelledThisStroke() const { return _distanceTravelledThisStroke; }
  const std::shared_ptr<NSTimer>& colorPickTimer() const { return _colorPickTimer; }
  int64_t lastTool() const { return _lastTool; }
  int32_t lastToolBlend() const { return _lastToolBlend; }
  uint32_t lastColor() const { return _lastColor; }

  // ---- colour picking (SketchViewColorPick.cpp) ----
  // The next touch picks a colour.
  void switchToColorPickingMode();
  bool colorPickingEnabled() const { return _colorPickingEnabled; }
  // The composited colour at the point becomes the brush colour.
  void colorPick(CGPoint point);
  // Picks and shows the loupe there (128 screen points at any zoom).
  void colorPickTouchDown(CGPoint point);
  void colorPickCancel();
  // Tap-and-hold: the stroke gives way to colour picking.
  void onColorPickTimer();
  void onColorChangeCaptured(const NSNotification& note);

  // ---- erase switch, fill, text (SketchViewEraseSwitch.cpp, SketchViewFill.cpp, SketchViewText.cpp) ----
  void onEraseSwitch(const NSNotification& note);
  // Fills the region around the point on the active layer as one step;
  // the pixel work runs on the save queue with the activity display up.
  void floodFillFromPoint(CGPoint point);
  // Opens the text editor on the active layer (nothing when one is open).
  void textControllerActivate();
  // Asks whether the active text layer may become raster; on Yes it does
  // (recorded first when `storeUndo`). The block receives the answer.
  void confirmRasterizeTextStoringUndo(bool storeUndo, std::function<void(bool)> completion,
                                       std::optional<std::string> extra);

  // ---- mirror guides (SketchViewMirror.cpp) ----
  // 0 off, 1 left-right, 2 top-bottom, 3 both: the stage repeats stamps.
  void setMirrorMode(int32_t mode);
  // Shows, hides and places the dashed centre-line guides.
  void updateMirrorLines();
  // The user defaults changed, on any thread: defaultsChanged runs on the
  // main queue, without waiting.
  void defaultsChangedAsync();
  // Shows what the defaults now ask of the canvas: the mirror guides.
  void defaultsChanged();
  // Guide 0 (vertical centre line) and 1 (horizontal); null when hidden.
  const std::shared_ptr<UIView>& mirrorLine(int index) const { return _mirrorLines[index & 1]; }

  // ---- overlay (SketchViewOverlay.cpp) ----
  // The drawing screen's outline view (held weakly).
  void setOverlay(std::weak_ptr<SketchViewOverlay> overlay) { _overlay = std::move(overlay); }
  // Pushes the selection outline and the shape preview to the overlay.
  void updateOverlay();
  // Canvas pixels to the superview's coordinates (the canvas centred in it).
  CGAffineTransform overlayMapping() const;

  // ---- selection (SketchViewSelection.cpp) ----
  // Turns the lasso or selection shape into the selection (mode of the
  // Select tool's settings), recording the selection before it.
  void applySelection();
  // "clear", "invert", "layer", "expand", "contract", "border".
  void onSelectOperation(const std::string& operation);
  // The Select tool's share of input, called by the input steps with the
  // touch location: a lasso starts, grows, and ends (held for `heldSeconds`;
  // a tap under 0.25 s deselects).
  void selectBegan(CGPoint location);
  void selectMoved(CGPoint location);
  void selectEnded(double heldSeconds);
  const CGMutablePathRef& selectPath() const { return _selectPath; }

  // ---- pasteboard (SketchViewPasteboard.cpp) ----
  void pasteboardCopy();
  void pasteboardCut();
  // Hands the clip to the transform tool (IMAppTransformNotification).
  void pasteboardPaste();

  // ---- layer and view transforms (SketchViewTransform.cpp) ----
  // A confirmed transform tool: the bits drawn through the transform (16
  // values, centred canvas pixels) become layer `toLayer`, as one step.
  void applyLayerTransform(const CATransform3D& transform, const std::shared_ptr<IMGraphicsBuffer>& bits,
                           IMLayer* background, uint32_t toLayer, bool tiled, int32_t filter);
  // Zoom, rotation and panning; overlay, guides and magnification follow.
  void setTransform(CGAffineTransform transform) override;
  void setCanvasInterpolateLinear(bool linear);

  // ---- resize and crop (SketchViewResize.cpp) ----
  // A new canvas size resampled with `filter`, or (filter 5) a crop to the
  // selection's bounds; asks first when the history could not hold it.
  void resize(CGSize size, int32_t filter);
  // Saves the drawing before a resize (the synchronous autosave, set at
  // construction).
  std::function<void()>& autoSaveHook() { return _autoSaveHook; }

  // ---- shapes (SketchViewShapes.cpp) ----
  // Moves the end point to make a circle or a square (ellipse and
  // rectangle, with "shape_snapping" on).
  void shapeSnapStart(CGPoint* start, CGPoint* end) const;
  // Draws the shape of shapeMode with the current brush as one stroke, or
  // with the Select tool makes it the selection.
  void drawShapeFrom(CGPoint start, CGPoint end);
  // The shape branch of input: a move shows the preview; an end at a
  // location other than the stroke start draws the shape and flushes the stage.
  void shapeMoved();
  void shapeEnded(CGPoint location);

  // ---- layer change marks (SketchViewLayers.cpp) ----
  // Sets the autosave bit (index mod 32) and drops the layer's thumbnail.
  void dirtyLayer(uint32_t index);
  // Drops a cached thumbnail and announces it; nothing without one.
  void dirtyLayerThumbnail(uint32_t index);

  // ---- region watches (SketchViewWatches.cpp) ----
  // A watch of `size` pixels for the receiver: its first delivery is the
  // whole canvas, later ones what changed, at most every `interval` s.
  void addWatch(const std::shared_ptr<SketchWatchDelegate>& delegate, CGSize size, float interval);
  // Removes the first watch of that receiver.
  void removeWatch(const std::shared_ptr<SketchWatchDelegate>& delegate);
  void dirtyWatches(CGRect rect);
  // Delivers every due watch whose receiver is ready.
  void checkWatchTimers();
  void timerCheckWatches();
  // Replaces the work-in-progress watch (twice the statistics' snapshot edge).
  void resetAutoWipWatch();

  // ---- the save slot (SketchViewSave.cpp, SketchViewLoad.cpp) ----
  // Writes the thumbnail, statistics and settings now, then the layer files
  // on the save queue; the completion runs on the main thread once the
  // writer is finished. Unsaved changes stay set when any file failed.
  void saveToObject(const std::shared_ptr<SketchViewSlot>& slot, std::function<void()> completion);
  // Every one of the 256 slots: a PNG for a layer holding pixels, the file
  // deleted for an empty one; a layer that cannot be encoded keeps its
  // earlier file. `dirtyLayers` is not used. True when everything was
  // written; progress ends with 1.0 either way.
  bool saveOperationWriter(const std::shared_ptr<SketchViewSlotWriter>& writer, uint32_t dirtyLayers,
                           const std::function<void(float)>& progress);
  // The document settings, recording the orientation of `viewTransform`.
  NSDictionary saveSketchSettings(const CGAffineTransform* viewTransform);
  // The settings as the autosave's list holds them (binary property list),
  // serialised again only when something they are made of changed.
  NSData autosaveSettings(const CGAffineTransform* viewTransform);
  // JPEG (quality 0.8) of the canvas, longer side 256, turned as the view.
  NSData saveThumbnail();
  // Empties the history, applies the settings, then decodes the layers on
  // the save queue; the completion runs on the main thread at the end. A
  // drawing whose canvas the device cannot hold is refused: nothing
  // changes, an alert says so, IMAppWumbleNotification is posted and the
  // completion still runs (lastLoadRefused() is then true).
  void loadFromObject(const std::shared_ptr<SketchViewSlot>& slot, bool showProgress, std::function<void()> completion);
  bool lastLoadRefused() const { return _lastLoadRefused; }
  void loadSlotLayersFrom(const std::shared_ptr<SketchViewSlot>& slot, const std::function<void(float)>& progress);
  // A property list in any form; anything else changes nothing.
  void loadSketchSettings(const NSData& data);
  // Raises the layer-count statistic and credits the signed-in user.
  void updateStats();

  // ---- autosave and recovery (SketchViewAutosave*.cpp) ----
  // The drawing is kept in "<private documents>/autosave" as one file per
  // stored tile, the `autosave` list naming them, and (with the
  // synchronous autosave) the history in "actions.db". The timer saves
  // every 4 s while something changed; `autoSave` saves now with the
  // history (before the screen goes away or the application is sent to
  // the background); `loadFromAutoSaveAsync` opens it again at launch.
  static std::string autosaveFolder();
  // Whether the autosave folder is a real folder (not a link to somewhere
  // else, not a file): only then is anything in it read, written or
  // deleted.
  static bool autosaveFolderIsReal();
  // Moves the whole autosave folder aside, under a name no earlier copy
  // holds ("autosave.kept-1", "-2", ...; never replaced), with a log line
  // giving `why`; the next autosave starts a new folder. Empty when nothing
  // was moved, else the new path.
  static std::string keepAutosaveAside(const std::string& why);
  // Deletes the persistent history ("actions.db" and its side files).
  void clearPersistentUndos();
  // Whether an `autosave` list is there and readable.
  static bool autosaveExists();
  // The slot the autosaved drawing belongs to ("id"), or none.
  static std::optional<std::string> autosaveSlotId();
  // The timer's work: nothing while autosave is off, a stroke is in
  // progress, the text editor is open or nothing changed; else the layers'
  // changed tiles and the list are written on the save queue.
  void timerAutoSave();
  // Main thread: what the save queue's operation writes.
  SketchAutoSavePrep autoSavePrep();
  std::shared_ptr<IMLayerTiledAhead> tilesAhead(const SketchAutoSavePrep& prep) const;
  // Writes the changed tiles, the list and (with `includeUndos` and the
  // "undo_persist" default) the history, on the calling thread; then
  // deletes tile files no layer uses. False, with the previous autosave
  // left whole and the change mark raised again, when a write failed or a
  // layer changed meanwhile.
  bool autoSaveOperationWithPreps(const SketchAutoSavePrep& prep, bool includeUndos);
  // The synchronous autosave with the history (waits for the save queue).
  // Off the main thread an unchanged drawing is not saved again. True when
  // written.
  bool autoSave();
  // Opens the autosave (with `async`: the activity display, returning at
  // once). Gives up with an alert and IMAppWumbleNotification after two
  // loads that never finished ("AutoSaveAttempt"). An autosave given up on,
  // or one that could not be read whole (its list, settings or a tile
  // file), is kept aside (keepAutosaveAside), never written over.
  void loadFromAutoSaveAsync(bool async);
  // Whether the last autosave load read every part the list names.
  bool autosaveLoadedWhole() const { return _autosaveLoadWhole; }
  // One load attempt (`attempt` > 0: an earlier one never finished, so no
  // history is read). False when the list cannot be read; `done` runs on
  // the main thread after the layers were read.
  bool loadFromAutoSaveAsync(bool async, std::function<void(float)> progress, int64_t attempt,
                             std::function<void()> done);
  // The history panel's run of undos or redos is not a change to save.
  void markNoChangesSinceAutosave() { _changedSinceAutoSave = 0; }
  // Opens the autosave with the activity display.
  void settingsLoad() { loadFromAutoSaveAsync(true); }
  const std::shared_ptr<NSTimer>& autoSaveTimer() const { return _autoSaveTimer; }
  // ---- external display (SketchViewExternal.cpp) ----
  // Shows the canvas on the last connected screen other than the main one.
  void externalScreenAttach();
  void externalScreenDetach();
  // Turns the external view to the canvas's orientation (animated when
  // `animated`, as for a device-orientation notification).
  void externalScreenRotate(bool animated);
  void screenDidConnect();
  void screenDidDisconnect();
  void screenModeDidChange() {}
  void onAppDidBecomeActive();
  const std::shared_ptr<IMExternalScreen>& externalView() const { return _externalView; }
  const std::shared_ptr<UIScreen>& externalScreen() const { return _externalScreen; }
  const std::shared_ptr<UIWindow>& externalWindow() const { return _externalWindow; }

  // ---- pictures of the canvas (SketchViewExports.cpp) ----
  // The flattened canvas, on white or clear, turned by the view's
  // orientation when auto-rotated (plus the extra rotation in radians);
  // made on the main thread. Null when the canvas went away meanwhile.
  std::shared_ptr<UIImage> getSaveImageAutoRotated(bool autoRotate, bool transparent, float extraRotation = 0);
  // The flattened image with its longer side `size` pixels, over white or
  // an 8-pixel checkerboard.
  std::shared_ptr<UIImage> getSavePreview(bool transparent, float size, bool rotated);
  // PNG of the auto-rotated image into the photo library, then an alert.
  void exportToPhotosWithTransparency(bool transparent);
  // The layer's cached thumbnail, made (and announced) when missing.
  std::shared_ptr<UIImage> thumbnailForLayer(uint32_t index, CGSize size);
  float getOpacityForLayer(uint32_t index) const;
  bool getVisibleForLayer(uint32_t index) const;
  const std::shared_ptr<SketchStats>& getSketchStats() const { return _stats; }
  NSAny getStats() const;
  // The drawing as one single-file document at `path`, from any thread but
  // the main one. The path changes only when every layer was encoded and
  // the file was written whole; false otherwise.
  bool exportInkmoorFileToPath(const std::string& path, const std::function<void(float)>& progress);
  // The thumbnail stored in a single-file document (plain or compressed);
  // null for anything else.
  static std::shared_ptr<UIImage> getThumbnailForSketch(const std::string& path);

  // ---- PSD export (SketchViewPSD.cpp) ----
  // Writes the layers in use that hold pixels (bottom first) and the
  // flattened canvas as a layered PSD; from any thread. The target changes
  // only when the whole file was written; false (with a log line, and no
  // final progress 1.0) otherwise. `progress` may be empty.
  bool exportPSDFilename(const std::string& path, const std::function<void(float)>& progress);

  // ---- layer operations (SketchViewLayerOps.cpp, SketchViewLayerFills.cpp) ----
  // Each records one undo step, either by running its command through the
  // history (which keeps the inverse) or by pushing a copy of the layer
  // before changing it. Indexes count from 0.
  void addLayer();
  // Nothing on a one-layer canvas.
  void deleteLayer(uint32_t index);
  void duplicateLayer(uint32_t index);
  // Nothing for layer 0.
  void mergeLayerDown(uint32_t index);
  void mergeLayersVisibleOnly(bool visibleOnly);
  // Waits for the save queue first; every move is recorded.
  void moveLayerFrom(uint32_t from, uint32_t to, bool pushUndo);
  void setOpacity(float opacity, uint32_t index);
  void setBlendMode(int32_t blend, uint32_t index);
  // The colour tag; empty removes it.
  void setColor(const std::string& color, uint32_t index);
  // The name; empty removes it.
  void setName(const std::string& name, uint32_t index);
  void fillLayer(uint32_t index, const std::shared_ptr<UIColor>& color);
  // The image fitted into the layer (a quarter turn when autoRotate and the
  // orientations differ); countStat counts it as an imported image.
  void fillLayer(uint32_t index, const std::shared_ptr<UIImage>& image, bool countStat, bool autoRotate);
  // A background template, fitted and turned to the layer.
  void fillLayer(uint32_t index, const std::shared_ptr<UIImage>& image, uint32_t templateId);
  // A filter's layer-sized result replaces the layer (only the selected
  // pixels while a selection is active); the layer becomes raster.
  void filterLayer(uint32_t index, const CGImageRef& result, const std::string& name);
  // Composites the layer (its selected pixels while a selection is
  // active) onto the layer below with its blend mode and opacity; nothing
  // for layer 0.
  void copyLayerDown(uint32_t index);
  // Clears the layer (its selected pixels while a selection is active);
  // the layer becomes raster.
  void clearLayer(uint32_t index);
  // Not recorded in the history.
  void setVisible(bool visible, uint32_t index, bool redraw);
  // After a load: warns when the sketch holds data in more layers than the
  // limit allows (and keeps them all), and gives back empty top slots.
  void checkMaxLayerUsage();

  // The stage's selection.
  std::shared_ptr<IMSelection> selection() const;
  // The open on-canvas text editor, or none.
  const std::shared_ptr<SketchTextEditor>& textController() const { return _textController; }
  void setTextController(std::shared_ptr<SketchTextEditor> controller) { _textController = std::move(controller); }
  // Ends the open editor's editing and drops it.
  void closeTextController();

  // ---- history (SketchViewUndo.cpp, SketchViewSnapshots.cpp) ----
  // Layer snapshots in actions (canvas/layer_snapshot.h): the whole layer
  // under index k, or a rectangle of its pixels.
  void storeFullLayer(IMLayer& layer, tra_action* action, uint32_t index);
  // Closes the text editor first when the active layer becomes raster.
  void restoreFullLayer(IMLayer& layer, const tra_action* action, uint32_t index);
  void storeLayer(IMLayer& layer, CGRect subrect, tra_action* action);
  // The rectangle written back (null when the action was refused).
  CGRect restoreLayer(IMLayer& layer, const tra_action* action);
  // At stroke start: keeps a copy of the active layer for the stroke's step.
  void undoStage();
  // At stroke end (before the stroke reaches the layer): records the
  // rectangle's tiles as they were at stroke start as one step.
  void undoStore(CGRect rect, const std::string& description);
  // The argument is not used.
  void undo(const NSAny& sender = NSAny());
  void redo();
  bool canUndo() const;
  bool canRedo() const;
  // Empties undo and redo, unbinds the store, greys both buttons.
  void clearUndoRedoStack();
  // A step was recorded: unsaved changes, and the history panels are told.
  void updateUndos();
  // On a memory warning: history blobs over the resident budget go to the
  // store, thumbnails, the colour loupe and rebuildable GPU memory go.
  void trimMemory();
  // The colour loupe while picking a colour (dropped by trimMemory).
  const std::shared_ptr<UIView>& colorSampleView() const { return _colorSampleView; }
  void setColorSampleView(std::shared_ptr<UIView> view) { _colorSampleView = std::move(view); }

 protected:
  // The construction steps, in order.
  void initWithCoder();

  // Fields, in the order of the canvas's record.
  uint64_t _autosaveFormat = 2;
  std::atomic<bool> _autosaveLoadWhole{false};
  bool _lastLoadRefused = false;
  std::shared_ptr<NSTimer> _autoSaveTimer;
  std::shared_ptr<SketchWatch> _autoWipWatch;
  CGSize _canvasSize = CGSizeZero;
  std::atomic<uint32_t> _changedSinceAutoSave{0};
  bool _colorPickingEnabled = false;
  std::shared_ptr<NSTimer> _colorPickTimer;
  std::unique_ptr<IMCompositor> _compositor;
  CGRect _dirtyRect = CGRectNull;
  // The rectangles marked since the last frame, while there are not too
  // many (and the whole canvas was not marked).
  static constexpr size_t kMaxDirtyParts = 256;
  std::vector<CGRect> _dirtyParts;
  bool _dirtyPartsKnown = true;
  std::vector<CGRect> _strokeParts;  // where the last stroke painted (kept for its room)
  CGRect _strokeMarks = CGRectNull;  // marks drawn by the frames of a stroke
  // The last two frames committed, the newest last: a frame takes its
  // drawable once the older has completed (see SketchViewFrame.cpp).
  std::array<std::shared_ptr<MTLCommandBuffer>, 2> _framesInFlight;
  float _distanceTravelledThisStroke = 0;
  float _distanceTravelledThisStrokeCanvas = 0;
  std::shared_ptr<UIScreen> _externalScreen;
  std::shared_ptr<UIWindow> _externalWindow;
  std::shared_ptr<IMExternalScreen> _externalView;
  uint32_t _lastColor = 0;
  int64_t _lastTool = 0;
  int32_t _lastToolBlend = 0;
  std::optional<std::string> _lastToolPreset;
  std::array<std::shared_ptr<IMLayer>, kLayerSlots> _layers;
  // The same slots as the compositor takes them (null without a canvas).
  std::array<IMLayer*, kLayerSlots> _layerList{};
  uint32_t _layerCount = 5;
  uint32_t _maxLayerCount = kLayerSlots;
  std::shared_ptr<NSOperationQueue> _operationQueue;
  CGPoint _prevTouch = CGPointZero;
  CGPoint _prevPrevTouch = CGPointZero;
  CGPoint _prevPrevPrevTouch = CGPointZero;
  CGMutablePathRef _selectPath;
  tra_action* _stagedUndoAction = nullptr;
  std::shared_ptr<SketchStats> _stats;
  br_stroke_s* _stroke = nullptr;
  std::shared_ptr<BrushStrokeParams> _strokeParams;
  CGPoint _strokeStart = CGPointZero;
  double _strokeStartTime = 0;
  tra_manager* _undoManager = nullptr;
  CGRect _undoRect = CGRectNull;
  bool _unsavedChanges = false;
  std::atomic<bool> _lastSaveSucceeded{false};
  std::optional<std::string> _uuid;
  std::optional<std::string> _uuidSlot;
  std::optional<std::vector<std::string>> _uuidsPast;
  std::vector<std::shared_ptr<SketchWatch>> _watches;
  std::shared_ptr<NSTimer> _watchTimer;
  bool _autoSaveEnabled = true;
  bool _colorSample = false;
  bool _tapHoldColorPickEnabled = false;
  bool _canvasInterpolateLinear = false;
  uint32_t _activeLayer = 0;
  int32_t _toolBlend = 0;
  int32_t _mirrorMode = 0;
  int32_t _shapeMode = 0;
  float _tapHoldDelay = 0.5f;
  int32_t _pinCount = 0;
  int32_t _prevToolBlend = 0;
  std::shared_ptr<UIColor> _brushColor;
  int64_t _tool = 0;
  std::weak_ptr<SketchViewDelegate> _sketchViewDelegate;
  int64_t _prevTool = 0;
  std::optional<std::string> _prevToolPreset;
  int64_t _savedOrientation = 0;
  std::string _title = "Untitled";
  std::shared_ptr<SketchTextEditor> _textController;
  std::shared_ptr<UIView> _colorSampleView;
  // The older stroke style's first span is still to come.
  bool _firstSpan = true;
  std::array<std::shared_ptr<UIView>, 2> _mirrorLines;
  std::weak_ptr<SketchViewOverlay> _overlay;
  std::function<void()> _autoSaveHook;
  // Each layer's map in the last autosave, with what it was made from; a
  // layer with the same tiles under the same ids has the same map.
  struct AutosaveLayerMap {
    CGSize size{};
    uint32_t tileSize = 0;
    uint64_t format = 0;
    std::vector<uint32_t> tileIds;  // by place, 0 for none
    AutosaveListPiece piece;        // the map, serialised; empty until made
    std::vector<uint32_t> named;    // the ids the map names, sorted
  };
  std::vector<AutosaveLayerMap> _autosaveMaps;
  // The last settings the autosave serialised, and what they were made of.
  std::string _autosaveSettingsKey;
  NSData _autosaveSettings;
  std::string sketchSettingsKey(const CGAffineTransform* viewTransform) const;

 private:
  // The undo commands (SketchViewCommands*.cpp) work on the fields.
  friend struct SketchViewCommands;
  // Construction steps (SketchView.cpp).
  void initEngine();
  void initPlainState();
  void initLayerProperties();
  void initUndo();
  void registerUndoCommands();
  void initStrokeParams();
  void initTools();
  void initRecentColors();
  void initAutoSave();
  void initExternalDisplay();
  void initObservers();
  // Input steps (SketchViewInput*.cpp).
  void beginStroke(CGPoint location, const std::shared_ptr<UITouch>& touch);
  void fillStrokeParams();
  void addStrokePoints(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
  void requestBrushDirtyRect();
  void endBrushStroke(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
  void recordAndApplyStroke();
  void rememberColorAndTool();
  bool endOnHiddenLayer(CGPoint location);
  void colorPickEnded(CGPoint location);
  void stopColorPickTimer();
  void freeStroke();
  static void deliverSpan(void* user, br_plot_s* plot);
  void createTextLayerAt(CGPoint location);
  void applyFill(BrushFill& fill, CGRect region, bool underPaint);
  void rasterizeActiveTextLayer(bool storeUndo);
  void textInputBegan(CGPoint location, const std::shared_ptr<UITouch>& touch);
  void observeSelectOperations();
  void deliverWatch(SketchWatch& watch, SketchWatchDelegate& delegate);
  // Waits for the frame before last, whose drawable this frame takes.
  void awaitDrawable();
  // The frame's region before clipping: the dirty rectangle, or what a
  // newer-style brush reports for the stroke in progress (null: skip). Such
  // a brush may leave its update in `open`, for the frame to commit (with
  // the pixels its draws reach in `work`, 0 when not known).
  // `marked` tells a region of the dirty marks from a brush's.
  CGRect frameRegion(gpu_cmdbuf& open, size_t& work, bool& marked);
  // The rectangle joins the dirty region (and its list of parts).
  void markDirty(CGRect rect);
  // Adds the Vector tool's fill preview to the clipped region.
  CGRect addVectorPreview(CGRect region);
  // Composites the region into the canvas texture and presents it in the
  // view's drawable (taken last, see awaitDrawable), after the brush's
  // update in `open` when there is one; commits once.
  // With parts, only those are composited (the region is their bounds).
  void composite(CGRect region, gpu_cmdbuf open, size_t work, std::span<const CGRect> parts);
  // The dirty parts within the canvas, when the frame's region is theirs
  // (else none).
  std::span<const CGRect> frameParts(CGRect region, bool marked);
  void dropLayers();
  // Loading steps: the canvas size from the settings, one layer's
  // properties, and the main-thread step after the layers were read.
  void loadCanvasSize(const NSDictionary& settings);
  void loadLayerSettings(const NSDictionary& settings, uint32_t index);
  void finishLoad(bool showProgress, const std::function<void()>& completion);
  // After a load: bounds and view transform for the canvas, a redraw, the
  // activity display gone (when shown), the canvas visible, the screen told.
  void showLoadedCanvas(bool showProgress);
  // Autosave steps (SketchViewAutosave*.cpp).
  bool saveLayerMap(const SketchAutoSavePrep& prep, uint32_t i, const std::string& folder, IMIdManager& ids,
                    IMFileFlushes& flushes);
  void autoSaveFailed(bool notify);
  void autoSaveWipSnapshot();
  void loadAutoSaveHistory(const autosave_list& list, int64_t attempt);
  // False when a layer's map or one of its tile files could not be read.
  bool loadAutoSaveLayers(const autosave_list& list, const std::function<void(float)>& progress);
  void finishAutoSaveLoad(bool async);
  void refuseLoad(const std::string& uuid, std::function<void()> completion);
  // Moves the layer object in slot `from` to slot `to`, the ones between
  // moving one place towards `from`; every slot whose object changed is
  // marked dirty.
  void moveLayerObject(uint32_t from, uint32_t to);
  // Runs the action through the history, destroys it, records the step.
  void runUndoAction(tra_action* action);
  // Pushes a copy of the layer as "layer-set" before it is changed.
  void pushFullLayerUndo(uint32_t index, const std::string& description);
  // The "selection-set" step pushed before a selection change.
  tra_action* pushSelectionUndo(const char* description);
  // The expand, contract and border prompts.
  void promptSelectAmount(const std::string& operation, tra_action* pushed);
  void resizeStep(CGSize size, int32_t filter, bool keepUndo);
  void drawShapeStroke(CGPoint s, CGPoint e);
  // Layer index arguments that name a layer in use.
  bool isLayerInUse(uint32_t index) const { return index < _layerCount && index < kLayerSlots; }
  bool isTextLayer(uint32_t index) const;
};

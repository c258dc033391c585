#pragma once
// The settings of the stamp-brush tools (Brush, Eraser, Smudge): every
// parameter the stamp brush and the smudge tool read on each stamp, loaded
// from a preset's settings dictionary ("settings.json") with the
// conversions of presets written by older builds, mirrored in the values
// dictionary the parameter panel edits, and the input curves of each
// curve target in their stored form "curves".
//
//   auto s = BrushSettingsBase::make<BrushAirbrushSettings>("Eraser");
//   s->setDelegate(brush);                 // weak; told to re-apply on changes
//   s->paramsLoadFromDict(json_load_file(folder + "/settings.json"));
//   float spacing = s->spacing();
//   br_input_set_s* size_dynamics = s->curves()[br_curve_target_size];
//
// The tool name "Eraser" or "Smudge" picks the tool and its own size and
// opacity keys in the dictionary; any other name is the Brush tool.
// Presets are switched, saved and remembered through the preset store
// (BrushPresetStore.h; BrushAirbrushSettingsPresets.cpp).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "brushes/br_inputs.h"
#include "platform/foundation/ns_any.h"
#include "brushes/settings/BrushPresetSettings.h"

class ParamsPanel;
class UIImage;

// What the owning brush does when the settings change.
class AirbrushSettingsDelegate {
 public:
  virtual ~AirbrushSettingsDelegate() = default;
  // Drop the cached tip and texture textures.
  virtual void invalidateTextures() = 0;
  // Apply the current settings (rebuilding what was dropped).
  virtual void onSettingsApply() = 0;
};

// What the settings tell the panel that shows them (the stamp tools' panel
// above fills it; without one nothing is shown).
class AirbrushSettingsPanelLink {
 public:
  virtual ~AirbrushSettingsPanelLink() = default;
  // A preset was loaded or the size range changed: the size and opacity
  // controls follow.
  virtual void sizeControlsChanged() = 0;
  // Which curve previews the curves control offers (mixing, texture).
  virtual void updateAvailableCurves() = 0;
  // The preset's preview was written: its cell in the grid is drawn again.
  virtual void reloadPresetCell(const std::string& path) = 0;
  // The tags were edited (already cleaned): the list record and its tag
  // filter follow.
  virtual void tagsChanged(const NSAny& tags) = 0;
};

// Texture modes 0 "none", 1 "multiply", 2 "subtract", 3 "add",
// 4 "integrate", 5 "min", 6 "modulate", 7 "height"; styles 0 "fixed",
// 1 "moving". An unknown name reads as 0; an unknown value writes the
// first name.
int texture_mode_from_name(const std::string& name);
const char* texture_mode_name(int mode);
int texture_style_from_name(const std::string& name);
const char* texture_style_name(int style);

#define AIRBRUSH_PROPERTY(type, name, setter) \
  type name() const { return name##_; }       \
  void setter(type value) { name##_ = value; }

class BrushAirbrushSettings : public BrushPresetSettings {
 public:
  explicit BrushAirbrushSettings(const std::string& toolName);
  ~BrushAirbrushSettings() override;

  // Creation's last steps: the parameter panel over values() with its
  // update block, the list's sort and tag from "<tool>Sort" and "<tool>Tag",
  // then settingsLoad.
  void afterMake() override;
  // The parameter panel's token list: five tabs, with a "Smudge" section
  // first for that tool.
  static NSAny paramTokens(bool smudge);
  // The parameter panel (one without controls until the panels install
  // theirs); nullptr before make() ends.
  const std::shared_ptr<ParamsPanel>& params() const { return params_; }
  // Replaces the parameter panel (over the same values), giving it the
  // update block.
  void setParams(std::shared_ptr<ParamsPanel> params);
  void setPanelLink(std::weak_ptr<AirbrushSettingsPanelLink> link) { panelLink_ = std::move(link); }
  // The tag filter read at creation, or none.
  const std::optional<std::string>& listTag() const { return listTag_; }
  // What follows an edit of a control: the preset is marked edited, the
  // values reach the parameters, the size range and the curve previews
  // follow; then by variable: "name" relabels the preview, the texture's
  // brightness, contrast and invert rebuild the brush's texture, and "tags"
  // lose every "all" and are sorted without regard to case.
  void paramsUpdated(const std::string& variable);
  // Sort and layout from "<tool>-sort" and "<tool>-layout" when present;
  // then the remembered preset "<tool>-preset" (mapped into the current
  // documents folder) when it still is a preset, else the first of the
  // tool's list. Nothing without a preset store.
  void settingsLoad();
  // Tells the panel which curve previews to offer.
  void updateAvailableCurves();

  // 0 Brush (also for any unknown name), 2 Eraser, 10 Smudge.
  int tool() const override;
  const std::string& toolName() const { return settingsName_; }

  std::weak_ptr<AirbrushSettingsDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<AirbrushSettingsDelegate> delegate) { delegate_ = std::move(delegate); }

  // The base behaviour, then the delegate's onSettingsApply.
  void setSize(float size) override;

  // The stored mix mode, or 0 while the current brush draws a preview for
  // saving (see setSavingPreviewSource).
  int mixMode() const;
  void setMixMode(int mode) { mixMode_ = mode; }
  // Where mixMode() learns that a preview is being drawn for saving.
  static void setSavingPreviewSource(std::function<bool()> source);

  // Fills every parameter from a stamp settings dictionary (missing keys
  // take their defaults; older builds' values are converted), then applies
  // the size limits and mirrors the parameters into values().
  void paramsLoadFromDict(const NSAny& settings);
  // The "curves" entry of a dictionary into the eight input sets (replacing
  // them all), and the sets into a dictionary's "curves" entry (NSNull when
  // no target has a set).
  void loadCurvesFromDict(const NSAny& dict);
  void saveCurvesToDict(NSAny& dict) const;
  // Parameters to and from the values dictionary.
  void syncToParamValues();
  void syncFromParamValues();
  // Makes the preset folder at `path` current: saves the edited current
  // preset first, marks the new one recently used, loads its settings and
  // tip ("alphaFile" relative to the folder), applies them to the brush,
  // shows its name and star on the preview and posts
  // IMBrushAlphaChangedNotification.
  void switchToPreset(const std::string& path);
  // Writes the values into the current preset's "settings.json" (keys the
  // settings do not know stay) and, for Brush and Eraser, the preview's
  // image into "preview.png". False when "settings.json" could not be
  // written: the user is told, the values stay in memory and the preset
  // stays edited, so the next switch or settingsSave tries again.
  bool saveChangesToCurrentPreset();
  // Saves the current preset when it was edited, then remembers its path,
  // the list's sort and layout in the user defaults ("<tool>-preset",
  // "<tool>-sort", "<tool>-layout").
  void settingsSave() override;

  // The size range from the spacing and the size limits; when it changes
  // the size is clamped into it and IMBrushChangedNotification is posted.
  void clampMaxSize();

  // The input set of each curve target (null: no dynamics); owned by the
  // settings, valid until the next load.
  br_input_set_s** curves() { return curves_; }

  // Preset data.
  const NSAny& notes() const { return notes_; }
  void setNotes(NSAny notes) { notes_ = std::move(notes); }
  const NSAny& tags() const { return tags_; }
  void setTags(NSAny tags) { tags_ = std::move(tags); }
  const std::string& alphaFilename() const { return alphaFilename_; }
  void setAlphaFilename(std::string path) { alphaFilename_ = std::move(path); }
  const NSAny& alphaGenerator() const { return alphaGenerator_; }
  void setAlphaGenerator(NSAny generator) { alphaGenerator_ = std::move(generator); }
  const std::string& patternFilename() const { return patternFilename_; }
  void setPatternFilename(std::string path) { patternFilename_ = std::move(path); }
  const std::shared_ptr<UIImage>& shapeImage() const { return shapeImage_; }
  void setShapeImage(std::shared_ptr<UIImage> image) { shapeImage_ = std::move(image); }
  const std::shared_ptr<UIImage>& thumbImage() const { return thumbImage_; }
  void setThumbImage(std::shared_ptr<UIImage> image) { thumbImage_ = std::move(image); }
  const std::shared_ptr<UIImage>& patternImage() const { return patternImage_; }
  void setPatternImage(std::shared_ptr<UIImage> image) { patternImage_ = std::move(image); }

  // Stroke.
  AIRBRUSH_PROPERTY(float, flow, setFlow)
  AIRBRUSH_PROPERTY(float, spacing, setSpacing)
  AIRBRUSH_PROPERTY(bool, solid, setSolid)
  AIRBRUSH_PROPERTY(float, strokeSmoothing, setStrokeSmoothing)
  AIRBRUSH_PROPERTY(float, realtimeCorrection, setRealtimeCorrection)  // 0 or 1
  AIRBRUSH_PROPERTY(float, strokeSimplify, setStrokeSimplify)
  AIRBRUSH_PROPERTY(float, pressureScaleAmount, setPressureScaleAmount)
  AIRBRUSH_PROPERTY(float, pressureOpacityAmount, setPressureOpacityAmount)
  AIRBRUSH_PROPERTY(float, velocityScaleAmount, setVelocityScaleAmount)
  AIRBRUSH_PROPERTY(float, velocityOpacityAmount, setVelocityOpacityAmount)
  AIRBRUSH_PROPERTY(int, taperMode, setTaperMode)
  AIRBRUSH_PROPERTY(float, taperStart, setTaperStart)
  AIRBRUSH_PROPERTY(float, taperEnd, setTaperEnd)
  AIRBRUSH_PROPERTY(float, taperOpacity, setTaperOpacity)
  AIRBRUSH_PROPERTY(float, taperSize, setTaperSize)
  AIRBRUSH_PROPERTY(bool, smudgePaint, setSmudgePaint)
  // Shape.
  AIRBRUSH_PROPERTY(float, angle, setAngle)
  AIRBRUSH_PROPERTY(float, strokeOrient, setStrokeOrient)
  AIRBRUSH_PROPERTY(bool, canvasRelative, setCanvasRelative)
  AIRBRUSH_PROPERTY(bool, angleRandom, setAngleRandom)
  AIRBRUSH_PROPERTY(float, scatter, setScatter)
  AIRBRUSH_PROPERTY(bool, scatterAllDirection, setScatterAllDirection)
  AIRBRUSH_PROPERTY(bool, scatterGaussian, setScatterGaussian)
  AIRBRUSH_PROPERTY(float, jitterOpacity, setJitterOpacity)
  AIRBRUSH_PROPERTY(float, jitterAngle, setJitterAngle)
  AIRBRUSH_PROPERTY(float, jitterSize, setJitterSize)
  AIRBRUSH_PROPERTY(float, jitterSpacing, setJitterSpacing)
  AIRBRUSH_PROPERTY(int, flipping, setFlipping)
  AIRBRUSH_PROPERTY(float, tiltFade, setTiltFade)
  AIRBRUSH_PROPERTY(bool, azimuthMatch, setAzimuthMatch)
  // Texture.
  AIRBRUSH_PROPERTY(int, patternMode, setPatternMode)
  AIRBRUSH_PROPERTY(float, patternStrength, setPatternStrength)
  AIRBRUSH_PROPERTY(float, patternBrightness, setPatternBrightness)
  AIRBRUSH_PROPERTY(float, patternContrast, setPatternContrast)
  AIRBRUSH_PROPERTY(bool, patternInvert, setPatternInvert)
  AIRBRUSH_PROPERTY(int, patternStyle, setPatternStyle)
  AIRBRUSH_PROPERTY(float, patternRotation, setPatternRotation)
  AIRBRUSH_PROPERTY(float, patternMovement, setPatternMovement)
  AIRBRUSH_PROPERTY(float, patternScale, setPatternScale)
  AIRBRUSH_PROPERTY(float, patternScatter, setPatternScatter)
  AIRBRUSH_PROPERTY(bool, patternOffsetJitter, setPatternOffsetJitter)
  // Blending and colour mixing.
  AIRBRUSH_PROPERTY(float, blendStrength, setBlendStrength)
  AIRBRUSH_PROPERTY(float, blendViscosity, setBlendViscosity)
  AIRBRUSH_PROPERTY(bool, blendGlaze, setBlendGlaze)
  AIRBRUSH_PROPERTY(bool, linearBlend, setLinearBlend)
  AIRBRUSH_PROPERTY(float, mixLoad, setMixLoad)
  AIRBRUSH_PROPERTY(float, mixPaint, setMixPaint)
  AIRBRUSH_PROPERTY(float, mixCarry, setMixCarry)
  AIRBRUSH_PROPERTY(float, mixFeedback, setMixFeedback)
  AIRBRUSH_PROPERTY(float, mixDrag, setMixDrag)
  AIRBRUSH_PROPERTY(float, mixBlur, setMixBlur)
  AIRBRUSH_PROPERTY(int, mixRate, setMixRate)
  AIRBRUSH_PROPERTY(int, jitterColorMode, setJitterColorMode)
  AIRBRUSH_PROPERTY(float, jitterHue, setJitterHue)
  AIRBRUSH_PROPERTY(float, jitterSaturation, setJitterSaturation)
  AIRBRUSH_PROPERTY(float, jitterLightness, setJitterLightness)
  AIRBRUSH_PROPERTY(float, jitterDarkness, setJitterDarkness)
  AIRBRUSH_PROPERTY(float, jitterNoiseFreq, setJitterNoiseFreq)
  // General.
  AIRBRUSH_PROPERTY(float, limitSizeMin, setLimitSizeMin)
  AIRBRUSH_PROPERTY(float, limitSizeMax, setLimitSizeMax)
  AIRBRUSH_PROPERTY(int, touchPressure, setTouchPressure)

 private:
  friend struct AirbrushParams;
  void loadSizeAndOpacity(const NSAny& settings);
  void loadPattern(const NSAny& settings, bool convertOldTexture);
  void loadLegacySwitches(const NSAny& settings);

  std::string settingsName_;
  std::weak_ptr<AirbrushSettingsDelegate> delegate_;
  std::shared_ptr<ParamsPanel> params_;
  std::weak_ptr<AirbrushSettingsPanelLink> panelLink_;
  std::optional<std::string> listTag_;
  br_input_set_s* curves_[br_curve_targets] = {};
  NSAny notes_ = "";
  NSAny tags_;
  std::string alphaFilename_;
  NSAny alphaGenerator_;
  std::string patternFilename_;
  std::shared_ptr<UIImage> shapeImage_, thumbImage_, patternImage_;

  // Parameters, with the values held before the first preset is loaded.
  float flow_ = 0.3f, spacing_ = 0.15f;
  bool solid_ = false;
  float strokeSmoothing_ = 0, realtimeCorrection_ = 0, strokeSimplify_ = 0;
  float pressureScaleAmount_ = 0, pressureOpacityAmount_ = 0;
  float velocityScaleAmount_ = 0, velocityOpacityAmount_ = 0;
  int taperMode_ = 3;
  float taperStart_ = 0, taperEnd_ = 0, taperOpacity_ = 1, taperSize_ = 1;
  bool smudgePaint_ = false;
  float angle_ = 0, strokeOrient_ = 0;
  bool canvasRelative_ = true, angleRandom_ = false;
  float scatter_ = 0;
  bool scatterAllDirection_ = true, scatterGaussian_ = false;
  float jitterOpacity_ = 0, jitterAngle_ = 0, jitterSize_ = 0, jitterSpacing_ = 0;
  int flipping_ = 0;
  float tiltFade_ = 0;
  bool azimuthMatch_ = false;
  int patternMode_ = 1;
  float patternStrength_ = 1, patternBrightness_ = 0, patternContrast_ = 0;
  bool patternInvert_ = false;
  int patternStyle_ = 1;
  float patternRotation_ = 0, patternMovement_ = 1, patternScale_ = 1, patternScatter_ = 0;
  bool patternOffsetJitter_ = false;
  float blendStrength_ = 1, blendViscosity_ = 0;
  bool blendGlaze_ = true, linearBlend_ = false;
  int mixMode_ = 0;
  float mixLoad_ = 1, mixPaint_ = 1, mixCarry_ = 0.5f, mixFeedback_ = 1, mixDrag_ = 0, mixBlur_ = 0;
  int mixRate_ = 8;
  int jitterColorMode_ = 0;
  float jitterHue_ = 0, jitterSaturation_ = 0, jitterLightness_ = 0, jitterDarkness_ = 0, jitterNoiseFreq_ = 0;
  float limitSizeMin_ = 0, limitSizeMax_ = 1;
  int touchPressure_ = 0;
};

#undef AIRBRUSH_PROPERTY

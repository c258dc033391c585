// The parameter panel's token list of the stamp tools: five tabs (Stroke,
// Shape, Texture, Blend, General), with a "Smudge" section first for the
// Smudge tool. Show-when conditions stand before the section of the
// controls they govern: a condition declared after a control has no effect
// on it.
#include <string>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "gpu/im_cocoa.h"
#include "platform/foundation/ns_bundle.h"

namespace {

const char* const kTipSmoothing =
    "Amount - reduce wiggles and shakes for a smooth stroke as you draw, great for line art!\n\n"
    "Realtime - When enabled the stroke will update continuously in realtime as you draw. For expensive brushes or "
    "slow devices this may not perform well so you can turn Realtime off and the stroke will delay rendering by the "
    "smoothing window.";
const char* const kTipPencil =
    "Use the orientation of the Pencil to affect the brush\n\n"
    "Tile Fade - Fade out the shape away from the stylus based on the tilt angle.\n"
    "Match rotation - Matches the rotation of the shape to the direction of the stylus";
const char* const kTipMixing =
    "Use the Color Mixing modes to mix in the existing canvas colors with the stroke color as the stroke "
    "progresses\n\n"
    "Load - initial paint amount on the brush\n"
    "Paint - continuous paint release along the stroke\n"
    "Carry - how much the brush carries paint it picks up off the canvas\n"
    "Feedback - how much the brush remixes with its own released paint\n"
    "Blur - how much the paint diffuses";
const char* const kTipJitter =
    "Smooth - jitter colors by canvas location\n"
    "Stamp - jitter color each stamp of the shape\n"
    "Stroke - jitter color each stroke";

// Appends tokens to one list.
class TokenList {
 public:
  // One flat run of tokens: a kind name followed by its arguments, with no separator between
  // controls. The order and number of tokens after each kind are therefore part of the format.
  NSAnyArray items;

  void tab(const char* label, const char* icon) { add({"IMParamsTabBegin", label, icon}); }
  void endTab() { add({"IMParamsTabEnd"}); }
  // The tip is a token pair of its own right after the section's start; without a tip nothing is
  // added, not even an empty entry.
  void section(const char* title, const char* tip = nullptr) {
    add({"IMParamsSectionBegin", title});
    if (tip) add({"IMParamsSectionTip", tip});
  }
  void endSection() { add({"IMParamsSectionEnd"}); }
  // The format is stored before the variable, the reverse of the parameter order here. For Flow
  // the run is "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "flow".
  void slider(const char* kind, const char* label, double lo, double hi, const char* variable,
              const char* format = "%0.0f%%") {
    add({kind, label, lo, hi, format, variable});
  }
  // Calls that give the range right after the label land here, even with a literal 0 as the low
  // end, which could also convert to a null pointer: the other overload needs a number in fourth
  // place, where these calls pass the variable's name.
  void slider(const char* label, double lo, double hi, const char* variable, const char* format = "%0.0f%%") {
    slider("IMParamsSlider", label, lo, hi, variable, format);
  }
  void exp(const char* label, double lo, double hi, const char* variable, const char* format = "%0.0f%%") {
    slider("IMParamsSliderExp", label, lo, hi, variable, format);
  }
  void expInv(const char* label, double lo, double hi, const char* variable) {
    slider("IMParamsSliderExpInv", label, lo, hi, variable);
  }
  // Titles and values are matched by position, so both arrays need the same length and order. The
  // value is what the variable holds, not the position of the title.
  void segment(const char* label, NSAnyArray titles, NSAnyArray values, const char* variable) {
    add({"IMParamsSegment", label, NSAny::arrayWithItems(std::move(titles)), NSAny::arrayWithItems(std::move(values)), variable});
  }
  void enumList(const char* label, NSAnyArray names, NSAnyArray values, const char* variable) {
    add({"IMParamsEnumList", label, NSAny::arrayWithItems(std::move(names)), NSAny::arrayWithItems(std::move(values)), variable});
  }
  void control(const char* kind, const char* label, const char* variable) { add({kind, label, variable}); }
  // The first name is the control being governed, the second the variable whose value is compared.
  // Swapping them would still build a list, but with the condition on the wrong control.
  void showWhen(bool equal, const char* variable, const char* reference, NSAny value) {
    add({equal ? "IMParamsShowWhenEq" : "IMParamsShowWhenNotEq", variable, reference, std::move(value)});
  }

 private:
  // Appends at the end, so the order of calls is the order of the list; the rule that conditions
  // stand before their controls rests on this.
  void add(std::initializer_list<NSAny> list) { items.insert(items.end(), list); }
};

void strokeTab(TokenList& t, bool smudge) {
  t.tab("Stroke", "params_stroke");
  // The Solid switch depends on the Spacing slider: it is offered when spacing equals 0.
  t.showWhen(true, "solid", "spacing", NSAny(0));
  // The taper sliders depend on the mode chosen in the Taper section further down. With mode 0,
  // "None", the not-equal condition fails for all four.
  for (const char* v : {"taperStart", "taperEnd", "taperOpacity", "taperSize"}) t.showWhen(false, v, "taperMode", NSAny(0));
  if (smudge) {
    t.section("Smudge");
    t.control("IMParamsSwitch", "Paint", "smudgePaint");
    t.endSection();
  }
  t.section("Stroke");
  t.slider("Flow", 0, 1, "flow");
  t.exp("Spacing", 0, 2, "spacing");
  t.control("IMParamsSwitch", "Solid", "solid");
  t.endSection();
  t.section("Smoothing", kTipSmoothing);
  t.slider("Amount", 0, 1, "strokeSmoothing");
  t.control("IMParamsSwitch", "Realtime", "realtimeCorrection");
  t.endSection();
  t.section("Pressure", "Adjusts stroke size or flow based on stylus pressure");
  t.slider("Size", -1, 1, "pressureScaleAmount");
  // Labelled Flow here and under Speed and Jitter, while the variables end in "OpacityAmount" or
  // "Opacity". The variable name is the key in the values dictionary, so renaming it to match the
  // label would cut the control off from its parameter.
  t.slider("Flow", -1, 1, "pressureOpacityAmount");
  t.endSection();
  t.section("Speed", "Adjusts stroke size or flow based on movement speed across the screen");
  t.slider("Size", -1, 1, "velocityScaleAmount");
  t.slider("Flow", -1, 1, "velocityOpacityAmount");
  t.endSection();
  t.section("Taper", "Adjusts stroke size or flow at beginning and end of stroke");
  t.segment("Mode", {"None", "Length", "Percent", "Time"}, {0, 1, 2, 3}, "taperMode");
  t.slider("Start", 0, 1, "taperStart");
  t.slider("End", 0, 1, "taperEnd");
  t.slider("Opacity", 0, 1, "taperOpacity");
  t.slider("Size", 0, 1, "taperSize");
  t.endSection();
  t.endTab();
}

void shapeTab(TokenList& t) {
  t.tab("Shape", "params_shape");
  t.section("Source");
  t.control("IMParamsImagePattern", "Image", "shapeImage");
  t.endSection();
  t.section("Rotation");
  // Passes its own format because this range is not a percentage and the default would print a
  // percent sign after the number.
  t.slider("Offset", -180, 180, "angle", "%0.0f");
  t.slider("Follow", -1, 1, "strokeOrient");
  t.control("IMParamsSwitch", "Canvas Relative", "canvasRelative");
  t.control("IMParamsSwitch", "Randomized", "angleRandom");
  t.endSection();
  t.section("Scatter");
  t.exp("Amount", 0, 1, "scatter");
  t.control("IMParamsSwitch", "All directions", "scatterAllDirection");
  t.control("IMParamsSwitch", "Gaussian", "scatterGaussian");
  t.endSection();
  t.section("Jitter", "Randomize the appearance of each instance of the shape");
  t.slider("Flow", 0, 1, "jitterOpacity");
  t.slider("Rotation", 0, 1, "jitterAngle");
  t.slider("Size", 0, 1, "jitterSize");
  t.slider("Spacing", 0, 1, "jitterSpacing");
  t.segment("Flipping", {"None", "X", "Y", "Both"}, {0, 1, 2, 3}, "flipping");
  t.endSection();
  t.section("Pencil", kTipPencil);
  t.exp("Tilt Fade", 0, 1, "tiltFade");
  t.control("IMParamsSwitch", "Match rotation", "azimuthMatch");
  t.endSection();
  t.endTab();
}

void textureTab(TokenList& t) {
  t.tab("Texture", "params_texture");
  t.section("Source",
            "Use an image that tiles seamlessly. You can tap the image and choose Edit for tools to do this "
            "automatically");
  t.control("IMParamsImagePattern", "Image", "patternImage");
  // paramsUpdated compares against the exact names of this slider, Contrast and Invert to drop the
  // brush's textures. A name changed here alone would leave the old texture in use after an edit.
  t.slider("Brightness", -1, 1, "patternBrightness");
  t.slider("Contrast", -1, 1, "patternContrast");
  t.control("IMParamsSwitchLeft", "Invert", "patternInvert");
  t.endSection();
  t.section("Blend", "Subtract and Multiply are the most commonly used modes");
  // Mode 0, "none", is not offered, so this list cannot select it. The values follow the numbering
  // of texture_mode_name and not the order of the labels: "Add" stores 3 and "Multiply" stores 1.
  t.enumList("Mode", {"Add", "Integrate", "Minimum", "Modulate", "Multiply", "Subtract", "Height"},
             {NSAny::unsignedInteger(3), NSAny::unsignedInteger(4), NSAny::unsignedInteger(5), NSAny::unsignedInteger(6),
              NSAny::unsignedInteger(1), NSAny::unsignedInteger(2), NSAny::unsignedInteger(7)}, "patternMode");
  t.slider("Strength", 0, 1, "patternStrength");
  t.endSection();
  // Style 1 is "Moving" and 0 is "Static" in the segment below. Rotation and Movement belong to
  // the first, Jitter offset to the second, while Scale and Scatter have no condition.
  t.showWhen(true, "patternRotation", "patternStyle", NSAny(1));
  t.showWhen(true, "patternMovement", "patternStyle", NSAny(1));
  t.showWhen(true, "patternOffsetJitter", "patternStyle", NSAny(0));
  t.section("Behavior",
            "Moving style rolls the texture along the stroke while Static style keeps the texture fixed to the "
            "canvas");
  t.segment("Style", {"Moving", "Static"}, {1, 0}, "patternStyle");
  t.slider("Rotation", -1, 1, "patternRotation");
  t.slider("Movement", 0, 1, "patternMovement");
  t.slider("Scale", 0, 1, "patternScale");
  t.exp("Scatter", 0, 1, "patternScatter");
  t.control("IMParamsSwitch", "Jitter offset", "patternOffsetJitter");
  t.endSection();
  t.endTab();
}

// The blend list: headings (null values) and blend indexes by group.
void blendList(NSAnyArray& names, NSAnyArray& values) {
  struct Group {
    const char* heading;
    // Refers to an array that lives as long as the local groups table, so a Group must not be kept
    // beyond this function.
    std::initializer_list<unsigned> blends;
  };
  // The null heading puts blend 0 at the top of the list without a group title. The order inside
  // each group is the order shown; the numbers are the stored blend indexes, so entries can be
  // moved without changing what presets mean.
  const Group groups[] = {{nullptr, {0}},
                          {"Darken", {4, 1, 7}},
                          {"Lighten", {5, 2, 6, 20}},
                          {"Contrast", {3, 8, 9, 23, 22}},
                          {"Compare", {10, 11, 21}},
                          {"Composite", {12, 13, 14, 15}}};
  for (const Group& g : groups) {
    if (g.heading) {
      // Group headings are translated here, while the labels of tabs, sections and controls enter
      // the list as written.
      names.push_back(NSLocalizedString(g.heading, ""));
      values.push_back(NSAny::null());
    }
    for (unsigned b : g.blends) {
      names.push_back(im_blend_mode_name(b));
      values.push_back(NSAny::unsignedInteger(b));
    }
  }
}

void blendTab(TokenList& t) {
  t.tab("Blend", "params_blend");
  // Strength depends on two other controls, the blend mode and the Glaze switch: one condition
  // fails at blend mode 0, the other while Glaze is on.
  t.showWhen(false, "blendStrength", "blendMode", NSAny(0));
  t.showWhen(false, "blendStrength", "blendGlaze", NSAny(1));
  for (const char* v : {"mixLoad", "mixPaint", "mixCarry", "mixFeedback", "mixRate", "mixDrag", "mixBlur"})
    t.showWhen(false, v, "mixMode", NSAny(0));
  // Smear and Blur get a second condition on the same reference, for value 1, which the segment
  // below calls "Solid". The other mixing controls are tied to "None" alone.
  for (const char* v : {"mixDrag", "mixBlur"}) t.showWhen(false, v, "mixMode", NSAny(1));
  for (const char* v : {"jitterHue", "jitterSaturation", "jitterLightness", "jitterDarkness"})
    t.showWhen(false, v, "jitterColorMode", NSAny(0));
  // Value 3 is "Smooth", the mode that varies colour by canvas location, so Frequency goes with
  // that mode alone.
  t.showWhen(true, "jitterNoiseFreq", "jitterColorMode", NSAny(3));
  t.section("Blending");
  NSAnyArray names, values;
  blendList(names, values);
  t.enumList("Mode", std::move(names), std::move(values), "blendMode");
  t.expInv("Strength", 0, 1, "blendStrength");
  t.slider("Viscosity", 0, 1, "blendViscosity");
  t.control("IMParamsSwitchLeft", "Glaze", "blendGlaze");
  t.endSection();
  t.section("Color Mixing", kTipMixing);
  // The values are stored mode numbers and do not follow the titles: choosing "Oil" stores 4 and
  // "Water" stores 3. Renumbering them by position would change the mixing of existing presets.
  t.segment("Mode", {"None", "Oil", "Water", "Solid"}, {0, 4, 3, 1}, "mixMode");
  t.expInv("Load", 0, 1, "mixLoad");
  t.exp("Paint", 0, 1, "mixPaint", "%0.1f%%");
  t.exp("Carry", 0, 1, "mixCarry");
  t.slider("Feedback", 0, 1, "mixFeedback");
  t.slider("Smear", 0, 1, "mixDrag");
  // The range ends at 0.5, unlike the other mixing sliders, which reach 1.
  t.exp("Blur", 0, 0.5, "mixBlur");
  t.endSection();
  t.section("Color Jitter", kTipJitter);
  // Stored numbers again differ from the positions: "Smooth" is 3, "Stamp" 1 and "Stroke" 2. The
  // Frequency condition above relies on the 3.
  t.segment("Mode", {"None", "Smooth", "Stamp", "Stroke"}, {0, 3, 1, 2}, "jitterColorMode");
  t.exp("Hue", 0, 1, "jitterHue");
  t.exp("Saturation", 0, 1, "jitterSaturation");
  t.exp("Lightness", 0, 1, "jitterLightness");
  t.exp("Darkness", 0, 1, "jitterDarkness");
  t.exp("Frequency", 0, 1, "jitterNoiseFreq");
  t.endSection();
  t.endTab();
}

void generalTab(TokenList& t) {
  t.tab("General", "params_general");
  t.section("About");
  // paramsUpdated knows "name" and "tags" by these exact variables: the first relabels the
  // preview, the second has its list cleaned and sorted.
  t.control("IMParamsText", "Name", "name");
  t.control("IMParamsTextBox", "Notes", "notes");
  t.control("IMParamsTags", "Tags", "tags");
  t.endSection();
  t.section("Curves", "Use curves to control brush parameters from any input in a dynamic way");
  // Inserted directly because this control has no label: its run is just the kind and the
  // variable, and control() would put a third token between them.
  t.items.insert(t.items.end(), {"IMParamsCurves", "curves"});
  t.endSection();
  t.section("Custom Icon", "Use a custom image instead of the brush shape");
  t.control("IMParamsImagePattern", "Image", "thumbImage");
  t.endSection();
  t.section("Size Limits", "When a brush is designed to be used at only small or large sizes that can be controlled here");
  // Every edit runs clampMaxSize through paramsUpdated, so moving either limit can also change the
  // brush's current size.
  t.exp("Min", 0, 16, "limitSizeMin");
  t.exp("Max", 0, 16, "limitSizeMax");
  t.endSection();
  t.section("Touch Pressure", "When no pressure information is available use this alternate value");
  // The values are choices and not pressures: picking "75%" stores 2.
  t.segment("Use", {"Velocity", "50%", "75%", "100%"}, {0, 1, 2, 3}, "touchPressure");
  t.endSection();
  t.endTab();
}

}  // namespace

NSAny BrushAirbrushSettings::paramTokens(bool smudge) {
  // The order of these calls is the order of the tabs. Each function closes the sections and the
  // tab it opens, so tabs can be reordered whole. The finished items are moved out, which leaves
  // the local list unusable afterwards.
  TokenList t;
  strokeTab(t, smudge);
  shapeTab(t);
  textureTab(t);
  blendTab(t);
  generalTab(t);
  return NSAny::arrayWithItems(std::move(t.items));
}

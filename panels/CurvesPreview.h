#pragma once
// One brush property's dynamics drawn small: every input curve of its
// input set (`br_input_set_s`) in its own hue over two axis lines, with the
// property's name under it. A tap opens the input-curve editor
// ("PanelInputCurves.json") in a popover: the user picks an input, edits its
// curve with the curve card and sets its parameters and the output range;
// each edit reaches the preview through the editor deck's change block,
// redraws it and hands the new curves dictionary to the owner
// (`fireUpdate`, then the update block).
//
// Curves dictionary: {"inputs": [{"type": key, "curve": {...}, parameters}],
// "min", "max"}; the null object means no curves. Stored data never stops
// the program: what the brush engine's reader rejects loads as no curves,
// and an editor "input" that names none of the eleven inputs changes
// nothing.
#include <functional>
#include <memory>
#include <string>

#include "brushes/br_inputs.h"
#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIView.h"

class IMDeckController;
class UIColor;
class UIGestureRecognizer;
class UILabel;

class CurvesPreview : public UIView {
 public:
  using UpdateBlock = std::function<void()>;
  // The colour panels' HSV conversions (they live above this library and
  // install them at start-up). Without them every curve takes the accent.
  struct ColorConversions {
    std::function<void(const UIColor& color, float* h, float* s, float* v)> toHsv;
    std::function<std::shared_ptr<UIColor>(float h, float s, float v)> fromHsv;
  };
  static void setColorConversions(ColorConversions conversions);
  static constexpr const char* kEditorLayout = "PanelInputCurves.json";

  // A preview named after its property, with a fresh input set.
  static std::shared_ptr<CurvesPreview> initWithName(const std::string& name);
  explicit CurvesPreview(CGRect frame = CGRectZero);
  ~CurvesPreview() override;
  std::string className() const override { return "CurvesPreview"; }

  // Loads a curves dictionary (or the null object) into a new set.
  void setDict(const NSAny& dict);
  const NSAny& dict() const { return dict_; }
  br_input_set_s* set() const { return set_; }
  // Takes the set over (a fresh one for null); `dict` is left as it was.
  void setSet(br_input_set_s* set);
  const UpdateBlock& updateBlock() const { return updateBlock_; }
  void setUpdateBlock(UpdateBlock block) { updateBlock_ = std::move(block); }
  const std::string& name() const { return name_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  // The editor last opened, while it exists.
  std::shared_ptr<IMDeckController> editor() const { return editor_.lock(); }

  // Rebuilds `dict` from the set, then runs the update block.
  void fireUpdate();
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;
  void drawAxes(CGRect rect);
  void drawCurves(CGRect rect);
  void layoutSubviews() override;
  void onTap(UIGestureRecognizer& recognizer);
  // Fills the editor's scope for one input of `set`, then digests its deck.
  void change(const std::shared_ptr<IMDeckController>& controller, int input, const br_input_set_s* set);
  // The hue the curve of input i takes for this accent hue.
  static float curveHue(int input, float accentHue);

 private:
  // What the editor's deck wrote at `path`.
  void editorChanged(const std::string& path, const NSAny& scope, const std::shared_ptr<IMDeckController>& controller);
  void readParameters(int input, const NSAny& scope);

  std::string name_;
  std::shared_ptr<UILabel> label_;
  br_input_set_s* set_ = nullptr;
  NSAny dict_;
  UpdateBlock updateBlock_;
  std::weak_ptr<IMDeckController> editor_;
};

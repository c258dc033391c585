#pragma once
// A pen tool's settings over a preset store in a fresh container, with the
// application's own built-in presets ("Gel Pen", "Stipply"). The
// algorithm-change block does what the pen brush does: a new pen of the
// chosen algorithm hands the settings its parameter panel (with controls),
// the same algorithm goes back to the pen's defaults.
#include <memory>
#include <string>

#include "brushes/pens/Pen.h"
#include "brushes/pens/pen_table.h"
#include "brushes/settings/BrushPenSettings.h"
#include "brushes/settings/ParamsPanel.h"
#include "tests/toolsettings/preset_fixture.h"
#include "toolsettings/BrushPenSettingsPanel.h"
#include "toolsettings/IMParams.h"

namespace pen_panel_fixture {

using namespace preset_fixture;

// A pen tool's settings with the brush's reaction to a new algorithm.
struct PenTool {
  std::shared_ptr<Pen> pen;
  int64_t algorithm = -1;
  std::shared_ptr<BrushPenSettings> settings;
};

inline std::shared_ptr<PenTool> makePenTool(const std::string& name) {
  auto tool = std::make_shared<PenTool>();
  std::weak_ptr<PenTool> weak = tool;
  auto algo = [weak] {
    auto t = weak.lock();
    auto s = t ? t->settings : nullptr;
    if (!s) return;
    if (t->pen && s->params() && s->pen() == t->algorithm) {
      t->pen->loadDefaults();
      return;
    }
    t->algorithm = s->pen();
    t->pen = pen_create(s->pen());
    s->setParams(ParamsPanel::make(t->pen->getParameters(), t->pen->getValues()));
  };
  tool->settings = BrushSettingsBase::make<BrushPenSettings>(name, algo, [] {});
  algo();
  return tool;
}

class PenPanelFixture : public PresetFixture {
 protected:
  void SetUp() override {
    PresetFixture::SetUp();
    NSBundle::setMainBundlePath((inkmoor_test::sourceDir() / "resources").string());
    IMParams::install();
  }
  void TearDown() override {
    panel_ = nullptr;
    settings_ = nullptr;
    tool_ = nullptr;
    ParamsPanel::setFactory(nullptr);
    PresetFixture::TearDown();
  }

  // The tool's settings as its brush makes them, and their panel.
  std::shared_ptr<BrushPenSettingsPanel> open(const std::string& tool = "Pen") {
    tool_ = makePenTool(tool);
    settings_ = tool_->settings;
    panel_ = std::dynamic_pointer_cast<BrushPenSettingsPanel>(BrushSettingsPanel::initWithSettings(settings_));
    return panel_;
  }
  // A custom preset of the tool.
  std::string custom(const std::string& folder, const NSAny& settings, const std::string& tool = "Pen") {
    return makePreset(presets(tool) / folder, settings).string();
  }
  static NSAny pen(const std::string& name, const std::string& algorithm, float size = 10) {
    return NSAny::dictionary({{"presetName", name}, {"algorithm", algorithm}, {"presetTool", "Pen"}, {"size", size}});
  }
  std::vector<std::string> listedNames() const {
    std::vector<std::string> out;
    for (const auto& p : panel_->presets()) out.push_back(p->name);
    return out;
  }

  std::shared_ptr<PenTool> tool_;
  std::shared_ptr<BrushPenSettings> settings_;
  std::shared_ptr<BrushPenSettingsPanel> panel_;
};

}  // namespace pen_panel_fixture

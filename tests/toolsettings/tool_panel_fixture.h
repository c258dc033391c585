#pragma once
// A tool's settings panel made the way the tool makes it, over a fresh
// container (the panels read and write their defaults there).
#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/ns_paths.h"
#include "tests/support/test_support.h"
#include "tests/uikit/uikit_fixture.h"
#include "toolsettings/BrushSettingsPanel.h"

class ToolSettingsPanelTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    ns_container_set_path(home_.path().string());
  }
  void TearDown() override {
    ns_container_set_path("");
    UIKitTest::TearDown();
  }
  // The panel for new settings of the kind, its view loaded when asked.
  template <class Panel, class Settings>
  std::shared_ptr<Panel> panelFor(bool loaded = false) {
    auto panel = std::dynamic_pointer_cast<Panel>(
        BrushSettingsPanel::initWithSettings(BrushSettingsBase::make<Settings>()));
    EXPECT_TRUE(panel);
    if (panel && loaded) panel->loadViewIfNeeded();
    return panel;
  }
  inkmoor_test::TempDir home_;
};

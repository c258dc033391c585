/*
 * Creates the selection settings and hands them out as the tool's base settings.
 */
#include "brushes/tools/BrushSelect.h"

#include "brushes/settings/BrushSelectSettings.h"

BrushSelect::BrushSelect() : _settings(BrushSettingsBase::make<BrushSelectSettings>()) {}

std::shared_ptr<BrushSettingsBase> BrushSelect::getSettings() { return _settings; }

#include "brushes/tools/BrushText.h"

#include "brushes/settings/BrushTextSettings.h"

BrushText::BrushText() : _settings(BrushSettingsBase::make<BrushTextSettings>()) {}

std::shared_ptr<BrushSettingsBase> BrushText::getSettings() { return _settings; }

float BrushText::getTouchPreviewRadius() { return 2 * _settings->size(); }

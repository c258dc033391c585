#include "brushes/settings/BrushSelectSettings.h"

BrushSelectSettings::BrushSelectSettings() : scope_(NSAny::dictionary({{"mode", "replace"}})) {}

#pragma once
// The names the gallery posts for the application shell to act on: start a
// new sketch (object: the folder or null), open a slot, resume the autosaved
// drawing (no object), run a command (a string), and the sort order changed.
inline constexpr const char* IMAppNewSketchNotification = "IMAppNewSketchNotification";
inline constexpr const char* IMAppLoadSaveSlotNotification = "IMAppLoadSaveSlotNotification";
inline constexpr const char* IMAppSketchNotification = "IMAppSketchNotification";
inline constexpr const char* IMAppRunCommandNotification = "IMAppRunCommandNotification";
inline constexpr const char* IMGallerySortChangedNotification = "IMGallerySortChangedNotification";

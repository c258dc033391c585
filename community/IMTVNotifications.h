#pragma once
// What the TV's data source tells the screens (main thread, object nil
// unless said). The community browser observes the sketch-page one too.
inline constexpr const char* IMTVSketchesChangedNotification = "IMTVSketchesChangedNotification";
inline constexpr const char* IMTVSketchesExtendedNotification = "IMTVSketchesExtendedNotification";
inline constexpr const char* IMTVSketchDataChangedNotification = "IMTVSketchDataChangedNotification";
// Object: the address of a sketch's community page, to open in a browser.
inline constexpr const char* IMTVViewSketchPageNotification = "IMTVViewSketchPageNotification";

#pragma once
// The notifications the drawing desktop posts and hears. The working area
// and its floating buttons post the requests (flip, panels, tools, the
// undo history) with no object; the drawing screen's controller answers
// them. The desktop's own state (full screen, insets, background) is
// announced the same way, and its widgets follow it.
#include "panels/IMPanelHost.h"

// Requests of the working area.
inline constexpr const char* IMAppFlipCanvasNotification = "IMAppFlipCanvasNotification";
inline constexpr const char* IMAppToggleRefImageNotification = "IMAppToggleRefImageNotification";
inline constexpr const char* IMAppToggleEraserNotification = "IMAppToggleEraserNotification";
inline constexpr const char* IMAppTogglePrevToolNotification = "IMAppTogglePrevToolNotification";
inline constexpr const char* IMAppToggleColorPanelNotification = "IMAppToggleColorPanelNotification";
inline constexpr const char* IMAppChatShowNotification = "IMAppChatShowNotification";
inline constexpr const char* IMAppColorsShowNotification = "IMAppColorsShowNotification";
inline constexpr const char* IMAppToolsShowNotification = "IMAppToolsShowNotification";
inline constexpr const char* IMAppHistoryShowNotification = "IMAppHistoryShowNotification";

// The desktop's state.
inline constexpr const char* IMDesktopFullscreenChangeNotification = "IMDesktopFullscreenChangeNotification";
// IMDesktopInsetsChangedNotification: in panels/IMPanelHost.h, where the dock panels hear it.
// IMDesktopBackgroundChangeNotification: in panels/IMPanelHost.h, where the size floater hears it.

#pragma once
// The main screen, the key window and the interface orientation.
#include "platform/cg/cg_geometry.h"

// The size of the main screen's bounds, in points.
CGSize screen_size();
// The size of the key window's bounds (zero when there is no key window).
CGSize key_window_size();
// The status-bar orientation is landscape left or landscape right.
bool is_landscape();
// Whether screens show the status bar: always.
bool show_status_bar();

#pragma once
// The application in a window on the Linux desktop: the toolkit window the
// size of the device's screen (landscape), shown by the GTK display. The
// application's launch runs in it and chooses the first screen (the
// drawing screen when the autosave belongs to the active slot, else the
// root tabs); files named on the command line are then opened through the
// platform's "open URL" path, as the delegate opens any file it is handed. Closing the
// window is the platform's "will terminate": the drawing is saved aside,
// and comes back at the next start.
#include <string>
#include <vector>

// Runs the window until it closes; returns the process's exit status (2
// when no display can be opened).
int app_window_run(const std::vector<std::string>& files);

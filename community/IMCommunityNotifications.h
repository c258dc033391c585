#pragma once
// Notifications the community screens post for the application shell.

// Show a community app address (the notification's object, a string) on
// the community tab.
inline constexpr const char* IMAppWebNavigateNotification = "IMAppWebNavigateNotification";

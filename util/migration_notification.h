#pragma once
// The name of the notification the library's data migration posts its progress texts under.
// It lives here, below both the store that posts it and the loading screen that shows it.

inline constexpr const char* IMLoadingDataMigrationNotification = "IMLoadingDataMigrationNotification";

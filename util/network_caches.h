#pragma once
// The one place the application's network caches are emptied from. The
// URL cache and the image download cache belong to the community client,
// which sits far above this folder, so each registers a clearer here when
// it is made; clearing runs whatever is registered at that moment.
#include <functional>
#include <string>

// Name of the image download cache's folder below the caches folder.
inline constexpr const char* kImageCacheFolderName = "ImageDownloads";
// Name under which the shell creates the URL cache's disk store.
inline constexpr const char* kURLCacheDiskPath = "nsurlcache";

// Registers (or, with an empty function, removes) the clearer of one cache.
// The shared URL cache drops its stored responses in its clearer; the image
// cache starts clearing its disk store and returns without waiting.
void network_cache_register(const std::string& name, std::function<void()> clearer);
// Runs every registered clearer once, in registration order.
void clear_network_caches();

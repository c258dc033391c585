#pragma once
// The one place the application's network caches are emptied from: the
// shared URL cache and the image download cache's disk store, plus any
// further cache a library above registers a clearer for when it is made.
#include <functional>
#include <string>

// Name of the image download cache's folder below the caches folder.
inline constexpr const char* kImageCacheFolderName = "ImageDownloads";
// Name under which the shell creates the URL cache's disk store.
inline constexpr const char* kURLCacheDiskPath = "nsurlcache";

// Registers (or, with an empty function, removes) the clearer of one more
// cache.
void network_cache_register(const std::string& name, std::function<void()> clearer);
// Empties the shared URL cache (memory and disk) and the image download
// cache's disk store (the shared cache's folder, or, when this process made
// no shared image cache, its folder below the caches folder), both folders
// kept; then runs every registered clearer once, in registration order.
// Returns when done. Any thread.
void clear_network_caches();

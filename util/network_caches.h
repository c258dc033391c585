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
// cache's disk store (the shared cache's folder, cleared in the background,
// or, when no shared cache was made in this process, the files of its
// folder below the caches folder, at once); then runs every registered
// clearer once, in registration order. Any thread.
void clear_network_caches();

#pragma once
// The usage page: how much the application keeps where (sketches, shared
// documents, caches, temporary files, brushes) and the free space, shown by
// the card layout "PageUsageStats.json", with two actions: "clear-caches"
// and "reset-brushes". The gallery and the shell open the same page.
//
// Sizes are measured and folders cleared on a global queue; the figures,
// the defaults and the activity display change on the main queue only. The
// page is held weakly meanwhile: closing it while it measures is harmless,
// the figures then go into a scope nobody shows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class IMDeckController;
class UIViewController;

class IMUsageStats {
 public:
  // The measured folders.
  struct Folders {
    std::string sketches;   // the private documents folder (the save slots)
    std::string shared;     // the public documents folder (file sharing)
    std::string temporary;  // the temporary folder, without a trailing slash
    std::string brushes;    // "Presets/Brush" inside the private documents
    // The URL cache's disk store, WebKit, the image downloads, thumbs.
    std::vector<std::string> caches;
  };
  static Folders folders();

  // {"free", "sketchBytes", "cacheBytes", "tempBytes", "brushBytes",
  // "iTunes"} measured now, in bytes (unsigned numbers). Any thread.
  static NSAny measure();
  // What "clear-caches" does off the main queue: empties the network
  // caches, the temporary folder except the files running saves, exports,
  // imports and recordings still hold, then the four cache folders.
  static void clearCaches();
  // The defaults "clear-caches" removes afterwards: the saved places of the
  // colour and tool docks and the last layer filter.
  static const std::vector<std::string>& clearedDefaults();

  // Opens the page as a form sheet over `presenter`, registers its two
  // actions and measures once. `done` runs after Done has closed it.
  // Returns the page (the navigation controller's root). Main thread.
  static std::shared_ptr<IMDeckController> present(const std::shared_ptr<UIViewController>& presenter,
                                                   std::function<void()> done = nullptr);
  // Shows "Calculating..." over the page, measures, then writes the six
  // figures into `scope` and redraws the page when it is still there.
  static void measureInto(NSAny scope, const std::weak_ptr<IMDeckController>& page);
  // The action "clear-caches": "Clearing..." over the whole screen, the
  // clearing, the defaults removed, then a new measurement.
  static void clearCachesThenMeasure(NSAny scope, const std::weak_ptr<IMDeckController>& page);
};

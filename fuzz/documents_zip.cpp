// Zip archives from outside (documents, presets, imported archives): the
// bytes go to a scratch file and every listed member is read in each form
// and streamed to a file; nothing may crash, a member read whole has its
// listed length, and a streamed member matches it or leaves no file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "documents/IMZip.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_scratch_file("inkmoor-fuzz-zip", data, size);
  if (auto zip = IMZip::zipFromFile(path)) {
    const std::string out = path + ".member";
    unlink(out.c_str());
    for (const IMZipEntry& entry : zip->entries()) {
      const NSAny member = zip->dataForFile(entry.name);
      if (member && member.length() != entry.length) std::abort();
      const bool streamed = zip->writeFileToPath(entry.name, out);
      if (streamed != bool(member)) std::abort();
      if (!streamed && access(out.c_str(), F_OK) == 0) std::abort();
      unlink(out.c_str());
      if (!zip->hasFile(entry.name)) std::abort();
      (void)zip->jsonForFile(entry.name);
      (void)zip->stringForFile(entry.name);
    }
    (void)zip->dataForFile("../x");
    for (const IMZipEntry& entry : zip->allEntries())
      if (!entry.readable && zip->writeFileToPath(entry.name, out)) std::abort();
    unlink(out.c_str());
  }
  (void)IMZip::jsonForFile("settings.json", path);
  (void)IMZip::dataForFile("QuickLook/Thumbnail.jpg", path);
  unlink(path.c_str());
  return 0;
}

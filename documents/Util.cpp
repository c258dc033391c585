#include "documents/Util.h"

#include "platform/foundation/ns_paths.h"

std::string Util::getPublicDocsDir() {
  std::vector<std::string> paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  if (!paths.empty()) return paths.front();
  return NSHomeDirectory() + "/Documents";
}

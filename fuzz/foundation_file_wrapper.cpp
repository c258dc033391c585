// Serialized directory wrappers from outside (dropped or opened drawings):
// any bytes give a wrapper or nullptr, never a crash or an allocation
// beyond the input; a wrapper that parses writes back to bytes that parse
// to the same tree, and those bytes are a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/ns_file_wrapper.h"

namespace {

bool sameTree(const NSFileWrapper& a, const NSFileWrapper& b) {
  if (a.isDirectory() != b.isDirectory()) return false;
  if (!a.isDirectory()) return a.regularFileContents() == b.regularFileContents();
  if (a.fileWrappers().size() != b.fileWrappers().size()) return false;
  for (const auto& [name, child] : a.fileWrappers()) {
    auto it = b.fileWrappers().find(name);
    if (it == b.fileWrappers().end() || !sameTree(*child, *it->second)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto wrapper = NSFileWrapper::initWithSerializedRepresentation(NSAny::data(data, size));
  if (!wrapper) return 0;
  const NSAny once = wrapper->serializedRepresentation();
  if (!once.isData()) std::abort();
  auto back = NSFileWrapper::initWithSerializedRepresentation(once);
  if (!back || !sameTree(*wrapper, *back)) std::abort();
  if (back->preferredFilename() != wrapper->preferredFilename()) std::abort();
  if (!(back->serializedRepresentation() == once)) std::abort();
  return 0;
}

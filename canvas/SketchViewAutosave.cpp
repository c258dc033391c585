// The autosave's files on the canvas side. So far: where they live and
// dropping the persistent undo history, which a load does before it opens
// another drawing (the history belongs to the drawing it was recorded on).
#include <cstdio>

#include "canvas/SketchView.h"
#include "platform/foundation/ns_paths.h"

std::string SketchView::autosaveFolder() { return ns_private_documents_directory() + "/autosave"; }

void SketchView::clearPersistentUndos() {
  const std::string folder = autosaveFolder();
  for (const char* name : {"actions.db", "actions.db-shm", "actions.db-wal"})
    std::remove((folder + "/" + name).c_str());
}

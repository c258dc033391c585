// The thumbnail program: the file browser's thumbnail of one drawing.
//
//   inkmoor-thumbnail FILE MAXW MAXH OUT.png
//
// Writes the thumbnail to OUT.png, or nothing when the file gives none;
// exit status 0 either way (2 for a wrong command line, 1 when OUT.png
// cannot be written).
#include "extensions/ThumbnailProvider.h"
#include "platform/uikit/QLThumbnailHost.h"

int main(int argc, char** argv) {
  return ql_thumbnail_main(argc, argv, [] { return std::make_shared<ThumbnailProvider>(); });
}

#pragma once
// The system's side of a thumbnail provider, in the provider's own
// program: it hands the provider a request, waits for the completion (the
// first call counts, later ones are ignored; none within the time limit
// counts as no reply), makes a context of the reply's size, runs the
// drawing block and writes the picture as a PNG. No reply, a block that
// does not draw, or a reply larger than the request allowed: no file.
//
// `ql_thumbnail_main` is the whole of a thumbnail program:
//   PROGRAM FILE MAXW MAXH OUT.png
// MAXW and MAXH are whole points, 1 to kQLThumbnailLargestEdge. Exit
// status 0 whether or not a thumbnail was written; 2 for a wrong command
// line; 1 when the PNG could not be written.
#include <functional>
#include <memory>
#include <string>

#include "platform/cg/cg_image.h"
#include "platform/uikit/QLThumbnailProvider.h"

inline constexpr long kQLThumbnailLargestEdge = 4096;
// Seconds the host waits for the provider's completion.
inline constexpr double kQLThumbnailTimeLimit = 30;

// Runs the provider on the calling (main) thread and draws its reply:
// the picture, or nullptr for no thumbnail.
CGImageRef ql_thumbnail_render(QLThumbnailProvider& provider, const QLFileThumbnailRequest& request,
                               double timeLimit = kQLThumbnailTimeLimit);

int ql_thumbnail_main(int argc, char** argv, const std::function<std::shared_ptr<QLThumbnailProvider>()>& makeProvider);

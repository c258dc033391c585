// No session can be begun yet, so no stream ever runs.
#include "live/LiveStream.h"

bool LiveStream::isStreaming() { return false; }


#pragma once
// NSRange (a range of UTF-16 code units or glyphs) lives in Foundation;
// this header is kept for code that includes it from here.
#include "platform/foundation/ns_index_set.h"

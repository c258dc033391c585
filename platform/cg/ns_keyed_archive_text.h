#pragma once
// Attributed strings in the platform's keyed-archive form: a binary
// property list with "$archiver" "NSKeyedArchiver", "$top" {"root": UID}
// and the "$objects" table, holding an NSAttributedString whose runs carry
// a font ("NSFont": name and size), a colour ("NSColor": RGB or white
// components) and a paragraph alignment ("NSParagraphStyle").
#include <memory>

#include "platform/cg/cg_text.h"
#include "platform/foundation/ns_any.h"

// The archive's bytes (empty when the property list cannot be written).
NSBytes ns_keyed_archive_attributed_string(const NSAttributedString& text);
// The attributed string of an archive, or null when the bytes are not a
// keyed archive of one. Attributes that cannot be read are left out.
std::shared_ptr<NSAttributedString> ns_keyed_unarchive_attributed_string(const NSBytes& bytes);

#include "documents/Util.h"

#include "util/paths.h"

std::string Util::getPublicDocsDir() { return documents_directory_path(); }

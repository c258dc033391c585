#pragma once
// The address of a list the browsers fetch ("/api/brushes"): the app base
// address and the path, with the device kind ("ipad" on a pad, "ipod"
// otherwise) and the bundle's version and build as the query.
#include <string>

std::string communityListAddress(const std::string& path);

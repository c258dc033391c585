#pragma once
// Index paths live with the other plain values of the foundation stand-in;
// the tables and grids include them from here.
#include "platform/foundation/ns_index_path.h"

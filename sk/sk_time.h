#pragma once
// The engine clock: seconds since the platform's reference date
// (2001-01-01 00:00:00 UTC). Follows the process clock when a test has
// installed a virtual one.
double sk_time();

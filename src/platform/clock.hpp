// The system clock, for the run record's name.
#pragma once

#include <cstdint>

namespace clarimo::clock {

// Whole seconds since 1970-01-01 00:00:00 UTC, the fraction dropped; a time
// before 1970 counts as 0.
std::uint64_t unix_seconds_now();

}  // namespace clarimo::clock

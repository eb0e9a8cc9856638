// The system clock, for the run record's name. The code that names records
// reads it through its environment (core/env.hpp), where a test puts a clock
// of its own: one that stands on a given second, moves on when asked, or
// never moves.
#pragma once

#include <chrono>
#include <cstdint>

namespace clarimo::clock {

// Whole seconds since 1970-01-01 00:00:00 UTC, the fraction dropped; a time
// before 1970 counts as 0.
std::uint64_t unix_seconds_now();

// Lets about `duration` pass before the next reading.
void pause(std::chrono::milliseconds duration);

}  // namespace clarimo::clock

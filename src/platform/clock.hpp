// The system clock, for the run record's name, behind a small interface so
// that a test can put a clock of its own in its place: one that stands on a
// given second, moves on when asked, or never moves.
#pragma once

#include <chrono>
#include <cstdint>

namespace clarimo::clock {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since 1970-01-01 00:00:00 UTC, the fraction dropped; a time
  // before 1970 counts as 0.
  virtual std::uint64_t unix_seconds_now() = 0;
  // Lets about `duration` pass before the next reading.
  virtual void pause(std::chrono::milliseconds duration) = 0;
};

// The system's own clock, for the life of the process.
Clock& system_clock();

}  // namespace clarimo::clock

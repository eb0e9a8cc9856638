/*
 * Implements the clock on POSIX with the realtime clock and a sleep of the calling thread.
 */
#include <time.h>

#include <thread>

#include "platform/clock.hpp"

namespace clarimo::clock {

std::uint64_t unix_seconds_now() {
  timespec now{};
  // A failed read or negative seconds give 0, and nanoseconds are dropped.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec);
}

void pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace clarimo::clock

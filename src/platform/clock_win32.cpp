/*
 * Implements the clock on Windows from the system's FILETIME and Sleep.
 */
#include <windows.h>

#include "platform/clock.hpp"

namespace clarimo::clock {
namespace {

// FILETIME counts 100-nanosecond steps since 1601-01-01 00:00:00 UTC.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksTo1970 = 116'444'736'000'000'000;

}  // namespace

std::uint64_t unix_seconds_now() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  // The two 32-bit halves join into one 64-bit tick count.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Before 1970 this gives 0. For example, kTicksTo1970 + 25'000'000 ticks gives 2, with the half
  // second dropped.
  return ticks < kTicksTo1970 ? 0 : (ticks - kTicksTo1970) / kTicksPerSecond;
}

void pause(std::chrono::milliseconds duration) { Sleep(static_cast<DWORD>(duration.count())); }

}  // namespace clarimo::clock

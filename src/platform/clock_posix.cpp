#include <time.h>

#include "platform/clock.hpp"

namespace clarimo::clock {

std::uint64_t unix_seconds_now() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec);
}

}  // namespace clarimo::clock

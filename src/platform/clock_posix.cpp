#include <time.h>

#include <thread>

#include "platform/clock.hpp"

namespace clarimo::clock {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint64_t unix_seconds_now() override {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec);
  }
  void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace clarimo::clock

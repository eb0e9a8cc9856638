// Numbers for generated test cases that are the same on every system.
#pragma once

#include <cstdint>
#include <random>

namespace clarimo::testing {

// std::mt19937's sequence is fixed by the standard; the distributions are not,
// so values are drawn from it directly to keep the cases the same everywhere.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  std::uint32_t between(std::uint32_t lo, std::uint32_t hi) { return lo + below(hi - lo + 1); }

 private:
  std::mt19937 engine_;
};

}  // namespace clarimo::testing

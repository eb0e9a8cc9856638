// Numbers for generated test cases that are the same on every system, and
// how a generated name is printed in a failure's message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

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

// The bytes as printable ASCII, every other byte and the backslash as \xHH.
inline std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace clarimo::testing

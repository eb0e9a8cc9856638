/*
 * Runs for_each_range over counts and minimums from empty to large, including a minimum of 0.
 * Checks that each element is seen once, that there are between one and eight calls, and that the
 * bounds are ordered.
 */
#include "core/parallel.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace clarimo {
namespace {

TEST(ForEachRangeTest, RangesCoverEveryElementOnce) {
  struct Case {
    std::size_t count;
    std::size_t min_per_thread;
  } cases[] = {{0, 1}, {1, 1}, {7, 1}, {8, 1}, {9, 1}, {100, 3}, {100, 1000}, {4096, 4096},
               {100001, 4096}, {5, 0}};
  for (const Case& c : cases) {
    // Counters are atomic and the list is locked because ranges run on several threads at once.
    std::vector<std::atomic<int>> seen(c.count);
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for_each_range(c.count, c.min_per_thread, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) ++seen[i];
      std::lock_guard<std::mutex> lock(mutex);
      ranges.emplace_back(begin, end);
    });
    for (std::size_t i = 0; i < c.count; ++i)
      EXPECT_EQ(seen[i], 1) << "count " << c.count << " element " << i;
    // Count 0 still makes one call, with an empty range.
    ASSERT_FALSE(ranges.empty()) << "count " << c.count;
    EXPECT_LE(ranges.size(), 8u) << "count " << c.count;
    for (const auto& [begin, end] : ranges) EXPECT_LE(begin, end) << "count " << c.count;
  }
}

}  // namespace
}  // namespace clarimo

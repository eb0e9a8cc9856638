// Work over ranges of a list, side by side on a few threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace clarimo {

// Calls `work(begin, end)` for contiguous ranges that together cover
// [0, count) exactly once, each range on a thread of its own when there is
// enough work to share (at least `min_per_thread` elements a thread, at most
// eight threads); the calling thread takes the last range and returns once
// every range is done. The ranges never overlap: work that writes only the
// elements of its own range needs no locking, and gives the same result as
// one call over everything. When no thread can be started, the calling thread
// does the rest itself. `count` 0 makes one call with an empty range.
template <typename Work>
void for_each_range(std::size_t count, std::size_t min_per_thread, const Work& work) {
  constexpr std::size_t kMaxThreads = 8;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads =
      std::min({cores, kMaxThreads, count / std::max<std::size_t>(min_per_thread, 1) + 1});
  const std::size_t step = (count + threads - 1) / threads;
  std::vector<std::thread> helpers;
  std::size_t begin = 0;
  for (; threads > 1 && begin + step < count; begin += step) {
    try {
      helpers.emplace_back(work, begin, begin + step);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(begin, count);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace clarimo

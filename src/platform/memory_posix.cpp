#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "platform/memory.hpp"

namespace clarimo::memory {

void prefer_large_pages(void* data, std::size_t size, std::size_t filled) {
  constexpr std::uintptr_t kPage = kLargePage;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + size) & ~(kPage - 1);
  if (first >= last) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  // Where each large page's first touch is a fault (and, on a virtual
  // machine whose host takes back freed memory, a slow one), asking for them
  // all in one call is several times faster. Kernels before 5.14 refuse the
  // request; the pages then come at their first touch, as without it.
  const std::uintptr_t end =
      std::min(last, (begin + std::min(filled, size) + kPage - 1) & ~(kPage - 1));
  if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace clarimo::memory

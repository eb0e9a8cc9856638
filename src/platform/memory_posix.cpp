#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.hpp"

namespace clarimo::memory {

void prefer_large_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kPage = kLargePage;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + size) & ~(kPage - 1);
  if (first >= last) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace clarimo::memory

// Memory for large buffers that are filled right after they are made. On a
// machine where every first touch of a small page costs a fault (and under
// virtualisation a costly one), filling tens of megabytes page by page takes
// longer than the work that fills them; large pages take a few faults.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace clarimo::memory {

// The size of a large page (2 MiB wherever this program runs).
inline constexpr std::size_t kLargePage = 2 * 1024 * 1024;

// Asks the system to back the large pages that lie wholly inside
// [data, data + size) with large pages, and those among them that the first
// `filled` bytes reach to be made present at once: the caller writes them
// right away, and one request for them all costs less than a fault for each.
// A hint: it may do nothing, and it never fails.
void prefer_large_pages(void* data, std::size_t size, std::size_t filled);

// An allocator whose requests of at least one large page are aligned to one
// and backed by large pages where the system has them; smaller requests are
// plain ones.
template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) return static_cast<T*>(::operator new(bytes));
    void* p = ::operator new(bytes, std::align_val_t(kLargePage));
    prefer_large_pages(p, bytes, 0);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kLargePage) {
      ::operator delete(p);
    } else {
      ::operator delete(p, std::align_val_t(kLargePage));
    }
  }
  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

}  // namespace clarimo::memory

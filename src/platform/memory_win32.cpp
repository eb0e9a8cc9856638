#include "platform/memory.hpp"

namespace clarimo::memory {

// Large pages on Windows take the "Lock pages in memory" privilege and
// memory from VirtualAlloc, not from operator new: the hint is not taken.
void prefer_large_pages(void*, std::size_t, std::size_t) {}

}  // namespace clarimo::memory

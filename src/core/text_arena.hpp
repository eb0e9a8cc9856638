// Texts that live as long as one command: copied into a few large blocks, so
// that a scan of many names makes a handful of allocations instead of one
// per name.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory.hpp"

namespace clarimo {

class TextArena {
 public:
  // Blocks start at `first_block` bytes and double up to a few megabytes.
  explicit TextArena(std::size_t first_block = 16 * 1024) : first_block_(first_block) {}
  TextArena(TextArena&& other) noexcept : first_block_(0) { *this = std::move(other); }
  TextArena& operator=(TextArena&& other) noexcept;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // A copy of `text`. The view stays valid until clear() or the arena's end;
  // moving the arena keeps it valid.
  std::string_view copy(std::string_view text);

  // Forgets every text. The largest block is kept for the texts to come.
  void clear();

 private:
  struct FreeBlock {
    std::size_t size;
    void operator()(char* block) const {
      memory::LargePageAllocator<char>().deallocate(block, size);
    }
  };
  using Block = std::unique_ptr<char[], FreeBlock>;
  std::vector<Block> blocks_;
  std::size_t first_block_;
  std::size_t used_ = 0;      // bytes taken in the last block
  std::size_t capacity_ = 0;  // size of the last block
};

}  // namespace clarimo

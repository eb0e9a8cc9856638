/*
 * Copies each text end to end into the newest block and opens a larger block when a text does not
 * fit, leaving the old block's tail unused; move assignment hands all blocks over, and clear()
 * keeps only the newest for reuse.
 */
#include "core/text_arena.hpp"

#include <algorithm>
#include <cstring>

namespace clarimo {
namespace {

// Blocks double up to a size at which their number stays small for the
// largest scans.
constexpr std::size_t kLargestBlock = 4 * 1024 * 1024;

}  // namespace

std::string_view TextArena::copy(std::string_view text) {
  // An empty text takes no room and yields an empty view.
  if (text.empty()) return {};
  if (capacity_ - used_ < text.size()) {
    std::size_t size = capacity_ == 0 ? first_block_ : std::min(capacity_ * 2, kLargestBlock);
    // With the default first block, sizes go 16 KiB, 32 KiB and so on up to 4 MiB; a longer text
    // gets a block of exactly its size.
    size = std::max({size, first_block_, text.size()});
    blocks_.emplace_back(memory::LargePageAllocator<char>().allocate(size), FreeBlock{size});
    capacity_ = size;
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
  if (this == &other) return *this;
  first_block_ = other.first_block_;
  blocks_ = std::move(other.blocks_);
  used_ = std::exchange(other.used_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  other.blocks_.clear();
  return *this;
}

void TextArena::clear() {
  if (blocks_.size() > 1) {
    Block last = std::move(blocks_.back());
    blocks_.clear();
    blocks_.push_back(std::move(last));
  }
  used_ = 0;
}

}  // namespace clarimo

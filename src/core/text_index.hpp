// A table from texts to numbers for lookups by exact bytes, as the scan needs
// it for every name of a folder: open addressing in one array, so that adding
// a name allocates nothing, and clear() costs nothing however large the table
// grew. The table keeps views: the texts must outlive it, or its next clear().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace clarimo {

class TextIndex {
 public:
  // The number stored for `key`, or nullptr. Valid until the next insert or
  // clear().
  std::uint32_t* find(std::string_view key);
  const std::uint32_t* find(std::string_view key) const;

  // Stores `value` for `key` unless the key is there already. Returns the
  // key's number and whether it was added now.
  std::pair<std::uint32_t*, bool> insert(std::string_view key, std::uint32_t value);

  // Forgets every key.
  void clear();

  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::string_view key;
    std::uint32_t value = 0;
    std::uint32_t generation = 0;  // in use when it equals generation_
  };
  // The slot that holds `key`, or the free one where it would go.
  std::size_t position(std::string_view key) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::uint32_t generation_ = 1;
};

}  // namespace clarimo

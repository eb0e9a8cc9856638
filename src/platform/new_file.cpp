// What NewFile does the same way on every system, through the members that
// fs_<system>.cpp gives it.
#include <algorithm>

#include "platform/fs.hpp"

namespace clarimo::fs {

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    static_cast<void>(close());
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

NewFile::~NewFile() { static_cast<void>(close()); }

Result<void> NewFile::reserve(std::size_t size) {
  const std::string spaces(std::min<std::size_t>(size, 1 << 16), ' ');
  while (size > 0) {
    const std::size_t piece = std::min(size, spaces.size());
    if (auto result = write_all(std::string_view(spaces).substr(0, piece)); !result.ok())
      return result;
    size -= piece;
  }
  return {};
}

}  // namespace clarimo::fs

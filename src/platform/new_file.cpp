// What NewFile does the same way on every system, through the members that
// fs_<system>.cpp gives it.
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

}  // namespace clarimo::fs

// What NewFile does the same way on every system, through the members that
// fs_<system>.cpp gives it.
#include "platform/fs.hpp"

namespace clarimo::fs {

NewFile::NewFile(NewFile&& other) noexcept
    : handle_(other.handle_),
      path_(std::move(other.path_)),
      view_(other.view_),
      view_size_(other.view_size_),
      unviewable_(other.unviewable_) {
  other.handle_ = -1;
  other.view_ = nullptr;
  other.view_size_ = 0;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    static_cast<void>(close());
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    view_ = other.view_;
    view_size_ = other.view_size_;
    unviewable_ = other.unviewable_;
    other.handle_ = -1;
    other.view_ = nullptr;
    other.view_size_ = 0;
  }
  return *this;
}

NewFile::~NewFile() { static_cast<void>(close()); }

}  // namespace clarimo::fs

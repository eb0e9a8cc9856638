// What the files of the POSIX file system layer share: the owned descriptor,
// paths longer than one call takes, the identity of an open entry, the error
// as a value, and the held root's state, which the listing fills and the
// mover reads. Used by the fs_posix*.cpp files only.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/fs_posix_calls.hpp"

namespace clarimo::fs {
namespace posix_internal {

using posix::system_calls;

// Owns one descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// A path in the form the *at calls take: a folder descriptor (AT_FDCWD or an
// owned one) and a rest short enough for one call. Paths of deep trees exceed
// PATH_MAX, which the plain calls refuse; they are reached by opening the
// leading part of the path a piece at a time.
struct AtPath {
  Fd owned;
  int dir = AT_FDCWD;
  std::string rest;
  int error = 0;  // errno when the leading part could not be opened
};

AtPath resolve_at(const std::string& path);

bool has_nul(const NativePath& path);

Result<void> failed(int code);

// O_NOFOLLOW: the walk enters real folders only; a folder swapped for a link
// after it was listed is refused rather than followed.
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The identity of an open entry.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& st);

int identity_of_fd(int fd, Identity* out);

// Opens the folder at `path` by its whole path, not following a link at the
// last component, with `flags`; fills `identity`. Returns errno or 0.
int open_by_path(const NativePath& path, int flags, Fd* out, Identity* identity);

}  // namespace posix_internal

struct HeldRoot::State {
  NativePath path;
  posix_internal::Fd fd;
  posix_internal::Identity identity;
  // The folders on the walk's way down: levels[i] is the folder of depth
  // i + 1, the length of its path, and its handle while it is kept open.
  // The kept ones are those from `first_open` on.
  struct Level {
    std::size_t path_size = 0;
    posix_internal::Fd fd;
  };
  std::vector<Level> levels;
  std::size_t first_open = 0;

  int open_root() {
    if (fd.get() >= 0) return 0;
    return posix_internal::open_by_path(path, posix_internal::kListFlags, &fd, &identity);
  }
  std::size_t path_size(std::size_t depth) const {
    return depth == 0 ? path.size() : levels[depth - 1].path_size;
  }
  int parent_of_depth(const NativePath& folder, std::size_t depth, int* parent);
};

}  // namespace clarimo::fs

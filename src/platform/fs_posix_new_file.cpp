#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs.hpp"
#include "platform/fs_posix_internal.hpp"

namespace clarimo::fs {
namespace {

using posix_internal::AtPath;
using posix_internal::failed;
using posix_internal::has_nul;
using posix_internal::Identity;
using posix_internal::identity_of;
using posix_internal::identity_of_fd;
using posix_internal::resolve_at;
using posix_internal::system_calls;

}  // namespace

struct NewFileAccess {
  static NewFile make(int fd, NativePath path) {
    NewFile file;
    file.handle_ = fd;
    file.path_ = std::move(path);
    return file;
  }
  static int fd(const NewFile& file) { return static_cast<int>(file.handle_); }
};

Result<void> NewFile::write_all(std::string_view bytes) {
  if (handle_ < 0) return failed(EBADF);
  const int fd = NewFileAccess::fd(*this);
  const auto& write = system_calls().write;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// What one pwritev may take: the list of buffers is cut at the system's
// limit.
constexpr std::size_t kPiecesPerCall = IOV_MAX;
constexpr std::size_t kSpacesSize = 1 << 16;

// The spaces of a FilePiece, taken from one shared buffer as often as needed.
const char* spaces() {
  static const std::string buffer(kSpacesSize, ' ');
  return buffer.data();
}

// The pieces as buffers for pwritev, from byte `skip` of the whole on (what
// earlier calls wrote already).
std::vector<iovec> buffers_of(std::span<const FilePiece> pieces, std::size_t skip) {
  std::vector<iovec> out;
  const auto add = [&](const char* data, std::size_t size) {
    if (skip >= size) {
      skip -= size;
      return;
    }
    out.push_back({const_cast<char*>(data + skip), size - skip});
    skip = 0;
  };
  for (const FilePiece& piece : pieces) {
    add(piece.bytes.data(), piece.bytes.size());
    for (std::size_t left = piece.spaces; left > 0;) {
      const std::size_t run = std::min(left, kSpacesSize);
      add(spaces(), run);
      left -= run;
    }
  }
  return out;
}

}  // namespace

Result<void> NewFile::write_at(std::uint64_t offset, std::span<const FilePiece> pieces) {
  if (handle_ < 0) return failed(EBADF);
  const int fd = NewFileAccess::fd(*this);
  std::size_t total = 0;
  for (const FilePiece& piece : pieces) total += piece.bytes.size() + piece.spaces;
  const auto& pwritev = system_calls().pwritev;
  std::size_t done = 0;
  // Bytes alone, as each move's piece of a run record is, need no list.
  const bool bytes_alone = pieces.size() == 1 && pieces[0].spaces == 0;
  std::vector<iovec> list;
  while (done < total) {
    iovec one{};
    const iovec* buffers = &one;
    int count = 1;
    if (bytes_alone) {
      one = {const_cast<char*>(pieces[0].bytes.data() + done), total - done};
    } else {
      list = buffers_of(pieces, done);
      buffers = list.data();
      count = static_cast<int>(std::min(list.size(), kPiecesPerCall));
    }
    const ssize_t n = pwritev(fd, buffers, count, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) return failed(EIO);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> NewFile::write_at_by_pages(std::uint64_t offset, std::span<const FilePiece> pieces) {
  static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::uint64_t at = offset;
  // One call for each run of bytes, or of spaces, up to the next page
  // boundary.
  const auto write_run = [&](std::string_view bytes, std::size_t spaces) -> Result<void> {
    std::size_t left = bytes.empty() ? spaces : bytes.size();
    while (left > 0) {
      const std::size_t run =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, page - at % page));
      const std::size_t from = (bytes.empty() ? spaces : bytes.size()) - left;
      const FilePiece piece =
          bytes.empty() ? FilePiece{{}, run} : FilePiece{bytes.substr(from, run)};
      if (auto written = write_at(at, {&piece, 1}); !written.ok()) return written;
      at += run;
      left -= run;
    }
    return {};
  };
  for (const FilePiece& piece : pieces) {
    if (auto written = write_run(piece.bytes, 0); !written.ok()) return written;
    if (auto written = write_run({}, piece.spaces); !written.ok()) return written;
  }
  return {};
}

Result<void> NewFile::truncate(std::uint64_t size) {
  if (handle_ < 0) return failed(EBADF);
  if (system_calls().ftruncate(NewFileAccess::fd(*this), static_cast<off_t>(size)) != 0)
    return failed(errno);
  return {};
}

Result<void> NewFile::reserve(std::uint64_t size) {
  if (handle_ < 0) return failed(EBADF);
  if (size == 0) return {};
  if (system_calls().fallocate(NewFileAccess::fd(*this), 0, 0, static_cast<off_t>(size)) == 0)
    return {};
  // File systems in user space and some others do not take the call: the
  // room is then taken by writing it.
  if (errno != EOPNOTSUPP && errno != ENOSYS) return failed(errno);
  const FilePiece blank{{}, static_cast<std::size_t>(size)};
  return write_at(0, {&blank, 1});
}

namespace {

// Whether `path` names the file open as `fd`.
bool names_file(const NativePath& path, int fd) {
  Identity open_file;
  struct stat named {};
  AtPath at = resolve_at(path);
  return !at.error && identity_of_fd(fd, &open_file) == 0 &&
         ::fstatat(at.dir, at.rest.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         identity_of(named) == open_file;
}

}  // namespace

Result<NativePath> NewFile::locate() const {
  if (handle_ < 0) return system_failure<NativePath>(EBADF);
  const int fd = NewFileAccess::fd(*this);
  // The kernel keeps the path of an open file up to date through renames of
  // the folders above it, and shows it as the target of the descriptor's
  // link under /proc. A file that was removed shows a changed path, and one
  // that another file took the place of is not this file: check.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0 || target.size() > (1u << 20)) {
      // Without /proc, the path it was made under is the one to check.
      target = path_;
      break;
    }
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  if (!names_file(target, fd)) return system_failure<NativePath>(ENOENT);
  return NativePath(target);
}

Result<NativePath> NewFile::take_place_of(NewFile& other) {
  Result<NativePath> target = other.locate();
  if (!target.ok()) return target;
  Result<NativePath> source = locate();
  if (!source.ok()) return source;
  AtPath from = resolve_at(*source);
  AtPath to = resolve_at(*target);
  if (from.error || to.error) return system_failure<NativePath>(from.error ? from.error : to.error);
  // Closed first: a file system in user space keeps a file that is replaced
  // while open under a hidden name of its own until it is closed.
  static_cast<void>(other.close());
  if (system_calls().renameat2(from.dir, from.rest.c_str(), to.dir, to.rest.c_str(), 0) != 0)
    return system_failure<NativePath>(errno);
  path_ = *target;
  return target;
}

void NewFile::discard() {
  if (handle_ < 0) return;
  const int fd = NewFileAccess::fd(*this);
  if (names_file(path_, fd)) {
    AtPath at = resolve_at(path_);
    if (!at.error) ::unlinkat(at.dir, at.rest.c_str(), 0);
  }
  static_cast<void>(close());
}

Result<void> NewFile::close() {
  if (handle_ < 0) return {};
  const int fd = NewFileAccess::fd(*this);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return failed(errno);
  return {};
}

Result<NewFile> create_new_file(const NativePath& path) {
  if (has_nul(path)) return system_failure<NewFile>(EINVAL);
  AtPath at = resolve_at(path);
  if (at.error) return system_failure<NewFile>(at.error);
  const int fd = ::openat(at.dir, at.rest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return system_failure<NewFile>(errno);
  return NewFileAccess::make(fd, path);
}

}  // namespace clarimo::fs

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/fs.hpp"
#include "platform/text.hpp"

namespace clarimo::fs {
namespace {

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

AtPath resolve_at(const std::string& path) {
  AtPath at;
  if (path.size() < PATH_MAX) {
    at.rest = path;
    return at;
  }
  std::size_t pos = 0;
  while (path.size() - pos >= PATH_MAX) {
    // The longest piece that fits, cut at a separator.
    const std::size_t window_end = pos + PATH_MAX - 1;
    const std::size_t cut = path.rfind('/', window_end - 1);
    if (cut == std::string::npos || cut < pos) {
      at.error = ENAMETOOLONG;
      return at;
    }
    std::string piece = path.substr(pos, cut - pos);
    if (piece.empty()) piece = "/";
    const int fd = ::openat(at.dir, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      at.error = errno;
      return at;
    }
    at.owned = Fd(fd);
    at.dir = fd;
    pos = cut + 1;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  at.rest = path.substr(pos);
  if (at.rest.empty()) at.rest = ".";
  return at;
}

std::string parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_folder_at(int dir, const std::string& rest) {
  struct stat st {};
  return ::fstatat(dir, rest.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Whether a lookup of a name in the open folder finds the listed entry of
// exactly those bytes and nothing else. Only file systems that compare names
// byte for byte qualify; of those, the ones that can fold case per folder
// are asked for the folder's flag. XFS is left out: its case-insensitive
// variant has the same type. A folder that may be read but not searched
// fails every lookup, which the listing cannot show.
bool lookups_are_exact(int dir) {
  struct statfs sfs {};
  if (::fstatfs(dir, &sfs) != 0) return false;
  switch (static_cast<unsigned long>(sfs.f_type)) {
    case BTRFS_SUPER_MAGIC:
    case RAMFS_MAGIC:
      break;
    case EXT4_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC: {
      int flags = 0;
      if (::ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_CASEFOLD_FL)) return false;
      break;
    }
    default:
      return false;
  }
  struct stat st {};
  return ::fstatat(dir, ".", &st, 0) == 0;
}

}  // namespace

struct NewFileAccess {
  static NewFile make(int fd) {
    NewFile file;
    file.handle_ = fd;
    return file;
  }
  static int fd(const NewFile& file) { return static_cast<int>(file.handle_); }
};

NativePath from_utf8(std::string_view utf8) { return NativePath(utf8); }

std::string to_utf8(const NativePath& path) { return text::sanitize_utf8(path); }

bool append_text(std::string& out, std::string_view name) {
  return text::append_sanitized_utf8(out, name);
}

NativePath join(const NativePath& folder, const NativePath& name) {
  if (folder.empty()) return name;
  NativePath out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  if (out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

std::string join_text(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  if (out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

bool is_absolute_path_text(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string error_text(int code) {
  std::string message = std::system_category().message(code);
  while (!message.empty() && text::is_white_space(static_cast<unsigned char>(message.back())))
    message.pop_back();
  return message + " (os error " + std::to_string(code) + ")";
}

FolderListing list_folder(const NativePath& folder) {
  FolderListing listing;
  AtPath at = resolve_at(folder);
  if (at.error) {
    listing.error = error_text(at.error);
    return listing;
  }
  // O_NOFOLLOW: the walk enters real folders only; a folder swapped for a
  // link after it was listed is refused rather than followed.
  const int fd = ::openat(at.dir, at.rest.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    listing.error = error_text(errno);
    return listing;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    listing.error = error_text(errno);
    ::close(fd);
    return listing;
  }
  listing.exact_lookups = lookups_are_exact(fd);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    // End of the listing or a read error: either way the listing ends here.
    if (!entry) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bool is_folder = entry->d_type == DT_DIR;
    bool is_link = entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      const bool known = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      is_folder = known && S_ISDIR(st.st_mode);
      is_link = known && S_ISLNK(st.st_mode);
      // An entry whose kind cannot be read: the listing cannot vouch for
      // what a lookup finds.
      if (!known) listing.exact_lookups = false;
    }
    listing.entries.push_back({NativePath(name), is_folder, is_link});
  }
  ::closedir(dir);
  return listing;
}

std::optional<NativePath> canonical_folder(const NativePath& path) {
  // The system takes paths as C strings: a NUL would silently cut the path.
  if (path.empty() || path.find('\0') != NativePath::npos) return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  NativePath out(resolved);
  std::free(resolved);
  struct stat st {};
  if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return out;
}

bool exists(const NativePath& path) {
  if (path.find('\0') != NativePath::npos) return false;
  AtPath at = resolve_at(path);
  if (at.error) return false;
  struct stat st {};
  return ::fstatat(at.dir, at.rest.c_str(), &st, 0) == 0;
}

FolderProbe::FolderProbe(const NativePath& folder) {
  if (folder.find('\0') != NativePath::npos) return;
  AtPath at = resolve_at(folder);
  if (at.error) return;
  handle_ = ::openat(at.dir, at.rest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FolderProbe::~FolderProbe() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool FolderProbe::exists(const NativePath& name) const {
  if (handle_ < 0 || name.empty() || name.find('\0') != NativePath::npos) return false;
  struct stat st {};
  return ::fstatat(static_cast<int>(handle_), name.c_str(), &st, 0) == 0;
}

std::optional<std::string> move_no_replace(const NativePath& from, const NativePath& to) {
  if (from.find('\0') != NativePath::npos || to.find('\0') != NativePath::npos)
    return error_text(EINVAL);
  AtPath src = resolve_at(from);
  if (src.error) return error_text(src.error);
  AtPath dst = resolve_at(to);
  if (dst.error) return error_text(dst.error);
  if (::renameat2(src.dir, src.rest.c_str(), dst.dir, dst.rest.c_str(), RENAME_NOREPLACE) == 0)
    return std::nullopt;
  const int rename_error = errno;
  if (rename_error != EINVAL && rename_error != ENOSYS) return error_text(rename_error);

  // The file system does not take the no-replace flag. A hard link is
  // created only where no entry exists, so link-then-unlink keeps the
  // promise for anything but a folder; a folder has no such way and fails.
  struct stat st {};
  if (::fstatat(src.dir, src.rest.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return error_text(errno);
  if (S_ISDIR(st.st_mode)) return error_text(rename_error);
  if (::linkat(src.dir, src.rest.c_str(), dst.dir, dst.rest.c_str(), 0) != 0)
    return error_text(errno);
  if (::unlinkat(src.dir, src.rest.c_str(), 0) != 0) {
    const int unlink_error = errno;
    ::unlinkat(dst.dir, dst.rest.c_str(), 0);
    return error_text(unlink_error);
  }
  return std::nullopt;
}

std::optional<std::string> create_folders(const NativePath& path) {
  if (path.find('\0') != NativePath::npos) return error_text(EINVAL);
  // Folders from the first missing one down to `path`.
  std::vector<std::string> missing;
  std::string current = path;
  for (;;) {
    AtPath at = resolve_at(current);
    if (at.error) return error_text(at.error);
    if (::mkdirat(at.dir, at.rest.c_str(), 0777) == 0) break;
    const int err = errno;
    if (err == EEXIST) {
      if (!is_folder_at(at.dir, at.rest)) return error_text(err);
      break;
    }
    if (err != ENOENT) return error_text(err);
    const std::string parent = parent_of(current);
    if (parent == current || parent == "." || parent == "/") return error_text(err);
    missing.push_back(current);
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    AtPath at = resolve_at(*it);
    if (at.error) return error_text(at.error);
    if (::mkdirat(at.dir, at.rest.c_str(), 0777) == 0) continue;
    const int err = errno;
    if (err != EEXIST || !is_folder_at(at.dir, at.rest)) return error_text(err);
  }
  return std::nullopt;
}

NativePath current_directory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return NativePath(buffer.c_str());
    if (errno != ERANGE || buffer.size() > (1u << 24)) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

NewFile::~NewFile() { close(); }

std::optional<std::string> NewFile::write_all(std::string_view bytes) {
  if (handle_ < 0) return error_text(EBADF);
  const int fd = NewFileAccess::fd(*this);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_text(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> NewFile::close() {
  if (handle_ < 0) return std::nullopt;
  const int fd = NewFileAccess::fd(*this);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return error_text(errno);
  return std::nullopt;
}

CreateOutcome create_new_file(const NativePath& path) {
  CreateOutcome outcome;
  if (path.find('\0') != NativePath::npos) {
    outcome.error = error_text(EINVAL);
    return outcome;
  }
  AtPath at = resolve_at(path);
  if (at.error) {
    outcome.error = error_text(at.error);
    return outcome;
  }
  const int fd =
      ::openat(at.dir, at.rest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    outcome.already_exists = errno == EEXIST;
    outcome.error = error_text(errno);
    return outcome;
  }
  outcome.file = NewFileAccess::make(fd);
  return outcome;
}

}  // namespace clarimo::fs

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/fs.hpp"
#include "platform/fs_posix_calls.hpp"
#include "platform/text.hpp"

namespace clarimo::fs {
namespace posix {
namespace {

SystemCalls real_system_calls() {
  SystemCalls calls;
  calls.renameat2 = [](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    return ::renameat2(from_dir, from, to_dir, to, flags);
  };
  calls.openat2 = [](int dir, const char* path, const open_how& how) {
    return static_cast<int>(::syscall(SYS_openat2, dir, path, &how, sizeof how));
  };
  calls.openat = [](int dir, const char* path, int flags, mode_t mode) {
    return ::openat(dir, path, flags, mode);
  };
  calls.mkdirat = [](int dir, const char* path, mode_t mode) { return ::mkdirat(dir, path, mode); };
  calls.readdir = [](DIR* dir) { return ::readdir(dir); };
  calls.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
  calls.pwritev = [](int fd, const iovec* pieces, int count, off_t offset) {
    return ::pwritev(fd, pieces, count, offset);
  };
  calls.ftruncate = [](int fd, off_t size) { return ::ftruncate(fd, size); };
  return calls;
}

SystemCalls& calls_in_use() {
  static SystemCalls calls = real_system_calls();
  return calls;
}

}  // namespace

const SystemCalls& system_calls() { return calls_in_use(); }

ScopedSystemCalls::ScopedSystemCalls(SystemCalls replacement) : previous_(calls_in_use()) {
  SystemCalls& calls = calls_in_use();
  if (replacement.renameat2) calls.renameat2 = std::move(replacement.renameat2);
  if (replacement.openat2) calls.openat2 = std::move(replacement.openat2);
  if (replacement.openat) calls.openat = std::move(replacement.openat);
  if (replacement.mkdirat) calls.mkdirat = std::move(replacement.mkdirat);
  if (replacement.readdir) calls.readdir = std::move(replacement.readdir);
  if (replacement.write) calls.write = std::move(replacement.write);
  if (replacement.pwritev) calls.pwritev = std::move(replacement.pwritev);
  if (replacement.ftruncate) calls.ftruncate = std::move(replacement.ftruncate);
}

ScopedSystemCalls::~ScopedSystemCalls() { calls_in_use() = std::move(previous_); }

}  // namespace posix

namespace {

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
  static NewFile make(int fd, NativePath path) {
    NewFile file;
    file.handle_ = fd;
    file.path_ = std::move(path);
    return file;
  }
  static int fd(const NewFile& file) { return static_cast<int>(file.handle_); }
};

NativePath from_utf8(std::string_view utf8) { return NativePath(utf8); }

std::string to_utf8(const NativePath& path) { return text::sanitize_utf8(path); }

bool append_text(std::string& out, std::string_view name) {
  return text::append_sanitized_utf8(out, name);
}

std::string error_text(int code) {
  // The message comes in the locale's encoding, which need not be UTF-8.
  std::string message = text::sanitize_utf8(std::system_category().message(code));
  while (!message.empty() && text::is_white_space(static_cast<unsigned char>(message.back())))
    message.pop_back();
  return message + " (os error " + std::to_string(code) + ")";
}

namespace {

Result<void> failed(int code) { return Result<void>::failure(error_text(code)); }

}  // namespace

std::string out_of_memory_text() { return error_text(ENOMEM); }

std::size_t longest_error_text_size() {
  // Linux error numbers stay below 4096 (MAX_ERRNO); the kernel never reports
  // anything above.
  static const std::size_t longest = [] {
    std::size_t size = 0;
    for (int code = 1; code < 4096; ++code) size = std::max(size, error_text(code).size());
    return size;
  }();
  return longest;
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
  const int fd = ::openat(at.dir, at.rest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
  const auto& read_next = system_calls().readdir;
  listing.exact_lookups = lookups_are_exact(fd);
  for (;;) {
    errno = 0;
    const dirent* entry = read_next(dir);
    if (!entry) {
      // A read error leaves the listing short: it must not pass for whole.
      if (errno != 0) listing.error = error_text(errno);
      break;
    }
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

namespace {

// What a folder has shown of the file system's ways; learned at the first
// move that needs to know, kept while the folder is open.
enum class Seen { kUnknown, kYes, kNo };

struct FolderWays {
  bool no_replace_refused = false;  // the atomic no-replace rename is not taken
  Seen case_insensitive = Seen::kUnknown;
  Seen direct_case_rename_works = Seen::kUnknown;
};

bool has_nul(const NativePath& path) { return path.find('\0') != NativePath::npos; }

// Differs from `old_name` in the letter case of ASCII letters only. Every
// case-insensitive file system folds ASCII letters, so such a name always
// falls in the same class as the old one there; the naming rules change
// letter case by ASCII mapping only.
bool is_case_change(const NativePath& old_name, const NativePath& new_name) {
  if (old_name.size() != new_name.size() || old_name == new_name) return false;
  for (std::size_t i = 0; i < old_name.size(); ++i)
    if (text::ascii_lower(old_name[i]) != text::ascii_lower(new_name[i])) return false;
  return true;
}

// Which of two names the folder lists exactly, byte for byte.
struct Listed {
  bool readable = false;
  bool first = false;
  bool second = false;
};

Listed list_names(int dir, const NativePath& first, const NativePath& second) {
  Listed listed;
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listed;
  DIR* stream = ::fdopendir(fd);
  if (!stream) {
    ::close(fd);
    return listed;
  }
  const auto& read_next = system_calls().readdir;
  for (;;) {
    errno = 0;
    const dirent* entry = read_next(stream);
    if (!entry) {
      listed.readable = errno == 0;
      break;
    }
    if (first == entry->d_name) listed.first = true;
    if (second == entry->d_name) listed.second = true;
  }
  ::closedir(stream);
  return listed;
}

int kind_of(int dir, const NativePath& name, bool* is_folder) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  *is_folder = S_ISDIR(st.st_mode);
  return 0;
}

}  // namespace

struct TreeMover::State {
  NativePath root;
  Fd root_fd;
  int root_error = 0;
  // The folder of the last move, relative to the root, and its handle; the
  // root's own handle when the folder is the root.
  std::optional<NativePath> folder;
  Fd folder_fd;
  FolderWays ways;
  std::mt19937_64 random{std::random_device{}()};
  bool openat2_missing = false;

  int folder_handle() const { return folder_fd.get() >= 0 ? folder_fd.get() : root_fd.get(); }

  int open_folder(NativeView relative);
  int open_beneath(const NativePath& relative, Fd* out);
  int open_piece(int at, const NativePath& piece, Fd* out);
  int move_in(int dir, const NativePath& old_name, const NativePath& new_name);
  int rename_no_replace(int dir, const NativePath& from, const NativePath& to);
  int rename_onto_placeholder(int dir, const NativePath& from, const NativePath& to);
  bool names_the_entry_itself(int dir, const NativePath& old_name, const NativePath& new_name);
  int change_case(int dir, const NativePath& old_name, const NativePath& new_name);
  int change_case_through_temporary(int dir, const NativePath& old_name,
                                    const NativePath& new_name);
};

TreeMover::TreeMover(const NativePath& root) : state_(std::make_unique<State>()) {
  state_->root = root;
  if (has_nul(root)) {
    state_->root_error = EINVAL;
    return;
  }
  AtPath at = resolve_at(root);
  if (at.error) {
    state_->root_error = at.error;
    return;
  }
  const int fd = ::openat(at.dir, at.rest.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) state_->root_error = errno;
  state_->root_fd = Fd(fd);
}

TreeMover::~TreeMover() = default;

Result<void> TreeMover::move(const NativePath& from, const NativePath& new_name) {
  State& s = *state_;
  if (s.root_error) return failed(s.root_error);
  if (has_nul(from) || has_nul(new_name) || new_name.empty() ||
      new_name.find('/') != NativePath::npos || new_name == "." || new_name == "..")
    return failed(EINVAL);
  // Views into `from`: most moves stay in the folder of the last one, and
  // then only the name is copied.
  const std::optional<BelowRoot> below = split_below_root(s.root, from);
  if (!below) return failed(EINVAL);
  const NativeView folder = below->folder;
  const NativePath name(below->name);
  if (const int error = s.open_folder(folder)) return failed(error);
  if (const int error = s.move_in(s.folder_handle(), name, new_name)) return failed(error);
  return {};
}

int TreeMover::State::open_folder(NativeView relative) {
  if (folder && *folder == relative) return 0;
  folder.reset();
  folder_fd = Fd();
  ways = FolderWays();
  NativePath path(relative);
  if (!path.empty()) {
    if (const int error = open_beneath(path, &folder_fd)) return error;
  }
  folder = std::move(path);
  return 0;
}

int TreeMover::State::open_beneath(const NativePath& relative, Fd* out) {
  // A path longer than one call takes is opened in pieces, each below the
  // last, cut at separators.
  Fd current;
  int at = root_fd.get();
  std::size_t pos = 0;
  while (pos < relative.size()) {
    std::size_t end = relative.size();
    if (end - pos >= PATH_MAX) {
      end = relative.rfind('/', pos + PATH_MAX - 1);
      if (end == NativePath::npos || end <= pos) return ENAMETOOLONG;
    }
    Fd next;
    if (const int error = open_piece(at, relative.substr(pos, end - pos), &next)) return error;
    current = std::move(next);
    at = current.get();
    pos = end + 1;
  }
  *out = std::move(current);
  return 0;
}

int TreeMover::State::open_piece(int at, const NativePath& piece, Fd* out) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  if (!openat2_missing) {
    open_how how{};
    how.flags = kFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const int fd = system_calls().openat2(at, piece.c_str(), how);
    if (fd >= 0) {
      *out = Fd(fd);
      return 0;
    }
    const int error = errno;
    // Kernels before 5.6 and some sandboxes do not have the call, and a
    // rename during the lookup makes it ask for a retry: a component at a
    // time keeps the same promise.
    if (error == ENOSYS || error == EPERM)
      openat2_missing = true;
    else if (error != EAGAIN)
      return error;
  }
  Fd current;
  std::size_t pos = 0;
  while (pos < piece.size()) {
    std::size_t end = piece.find('/', pos);
    if (end == NativePath::npos) end = piece.size();
    const NativePath part = piece.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return EINVAL;
    // O_NOFOLLOW with O_DIRECTORY: a link at this component is refused.
    const int fd = system_calls().openat(at, part.c_str(), kFlags | O_NOFOLLOW, 0);
    if (fd < 0) return errno;
    current = Fd(fd);
    at = fd;
  }
  if (current.get() < 0) return EINVAL;
  *out = std::move(current);
  return 0;
}

int TreeMover::State::move_in(int dir, const NativePath& old_name, const NativePath& new_name) {
  const int error = rename_no_replace(dir, old_name, new_name);
  if (error != EEXIST) return error;
  if (!is_case_change(old_name, new_name) || !names_the_entry_itself(dir, old_name, new_name))
    return error;
  return change_case(dir, old_name, new_name);
}

int TreeMover::State::rename_no_replace(int dir, const NativePath& from, const NativePath& to) {
  if (!ways.no_replace_refused) {
    if (system_calls().renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    const int error = errno;
    // FUSE and network file systems answer EINVAL for a flag they do not
    // take.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
    ways.no_replace_refused = true;
  }
  return rename_onto_placeholder(dir, from, to);
}

int TreeMover::State::rename_onto_placeholder(int dir, const NativePath& from,
                                              const NativePath& to) {
  bool is_folder = false;
  if (const int error = kind_of(dir, from, &is_folder)) return error;
  // Exclusive creation fails when any entry answers to the name, so the
  // rename below replaces nothing but what was made here.
  if (is_folder) {
    if (system_calls().mkdirat(dir, to.c_str(), 0700) != 0) return errno;
  } else {
    const int fd =
        system_calls().openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
  }
  if (system_calls().renameat2(dir, from.c_str(), dir, to.c_str(), 0) == 0) return 0;
  const int error = errno;
  ::unlinkat(dir, to.c_str(), is_folder ? AT_REMOVEDIR : 0);
  return error;
}

bool TreeMover::State::names_the_entry_itself(int dir, const NativePath& old_name,
                                              const NativePath& new_name) {
  // Device and inode numbers cannot tell (exfat-fuse gives the two names of
  // one file different inode numbers): the listing can. A folder that lists
  // two names differing in case only is case-sensitive; one that lists the
  // old name and not the new one while the new one is taken folds case, and
  // holds one entry per class of names from then on.
  if (ways.case_insensitive != Seen::kUnknown) return ways.case_insensitive == Seen::kYes;
  const Listed listed = list_names(dir, old_name, new_name);
  if (!listed.readable) return false;
  if (listed.second) {
    if (listed.first) ways.case_insensitive = Seen::kNo;
    return false;
  }
  if (!listed.first) return false;
  ways.case_insensitive = Seen::kYes;
  return true;
}

int TreeMover::State::change_case(int dir, const NativePath& old_name, const NativePath& new_name) {
  if (ways.direct_case_rename_works != Seen::kNo) {
    if (system_calls().renameat2(dir, old_name.c_str(), dir, new_name.c_str(), 0) != 0)
      return errno;
    if (ways.direct_case_rename_works == Seen::kYes) return 0;
    // Some file systems take a rename to another case of the same name as
    // done and keep the old case: look once per folder.
    const Listed listed = list_names(dir, old_name, new_name);
    if (listed.readable && listed.second) {
      ways.direct_case_rename_works = Seen::kYes;
      return 0;
    }
    if (!listed.readable || !listed.first) return 0;
    ways.direct_case_rename_works = Seen::kNo;
  }
  return change_case_through_temporary(dir, old_name, new_name);
}

int TreeMover::State::change_case_through_temporary(int dir, const NativePath& old_name,
                                                    const NativePath& new_name) {
  static constexpr char kHex[] = "0123456789abcdef";
  NativePath temporary;
  int error = EEXIST;
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    temporary = ".clarimo-";
    for (std::uint64_t bits = random(), i = 0; i < 16; ++i, bits >>= 4)
      temporary.push_back(kHex[bits & 0xF]);
    error = rename_no_replace(dir, old_name, temporary);
  }
  if (error) return error;
  error = rename_no_replace(dir, temporary, new_name);
  // Back under the old name, so that no entry is left under a temporary one.
  if (error) rename_no_replace(dir, temporary, old_name);
  return error;
}

Result<void> move_no_replace(const NativePath& from, const NativePath& to) {
  const std::size_t slash = from.rfind('/');
  if (slash == NativePath::npos || to.rfind('/') != slash || to.compare(0, slash, from, 0, slash))
    return failed(EINVAL);
  TreeMover mover(slash == 0 ? NativePath("/") : from.substr(0, slash));
  return mover.move(from, to.substr(slash + 1));
}

Result<void> create_folders(const NativePath& path) {
  if (path.find('\0') != NativePath::npos) return failed(EINVAL);
  // Folders from the first missing one down to `path`.
  std::vector<std::string> missing;
  std::string current = path;
  for (;;) {
    AtPath at = resolve_at(current);
    if (at.error) return failed(at.error);
    if (::mkdirat(at.dir, at.rest.c_str(), 0777) == 0) break;
    const int err = errno;
    if (err == EEXIST) {
      if (!is_folder_at(at.dir, at.rest)) return failed(err);
      break;
    }
    if (err != ENOENT) return failed(err);
    const std::string parent = parent_of(current);
    if (parent == current || parent == "." || parent == "/") return failed(err);
    missing.push_back(current);
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    AtPath at = resolve_at(*it);
    if (at.error) return failed(at.error);
    if (::mkdirat(at.dir, at.rest.c_str(), 0777) == 0) continue;
    const int err = errno;
    if (err != EEXIST || !is_folder_at(at.dir, at.rest)) return failed(err);
  }
  return {};
}

NativePath current_directory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return NativePath(buffer.c_str());
    if (errno != ERANGE || buffer.size() > (1u << 24)) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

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
  while (done < total) {
    const std::vector<iovec> buffers = buffers_of(pieces, done);
    const int count = static_cast<int>(std::min(buffers.size(), kPiecesPerCall));
    const ssize_t n = pwritev(fd, buffers.data(), count, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) return failed(EIO);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> NewFile::truncate(std::uint64_t size) {
  if (handle_ < 0) return failed(EBADF);
  if (system_calls().ftruncate(NewFileAccess::fd(*this), static_cast<off_t>(size)) != 0)
    return failed(errno);
  return {};
}

namespace {

// Whether `path` names the file open as `fd`.
bool names_file(const NativePath& path, int fd) {
  struct stat open_file {};
  struct stat named {};
  AtPath at = resolve_at(path);
  return !at.error && ::fstat(fd, &open_file) == 0 &&
         ::fstatat(at.dir, at.rest.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

Result<NativePath> NewFile::locate() const {
  if (handle_ < 0) return Result<NativePath>::failure(error_text(EBADF));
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
  if (!names_file(target, fd)) return Result<NativePath>::failure(error_text(ENOENT));
  return NativePath(target);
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
  const int fd = ::openat(at.dir, at.rest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    outcome.already_exists = errno == EEXIST;
    outcome.error = error_text(errno);
    return outcome;
  }
  outcome.file = NewFileAccess::make(fd, path);
  return outcome;
}

}  // namespace clarimo::fs

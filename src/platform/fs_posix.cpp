#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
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
  calls.statx = [](int dir, const char* path, int flags, unsigned mask, struct statx* st) {
    return ::statx(dir, path, flags, mask, st);
  };
  calls.readdir = [](DIR* dir) { return ::readdir(dir); };
  calls.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
  calls.pwritev = [](int fd, const iovec* pieces, int count, off_t offset) {
    return ::pwritev(fd, pieces, count, offset);
  };
  calls.ftruncate = [](int fd, off_t size) { return ::ftruncate(fd, size); };
  calls.fallocate = [](int fd, int mode, off_t offset, off_t size) {
    return ::fallocate(fd, mode, offset, size);
  };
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
  if (replacement.statx) calls.statx = std::move(replacement.statx);
  if (replacement.readdir) calls.readdir = std::move(replacement.readdir);
  if (replacement.write) calls.write = std::move(replacement.write);
  if (replacement.pwritev) calls.pwritev = std::move(replacement.pwritev);
  if (replacement.ftruncate) calls.ftruncate = std::move(replacement.ftruncate);
  if (replacement.fallocate) calls.fallocate = std::move(replacement.fallocate);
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

bool has_nul(const NativePath& path) { return path.find('\0') != NativePath::npos; }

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

namespace {

// How the error of a move left under a temporary name goes on after the
// system's text: the run record's room is sized from the same pieces.
constexpr std::string_view kLeftUnderLead = "; el elemento quedó con el nombre «";
constexpr std::string_view kLeftUnderEnd = "»";
// "clarimo-", eight hexadecimal digits and "-", before a temporary name's
// part of the entry's own name.
constexpr std::size_t kTemporaryLeadSize = 17;

}  // namespace

std::size_t longest_move_error_text_size(std::size_t name_text_size) {
  // The temporary name is a fixed lead and the entry's name, or the end of
  // it: its text is never longer than the lead and the name's text.
  return longest_error_text_size() + kLeftUnderLead.size() + kTemporaryLeadSize + name_text_size +
         kLeftUnderEnd.size();
}

namespace {

// The largest measure of any text error_text gives. Linux error numbers stay
// below 4096 (MAX_ERRNO); the kernel never reports anything above.
std::size_t longest_error_text(std::size_t (*measure)(std::string_view text)) {
  std::size_t size = 0;
  for (int code = 1; code < 4096; ++code) size = std::max(size, measure(error_text(code)));
  return size;
}

std::size_t text_size(std::string_view text) { return text.size(); }

}  // namespace

std::size_t longest_move_error_text_size(std::size_t name_measure,
                                         std::size_t (*measure)(std::string_view text)) {
  static_assert(sizeof("clarimo-ffffffff-") - 1 == kTemporaryLeadSize);
  return longest_error_text(measure) + measure(kLeftUnderLead) + measure("clarimo-ffffffff-") +
         name_measure + measure(kLeftUnderEnd);
}

std::size_t longest_error_text_size() {
  static const std::size_t longest = longest_error_text(&text_size);
  return longest;
}

namespace {

// Reads the listing of the open folder `fd` to its end; `fd` stays open and
// is not moved. Fails only into `listing.error`.
void read_listing(int fd, FolderListing& listing) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    listing.error = error_text(errno);
    return;
  }
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    listing.error = error_text(errno);
    ::close(own);
    return;
  }
  // The copy shares its position with `fd`: a folder listed before starts
  // over.
  ::rewinddir(dir);
  const auto& read_next = system_calls().readdir;
  listing.exact_lookups = lookups_are_exact(own);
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
}

// O_NOFOLLOW: the walk enters real folders only; a folder swapped for a link
// after it was listed is refused rather than followed.
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The identity of an open entry.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

int identity_of_fd(int fd, Identity* out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  *out = identity_of(st);
  return 0;
}

// Opens the folder at `path` by its whole path, not following a link at the
// last component, with `flags`; fills `identity`. Returns errno or 0.
int open_by_path(const NativePath& path, int flags, Fd* out, Identity* identity) {
  if (has_nul(path)) return EINVAL;
  AtPath at = resolve_at(path);
  if (at.error) return at.error;
  Fd fd(::openat(at.dir, at.rest.c_str(), flags));
  if (fd.get() < 0) return errno;
  if (const int error = identity_of_fd(fd.get(), identity)) return error;
  *out = std::move(fd);
  return 0;
}

// Whether the first `size` bytes of `path` name the entry `held`, not
// following a link at the last component: 0, or the system's error for the
// lookup, or ENOENT when they now find another entry. `path` is cut in place
// for the call and given back as it was.
int check_path(std::string& path, std::size_t size, const Identity& held) {
  struct stat st {};
  int done;
  if (size < PATH_MAX) {
    const char kept = size < path.size() ? path[size] : '\0';
    if (size < path.size()) path[size] = '\0';
    done = ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const int error = errno;
    if (size < path.size()) path[size] = kept;
    errno = error;
  } else {
    AtPath at = resolve_at(path.substr(0, size));
    if (at.error) return at.error;
    done = ::fstatat(at.dir, at.rest.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  }
  if (done != 0) return errno;
  return identity_of(st) == held ? 0 : ENOENT;
}

// Folders of the walk's way down kept open at most: deeper trees open a
// dropped one again from the root when the walk comes back to list in it.
constexpr std::size_t kKeptOpen = 128;

}  // namespace

FolderListing list_folder(const NativePath& folder) {
  FolderListing listing;
  AtPath at = resolve_at(folder);
  if (at.error) {
    listing.error = error_text(at.error);
    return listing;
  }
  const Fd fd(::openat(at.dir, at.rest.c_str(), kListFlags));
  if (fd.get() < 0) {
    listing.error = error_text(errno);
    return listing;
  }
  read_listing(fd.get(), listing);
  return listing;
}

struct HeldRoot::State {
  NativePath path;
  Fd fd;
  Identity identity;
  // The folders on the walk's way down: levels[i] is the folder of depth
  // i + 1, the length of its path, and its handle while it is kept open.
  // The kept ones are those from `first_open` on.
  struct Level {
    std::size_t path_size = 0;
    Fd fd;
  };
  std::vector<Level> levels;
  std::size_t first_open = 0;

  int open_root() {
    if (fd.get() >= 0) return 0;
    return open_by_path(path, kListFlags, &fd, &identity);
  }
  std::size_t path_size(std::size_t depth) const {
    return depth == 0 ? path.size() : levels[depth - 1].path_size;
  }
  int parent_of_depth(const NativePath& folder, std::size_t depth, int* parent);
};

HeldRoot::HeldRoot(NativePath canonical) : state_(std::make_unique<State>()) {
  state_->path = std::move(canonical);
}
HeldRoot::HeldRoot(HeldRoot&& other) noexcept = default;
HeldRoot& HeldRoot::operator=(HeldRoot&& other) noexcept = default;
HeldRoot::~HeldRoot() = default;

const NativePath& HeldRoot::path() const { return state_->path; }

void HeldRoot::release_folders() {
  state_->levels.clear();
  state_->levels.shrink_to_fit();
  state_->first_open = 0;
}

namespace {

// The name that `folder` adds to the path of its parent, whose length is
// `parent_size`; empty when it adds no single name.
NativePath added_name(const NativePath& folder, std::size_t parent_size) {
  if (folder.size() <= parent_size) return {};
  std::size_t start = parent_size;
  if (folder[start] == '/') ++start;
  NativePath name = folder.substr(start);
  if (name.find('/') != NativePath::npos || name == "." || name == "..") return {};
  return name;
}

}  // namespace

int HeldRoot::State::parent_of_depth(const NativePath& folder, std::size_t depth, int* parent) {
  // The parent of a folder of depth 1 is the root; a deeper one's is kept
  // open, or opened again down the way from the root, keeping the deepest.
  if (depth == 1) {
    *parent = fd.get();
    return 0;
  }
  const std::size_t index = depth - 2;
  if (index >= first_open) {
    *parent = levels[index].fd.get();
    return 0;
  }
  int at = fd.get();
  Fd current;
  for (std::size_t i = 0; i <= index; ++i) {
    const NativePath name = added_name(folder.substr(0, levels[i].path_size), path_size(i));
    if (name.empty() || has_nul(name)) return EINVAL;
    Fd next(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return errno;
    at = next.get();
    if (i + kKeptOpen > index) {
      levels[i].fd = std::move(next);
    } else {
      current = std::move(next);
    }
  }
  first_open = index + 1 > kKeptOpen ? index + 1 - kKeptOpen : 0;
  *parent = levels[index].fd.get();
  return 0;
}

FolderListing list_held(HeldRoot& root, const NativePath& folder, std::size_t depth) {
  HeldRoot::State& s = *root.state_;
  FolderListing listing;
  if (depth == 0) {
    root.release_folders();
    if (const int error = s.open_root()) {
      listing.error = error_text(error);
      return listing;
    }
    read_listing(s.fd.get(), listing);
    return listing;
  }
  // Only the way down to this folder's parent stays: a walk in pre-order is
  // done with every folder deeper than that.
  if (s.fd.get() < 0 || depth - 1 > s.levels.size()) {
    listing.error = error_text(EINVAL);
    return listing;
  }
  s.levels.resize(depth - 1);
  s.first_open = std::min(s.first_open, s.levels.size());
  const NativePath name = added_name(folder, s.path_size(depth - 1));
  if (name.empty() || has_nul(name) || folder.compare(0, s.path.size(), s.path) != 0) {
    listing.error = error_text(EINVAL);
    return listing;
  }
  int parent = -1;
  if (const int error = s.parent_of_depth(folder, depth, &parent)) {
    listing.error = error_text(error);
    return listing;
  }
  Fd fd(::openat(parent, name.c_str(), kListFlags));
  if (fd.get() < 0) {
    listing.error = error_text(errno);
    return listing;
  }
  read_listing(fd.get(), listing);
  s.levels.push_back({folder.size(), std::move(fd)});
  if (s.levels.size() - s.first_open > kKeptOpen) s.levels[s.first_open++].fd = Fd();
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

FolderProbe::FolderProbe(const HeldRoot& root, const NativePath& folder) {
  const HeldRoot::State& held = *root.state_;
  if (held.fd.get() < 0 || has_nul(folder) || folder.compare(0, held.path.size(), held.path) != 0)
    return;
  Fd current(::openat(held.fd.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::size_t pos = held.path.size();
  while (current.get() >= 0 && pos < folder.size()) {
    if (folder[pos] == '/') {
      ++pos;
      continue;
    }
    std::size_t end = folder.find('/', pos);
    if (end == NativePath::npos) end = folder.size();
    const NativePath part = folder.substr(pos, end - pos);
    if (part == "." || part == "..") return;
    current =
        Fd(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    pos = end;
  }
  handle_ = current.release();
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

// What the file system under one folder has shown of itself; learned at the first
// move that needs to know, kept while the folder is open.
enum class Learned { kUnknown, kYes, kNo };

struct FileSystemTraits {
  bool no_replace_refused = false;     // the atomic no-replace rename is not taken
  bool folders_lose_contents = false;  // a renamed folder loses what it holds
  Learned case_insensitive = Learned::kUnknown;
  Learned direct_case_rename_works = Learned::kUnknown;
};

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

// Whether an entry answers to `name` in the open folder, not following a
// link: 0 when one does, otherwise errno (ENOENT when the name is free).
// The entry is asked of the file system itself, not of the kernel's cache:
// a file system in user space (FUSE) lets the kernel keep a name it once
// found for a second, and a name in other letter case of an entry that was
// just renamed away (the scan looks up every new name) would pass for taken.
int look_up(int dir, const NativePath& name) {
  struct statx st {};
  if (system_calls().statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_TYPE,
                           &st) == 0)
    return 0;
  return errno;
}

bool is_folder(int dir, const NativePath& name) {
  struct statx st {};
  return system_calls().statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0 &&
         S_ISDIR(st.stx_mode);
}

// Whether the driver of the open folder's file system is one that loses a
// folder's contents when it renames the folder: fusefat (FAT through FUSE)
// gives the folder its new name and leaves what it held unreachable (fsck
// finds the clusters lost). It refuses renames onto an existing folder, so
// its folders cannot be renamed safely at all; the refusal stands for every
// folder there. The driver's name is known only from the mount table.
bool renames_lose_folder_contents(int dir) {
  struct stat st {};
  if (::fstat(dir, &st) != 0) return false;
  // A line of the mount table: "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS
  // [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS".
  const std::string device =
      " " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + " ";
  FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (!mounts) return false;
  bool loses = false;
  char* line = nullptr;
  std::size_t size = 0;
  while (::getline(&line, &size, mounts) > 0) {
    const std::string_view text(line);
    const std::size_t at = text.find(device);
    const std::size_t type = text.find(" - ");
    if (at == std::string_view::npos || type == std::string_view::npos || at > type) continue;
    if (text.substr(type + 3).starts_with("fuse.fusefat ")) loses = true;
  }
  std::free(line);
  std::fclose(mounts);
  return loses;
}

// The longest name, in bytes, that every file system here takes; within it
// a name also fits the 255 UTF-16 units of exFAT, NTFS and FAT.
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kLongName = 128;

// The name under which an entry waits between the two steps of a change of
// letter case: "clarimo-", eight random hexadecimal digits, "-" and the old
// name, so that it says whose it is and what it was, shows in the next scan
// (no leading dot) and keeps its extension. A long old name loses its
// beginning, cut between characters, to fit.
NativePath temporary_name(const NativePath& old_name, std::uint64_t bits) {
  static constexpr char kHex[] = "0123456789abcdef";
  NativePath name = "clarimo-";
  for (int i = 0; i < 8; ++i, bits >>= 4) name.push_back(kHex[bits & 0xF]);
  name.push_back('-');
  static_assert(sizeof("clarimo-") - 1 + 8 + 1 == kTemporaryLeadSize);
  // A long old name is cut to its own length: a name that long was taken
  // already, where a driver may fail near the limit (fusefat loses 255-byte
  // names in a folder of long names).
  const std::size_t longest =
      old_name.size() > kLongName ? std::min(old_name.size(), kLongestName) : kLongestName;
  const std::size_t room = longest - name.size();
  std::size_t start = old_name.size() > room ? old_name.size() - room : 0;
  while (start < old_name.size() && (static_cast<unsigned char>(old_name[start]) & 0xC0) == 0x80)
    ++start;
  name.append(old_name, start, NativePath::npos);
  return name;
}

// The error of a move that could be neither finished nor undone, with the
// name under which the entry now is.
Result<void> failed_leaving(int code, const NativePath& name) {
  std::string text = error_text(code);
  text.append(kLeftUnderLead).append(to_utf8(name)).append(kLeftUnderEnd);
  return Result<void>::failure(std::move(text));
}

}  // namespace

struct TreeMover::State {
  NativePath root;
  // The root's handle: the held root's, or `own_root_fd` for a mover made
  // from a path.
  int root_fd = -1;
  Fd own_root_fd;
  Identity root_identity;
  int root_error = 0;
  // The folder of the last move, relative to the root, and its handle; the
  // root's own handle when the folder is the root.
  std::optional<NativePath> folder;
  Fd folder_fd;
  // The folder's whole path (the root's path and `folder`) and what it was
  // when it was opened beneath the root.
  std::string folder_path;
  Identity folder_identity;
  FileSystemTraits traits;
  std::mt19937_64 random{std::random_device{}()};
  bool openat2_missing = false;

  int folder_handle() const { return folder_fd.get() >= 0 ? folder_fd.get() : root_fd; }

  int open_folder(NativeView relative);
  int still_in_place(bool resolve_beneath);
  int open_beneath(const NativePath& relative, Fd* out);
  int open_piece(int at, const NativePath& piece, Fd* out);
  Result<void> move_in(int dir, const NativePath& old_name, const NativePath& new_name);
  int rename_no_replace(int dir, const NativePath& from, const NativePath& to);
  int rename_if_free(int dir, const NativePath& from, const NativePath& to);
  bool names_the_entry_itself(int dir, const NativePath& old_name, const NativePath& new_name);
  int change_case(int dir, const NativePath& old_name, const NativePath& new_name,
                  NativePath* left_under);
  int change_case_through_temporary(int dir, const NativePath& old_name, const NativePath& new_name,
                                    NativePath* left_under);
};

TreeMover::TreeMover(const NativePath& root) : state_(std::make_unique<State>()) {
  state_->root = root;
  // A handle for lookups only: a tree whose root may be searched but not
  // read can still be moved in.
  state_->root_error = open_by_path(root, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
                                    &state_->own_root_fd, &state_->root_identity);
  state_->root_fd = state_->own_root_fd.get();
}

TreeMover::TreeMover(const HeldRoot& root) : state_(std::make_unique<State>()) {
  const HeldRoot::State& held = *root.state_;
  state_->root = held.path;
  state_->root_fd = held.fd.get();
  state_->root_identity = held.identity;
  if (state_->root_fd < 0) state_->root_error = EBADF;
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
  return s.move_in(s.folder_handle(), name, new_name);
}

int TreeMover::State::open_folder(NativeView relative) {
  // The root, or a folder kept from the move before, may have left its path
  // since (a folder above it renamed, moved out of the tree or swapped for a
  // link), and its handle would follow it there: the record would name
  // entries that are not where it says. Each move checks first; a folder
  // found changed is opened again, as a new one is.
  if (folder && *folder == relative && still_in_place(true) == 0) return 0;
  folder.reset();
  folder_fd = Fd();
  traits = FileSystemTraits();
  NativePath path(relative);
  folder_identity = root_identity;
  if (!path.empty()) {
    if (const int error = open_beneath(path, &folder_fd)) return error;
    if (const int error = identity_of_fd(folder_fd.get(), &folder_identity)) return error;
  }
  folder_path = root;
  if (!path.empty()) {
    if (!folder_path.empty() && folder_path.back() != '/') folder_path.push_back('/');
    folder_path += path;
  }
  folder = std::move(path);
  // Just opened beneath the root: only the root's path is left to check.
  return still_in_place(false);
}

int TreeMover::State::still_in_place(bool resolve_beneath) {
  // The whole path finds the folder: so the root's path still leads to the
  // root, and the folder's path below it to the folder.
  if (const int error = check_path(folder_path, folder_path.size(), folder_identity)) return error;
  // Unless a link inside the tree leads to where the folder went: a folder
  // deeper than the root's children is also found beneath the root again,
  // following no link.
  if (!resolve_beneath || folder->find('/') == NativePath::npos) return 0;
  Fd fresh;
  if (const int error = open_beneath(*folder, &fresh)) return error;
  Identity now;
  if (const int error = identity_of_fd(fresh.get(), &now)) return error;
  return now == folder_identity ? 0 : ENOENT;
}

int TreeMover::State::open_beneath(const NativePath& relative, Fd* out) {
  // A path longer than one call takes is opened in pieces, each below the
  // last, cut at separators.
  Fd current;
  int at = root_fd;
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

Result<void> TreeMover::State::move_in(int dir, const NativePath& old_name,
                                       const NativePath& new_name) {
  // In a folder known to fold case, another case of the name is the entry
  // itself: no need to ask.
  const bool known_case_change = traits.no_replace_refused &&
                                 traits.case_insensitive == Learned::kYes &&
                                 is_case_change(old_name, new_name);
  if (!known_case_change) {
    const int error = rename_no_replace(dir, old_name, new_name);
    if (error == 0) return {};
    if (error != EEXIST || !is_case_change(old_name, new_name) ||
        !names_the_entry_itself(dir, old_name, new_name))
      return failed(error);
  }
  NativePath left_under;
  if (const int case_error = change_case(dir, old_name, new_name, &left_under))
    return left_under.empty() ? failed(case_error) : failed_leaving(case_error, left_under);
  return {};
}

int TreeMover::State::rename_no_replace(int dir, const NativePath& from, const NativePath& to) {
  if (!traits.no_replace_refused) {
    if (system_calls().renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    const int error = errno;
    // FUSE and network file systems answer EINVAL for a flag they do not
    // take.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
    traits.no_replace_refused = true;
    traits.folders_lose_contents = renames_lose_folder_contents(dir);
  }
  return rename_if_free(dir, from, to);
}

int TreeMover::State::rename_if_free(int dir, const NativePath& from, const NativePath& to) {
  // Without the atomic rename the name is looked up, then taken by a plain
  // rename, the very next call. An entry that another program makes under
  // the name from the start of the lookup to the rename is replaced: on FUSE
  // that is the lookup's round trip to the daemon, since a creation asked
  // for meanwhile waits for the folder's lock and then comes before the
  // rename. A file made there by a folder's move makes the rename fail
  // instead. Nothing else is ever replaced. An empty placeholder made first
  // under the name would widen the window, not close it: a program that
  // saves under the name opens the placeholder and loses what it writes when
  // the rename replaces it; a kill between the steps leaves the placeholder
  // beside the entry; ntfs-3g renames onto an existing name through a name
  // of its own 19 characters longer, which near 255 bytes fails or leaves a
  // stray entry; and exfat-fuse dies on a rename onto a file that is open
  // under a name in other letter case.
  if (traits.folders_lose_contents && is_folder(dir, from)) return EPERM;
  int error = look_up(dir, to);
  if (error == 0) {
    // The system reports a missing entry before a taken name.
    return look_up(dir, from) == ENOENT ? ENOENT : EEXIST;
  }
  if (error != ENOENT) return error;
  if (system_calls().renameat2(dir, from.c_str(), dir, to.c_str(), 0) == 0) return 0;
  return errno;
}

bool TreeMover::State::names_the_entry_itself(int dir, const NativePath& old_name,
                                              const NativePath& new_name) {
  // Device and inode numbers cannot tell (exfat-fuse gives the two names of
  // one file different inode numbers): the listing can. A folder that lists
  // two names differing in case only is case-sensitive; one that lists the
  // old name and not the new one while the new one is taken folds case, and
  // holds one entry per class of names from then on.
  if (traits.case_insensitive != Learned::kUnknown) return traits.case_insensitive == Learned::kYes;
  const Listed listed = list_names(dir, old_name, new_name);
  if (!listed.readable) return false;
  if (listed.second) {
    if (listed.first) traits.case_insensitive = Learned::kNo;
    return false;
  }
  if (!listed.first) return false;
  traits.case_insensitive = Learned::kYes;
  return true;
}

int TreeMover::State::change_case(int dir, const NativePath& old_name, const NativePath& new_name,
                                  NativePath* left_under) {
  // A file system in user space keeps a table of the names it was asked
  // for. With the entry open elsewhere under the new case (another program
  // opened "foto.jpg" while the entry is "FOTO.JPG"), a direct rename finds
  // that name open and first hides it under a name of its own: the entry
  // itself, removed once that program closes it (exfat-fuse, fusefat). Those
  // are the file systems without the no-replace rename; there the new case
  // comes through a temporary name, whose second step meets a free name.
  if (traits.no_replace_refused)
    return change_case_through_temporary(dir, old_name, new_name, left_under);
  if (traits.direct_case_rename_works != Learned::kNo) {
    if (system_calls().renameat2(dir, old_name.c_str(), dir, new_name.c_str(), 0) != 0)
      return errno;
    if (traits.direct_case_rename_works == Learned::kYes) return 0;
    // Some file systems take a rename to another case of the same name as
    // done and keep the old case: look once per folder.
    const Listed listed = list_names(dir, old_name, new_name);
    if (listed.readable && listed.second) {
      traits.direct_case_rename_works = Learned::kYes;
      return 0;
    }
    if (!listed.readable || !listed.first) return 0;
    traits.direct_case_rename_works = Learned::kNo;
  }
  return change_case_through_temporary(dir, old_name, new_name, left_under);
}

int TreeMover::State::change_case_through_temporary(int dir, const NativePath& old_name,
                                                    const NativePath& new_name,
                                                    NativePath* left_under) {
  NativePath temporary;
  int error = EEXIST;
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    temporary = temporary_name(old_name, random());
    error = rename_no_replace(dir, old_name, temporary);
  }
  if (error) return error;
  error = rename_no_replace(dir, temporary, new_name);
  if (error == 0) return 0;
  // Back under the old name. Where another program saved under the name in
  // the meantime that is taken too, and the entry stays where it is.
  if (rename_no_replace(dir, temporary, old_name) != 0) *left_under = temporary;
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

Result<NativePath> NewFile::take_place_of(NewFile& other) {
  Result<NativePath> target = other.locate();
  if (!target.ok()) return target;
  Result<NativePath> source = locate();
  if (!source.ok()) return source;
  AtPath from = resolve_at(*source);
  AtPath to = resolve_at(*target);
  if (from.error || to.error)
    return Result<NativePath>::failure(error_text(from.error ? from.error : to.error));
  // Closed first: a file system in user space keeps a file that is replaced
  // while open under a hidden name of its own until it is closed.
  static_cast<void>(other.close());
  if (system_calls().renameat2(from.dir, from.rest.c_str(), to.dir, to.rest.c_str(), 0) != 0)
    return Result<NativePath>::failure(error_text(errno));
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

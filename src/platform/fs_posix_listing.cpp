#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs.hpp"
#include "platform/fs_posix_internal.hpp"

namespace clarimo::fs {
namespace {

using posix_internal::AtPath;
using posix_internal::Fd;
using posix_internal::has_nul;
using posix_internal::kListFlags;
using posix_internal::resolve_at;
using posix_internal::system_calls;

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

// Reads the listing of the open folder `fd` to its end; `fd` stays open and
// is not moved. Fails with the system's error.
Result<FolderListing> read_listing(int fd) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return system_failure<FolderListing>(errno);
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    const int error = errno;
    ::close(own);
    return system_failure<FolderListing>(error);
  }
  FolderListing listing;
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
      if (const int error = errno; error != 0) {
        ::closedir(dir);
        return system_failure<FolderListing>(error);
      }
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
// Folders of the walk's way down kept open at most: deeper trees open a
// dropped one again from the root when the walk comes back to list in it.
constexpr std::size_t kKeptOpen = 128;

}  // namespace

Result<FolderListing> list_folder(const NativePath& folder) {
  AtPath at = resolve_at(folder);
  if (at.error) return system_failure<FolderListing>(at.error);
  const Fd fd(::openat(at.dir, at.rest.c_str(), kListFlags));
  if (fd.get() < 0) return system_failure<FolderListing>(errno);
  return read_listing(fd.get());
}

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

Result<FolderListing> list_held(HeldRoot& root, const NativePath& folder, std::size_t depth) {
  HeldRoot::State& s = *root.state_;
  if (depth == 0) {
    root.release_folders();
    if (const int error = s.open_root()) return system_failure<FolderListing>(error);
    return read_listing(s.fd.get());
  }
  // Only the way down to this folder's parent stays: a walk in pre-order is
  // done with every folder deeper than that.
  if (s.fd.get() < 0 || depth - 1 > s.levels.size()) return system_failure<FolderListing>(EINVAL);
  s.levels.resize(depth - 1);
  s.first_open = std::min(s.first_open, s.levels.size());
  const NativePath name = added_name(folder, s.path_size(depth - 1));
  if (name.empty() || has_nul(name) || folder.compare(0, s.path.size(), s.path) != 0)
    return system_failure<FolderListing>(EINVAL);
  int parent = -1;
  if (const int error = s.parent_of_depth(folder, depth, &parent))
    return system_failure<FolderListing>(error);
  Fd fd(::openat(parent, name.c_str(), kListFlags));
  if (fd.get() < 0) return system_failure<FolderListing>(errno);
  Result<FolderListing> listing = read_listing(fd.get());
  s.levels.push_back({folder.size(), std::move(fd)});
  if (s.levels.size() - s.first_open > kKeptOpen) s.levels[s.first_open++].fd = Fd();
  return listing;
}

std::optional<NativePath> canonical_folder(const NativePath& path) {
  // The system takes paths as C strings: a NUL would silently cut the path.
  if (path.empty() || has_nul(path)) return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  NativePath out(resolved);
  std::free(resolved);
  struct stat st {};
  if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return out;
}

bool exists(const NativePath& path) {
  if (has_nul(path)) return false;
  AtPath at = resolve_at(path);
  if (at.error) return false;
  struct stat st {};
  return ::fstatat(at.dir, at.rest.c_str(), &st, 0) == 0;
}

FolderProbe::FolderProbe(const NativePath& folder) {
  if (has_nul(folder)) return;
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
  if (handle_ < 0 || name.empty() || has_nul(name)) return false;
  struct stat st {};
  return ::fstatat(static_cast<int>(handle_), name.c_str(), &st, 0) == 0;
}

}  // namespace clarimo::fs

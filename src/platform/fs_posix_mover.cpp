#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/fs.hpp"
#include "platform/fs_posix_internal.hpp"
#include "platform/text.hpp"

namespace clarimo::fs {
namespace {

// How the error of a move left under a temporary name goes on after the
// system's text: the run record's room is sized from the same pieces.
constexpr std::string_view kLeftUnderLead = "; el elemento quedó con el nombre «";
constexpr std::string_view kLeftUnderEnd = "»";
// The lead of a temporary name before its part of the entry's own name:
// "clarimo-", eight hexadecimal digits and "-". Every digit measures the
// same, so this one stands for them all.
constexpr std::string_view kTemporaryLead = "clarimo-ffffffff-";

// The largest measure of any text error_text gives. Linux error numbers stay
// below 4096 (MAX_ERRNO); the kernel never reports anything above.
std::size_t longest_error_text(std::size_t (*measure)(std::string_view text)) {
  std::size_t size = 0;
  for (int code = 1; code < 4096; ++code) size = std::max(size, measure(error_text(code)));
  return size;
}

// Differs from `old_name` in the letter case of ASCII letters only. Every
// case-insensitive file system folds ASCII letters, so such a name always
// falls in the same class as the old one there; the naming rules change
// letter case by ASCII mapping only.
bool is_case_change(std::string_view old_name, std::string_view new_name) {
  if (old_name.size() != new_name.size() || old_name == new_name) return false;
  for (std::size_t i = 0; i < old_name.size(); ++i)
    if (text::ascii_lower(old_name[i]) != text::ascii_lower(new_name[i])) return false;
  return true;
}

}  // namespace

MoveErrorBound::MoveErrorBound(std::size_t (*measure)(std::string_view text))
    : measure_(measure), longest_error_text_(longest_error_text(measure)) {}

std::size_t MoveErrorBound::operator()(std::string_view old_name, std::string_view new_name) const {
  // Only a change of letter case goes through a temporary name, and only
  // there can a failure name where the entry is left. The mover asks that of
  // the native names: a native name that is not valid UTF-8 has a text that
  // differs from it beyond letter case, and a new name, made from a text, is
  // valid UTF-8; so whenever the native names differ in letter case only,
  // their texts are those names.
  if (!is_case_change(old_name, new_name)) return longest_error_text_;
  return longest_error_text_ + measure_(kLeftUnderLead) + measure_(kTemporaryLead) +
         measure_(old_name) + measure_(kLeftUnderEnd);
}

namespace {

using posix_internal::AtPath;
using posix_internal::failed;
using posix_internal::Fd;
using posix_internal::has_nul;
using posix_internal::Identity;
using posix_internal::identity_of;
using posix_internal::identity_of_fd;
using posix_internal::open_by_path;
using posix_internal::resolve_at;
using posix_internal::system_calls;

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

// What the file system under one folder has shown of itself; learned at the first
// move that needs to know, kept while the folder is open.
enum class Learned { kUnknown, kYes, kNo };

struct FileSystemTraits {
  bool no_replace_refused = false;     // the atomic no-replace rename is not taken
  bool folders_lose_contents = false;  // a renamed folder loses what it holds
  Learned case_insensitive = Learned::kUnknown;
  Learned direct_case_rename_works = Learned::kUnknown;
};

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
  static_assert(sizeof("clarimo-") - 1 + 8 + 1 == kTemporaryLead.size());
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
  return Result<void>::failure(std::move(text), error_kind(code));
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
  // The name of the entry of the move under way: kept, so that its room is
  // made once for all the moves.
  NativePath name;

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
  s.name.assign(below->name);
  if (const int error = s.open_folder(folder)) return failed(error);
  return s.move_in(s.folder_handle(), s.name, new_name);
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
}  // namespace clarimo::fs

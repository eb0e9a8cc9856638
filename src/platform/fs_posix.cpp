/*
 * Routes the POSIX file layer's system calls through one replaceable table and gives the *at calls
 * a usable form of paths longer than PATH_MAX, plus text, error and folder helpers built on them.
 * The table is a single static instance: system_calls reads it, and ScopedSystemCalls changes it
 * in place and restores the whole earlier table when it goes. resolve_at opens leading folders
 * piece by piece and keeps only the last one open, so the remaining part fits one call.
 * create_folders and open_by_path run every path through resolve_at first.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/fs.hpp"
#include "platform/fs_posix_calls.hpp"
#include "platform/fs_posix_internal.hpp"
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
    // The struct's size goes to the kernel along with it, because openat2 has no libc wrapper
    // here.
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
  // Built once on first use; because ScopedSystemCalls edits this same object, a reference taken
  // from system_calls() sees the replacement while it lasts.
  static SystemCalls calls = real_system_calls();
  return calls;
}

}  // namespace

const SystemCalls& system_calls() { return calls_in_use(); }

// previous_ copies the full table before any entry changes, so the destructor puts back exactly
// what was in use at construction.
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

namespace posix_internal {

AtPath resolve_at(const std::string& path) {
  AtPath at;
  // A short path passes through whole, relative to AT_FDCWD.
  if (path.size() < PATH_MAX) {
    at.rest = path;
    return at;
  }
  std::size_t pos = 0;
  while (path.size() - pos >= PATH_MAX) {
    // The longest piece that fits, cut at a separator.
    const std::size_t window_end = pos + PATH_MAX - 1;
    // Searching from window_end - 1 keeps each piece at most PATH_MAX - 2 bytes: with PATH_MAX
    // 4096 and pos 0, cut is at most 4094.
    const std::size_t cut = path.rfind('/', window_end - 1);
    // No separator in the window means one component alone is too long.
    if (cut == std::string::npos || cut < pos) {
      at.error = ENAMETOOLONG;
      return at;
    }
    std::string piece = path.substr(pos, cut - pos);
    // A cut at the leading separator of an absolute path leaves an empty piece, which stands for
    // the root.
    if (piece.empty()) piece = "/";
    const int fd = ::openat(at.dir, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      at.error = errno;
      return at;
    }
    // The new folder was opened relative to the previous one before that one is closed here.
    at.owned = Fd(fd);
    at.dir = fd;
    pos = cut + 1;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  at.rest = path.substr(pos);
  // A path ending in separators leaves nothing after the last cut; "." then names the folder last
  // opened.
  if (at.rest.empty()) at.rest = ".";
  return at;
}

bool has_nul(const NativePath& path) { return path.find('\0') != NativePath::npos; }

Result<void> failed(int code) { return system_failure(code); }

Identity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

int identity_of_fd(int fd, Identity* out) {
  struct stat st {};
  // On failure *out is left untouched.
  if (::fstat(fd, &st) != 0) return errno;
  *out = identity_of(st);
  return 0;
}

int open_by_path(const NativePath& path, int flags, Fd* out, Identity* identity) {
  if (has_nul(path)) return EINVAL;
  AtPath at = resolve_at(path);
  if (at.error) return at.error;
  Fd fd(::openat(at.dir, at.rest.c_str(), flags));
  if (fd.get() < 0) return errno;
  // The identity comes from the open descriptor, not from a second lookup that could find another
  // entry.
  if (const int error = identity_of_fd(fd.get(), identity)) return error;
  *out = std::move(fd);
  return 0;
}

}  // namespace posix_internal

namespace {

using posix_internal::AtPath;
using posix_internal::failed;
using posix_internal::has_nul;
using posix_internal::resolve_at;

// Trailing separators are ignored: "a/b/" gives "a", "b" gives "." and "/b" gives "/".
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
  // Flag 0 follows a link, so a link to a folder counts as a folder.
  return ::fstatat(dir, rest.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

NativePath from_utf8(std::string_view utf8) { return NativePath(utf8); }

std::string to_utf8(const NativePath& path) { return text::sanitize_utf8(path); }

bool append_text(std::string& out, std::string_view name) {
  return text::append_sanitized_utf8(out, name);
}

std::string error_text(int code) {
  // The message comes in the locale's encoding, which need not be UTF-8.
  std::string message = text::sanitize_utf8(std::system_category().message(code));
  // Drops trailing white space, such as a newline, so that the suffix follows the text directly.
  while (!message.empty() && text::is_white_space(static_cast<unsigned char>(message.back())))
    message.pop_back();
  return message + " (os error " + std::to_string(code) + ")";
}

ErrorKind error_kind(int code) {
  // Every other code maps to kOther.
  if (code == EEXIST) return ErrorKind::kAlreadyExists;
  if (code == ENOENT) return ErrorKind::kNotFound;
  return ErrorKind::kOther;
}

std::string out_of_memory_text() { return error_text(ENOMEM); }

Result<void> create_folders(const NativePath& path) {
  if (has_nul(path)) return failed(EINVAL);
  // Folders from the first missing one down to `path`.
  std::vector<std::string> missing;
  std::string current = path;
  // Walks upward until a folder is made or an existing one is found, recording each path that was
  // missing.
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
    // ENOENT with no parent left to try cannot be solved by making folders.
    if (parent == current || parent == "." || parent == "/") return failed(err);
    missing.push_back(current);
    current = parent;
  }
  // Creates the missing folders from the top down, each inside the one made just before.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    AtPath at = resolve_at(*it);
    if (at.error) return failed(at.error);
    if (::mkdirat(at.dir, at.rest.c_str(), 0777) == 0) continue;
    const int err = errno;
    // EEXIST here is accepted when the entry is a folder, for example one made by another program
    // in the meantime.
    if (err != EEXIST || !is_folder_at(at.dir, at.rest)) return failed(err);
  }
  return {};
}

NativePath current_directory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return NativePath(buffer.c_str());
    // The buffer doubles only on ERANGE and only until it passes 16 MiB; any other failure gives
    // ".".
    if (errno != ERANGE || buffer.size() > (1u << 24)) return ".";
    buffer.resize(buffer.size() * 2);
  }
}
}  // namespace clarimo::fs

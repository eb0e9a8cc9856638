// The system calls through which the POSIX file system layer lists folders,
// looks up and moves entries and writes new files, gathered in one table so that a test
// can replace one of them: a file system that refuses the no-replace rename
// or folds letter case, a step that fails, a listing that breaks off
// part-way, a write that fails. Outside tests they are the system's own.
// Used by the fs_posix*.cpp files and by tests only.
#pragma once

#include <dirent.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <functional>

namespace clarimo::fs::posix {

// Each returns what the system call returns and sets errno as it does.
struct SystemCalls {
  std::function<int(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)>
      renameat2;
  std::function<int(int dir, const char* path, const open_how& how)> openat2;
  std::function<int(int dir, const char* path, int flags, mode_t mode)> openat;
  std::function<int(int dir, const char* path, mode_t mode)> mkdirat;
  std::function<int(int dir, const char* path, int flags, unsigned mask, struct statx* st)> statx;
  std::function<dirent*(DIR* dir)> readdir;
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<ssize_t(int fd, const iovec* pieces, int count, off_t offset)> pwritev;
  std::function<int(int fd, off_t size)> ftruncate;
  std::function<int(int fd, int mode, off_t offset, off_t size)> fallocate;
};

// The table in use.
const SystemCalls& system_calls();

// Puts the given calls in place until the object goes, then the ones before.
// A call left empty stays as it was, so a test names only what it changes.
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(SystemCalls replacement);
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;
  ~ScopedSystemCalls();

 private:
  SystemCalls previous_;
};

}  // namespace clarimo::fs::posix

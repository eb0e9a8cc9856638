// The system calls by which the Windows file system layer gives an entry its
// new name, gathered in one table so that a test can replace one of them: a
// move the system refuses with access denied, an entry that cannot be
// opened, a second attempt that succeeds or fails. Outside tests they are
// the system's own. Used by the fs_win32*.cpp files and by tests only.
#pragma once

#include <windows.h>

#include <functional>

namespace clarimo::fs::windows {

// Each takes what the system call of that name takes, returns what it
// returns and sets the thread's last error as it does.
struct SystemCalls {
  std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)> MoveFileExW;
  std::function<HANDLE(const wchar_t* path, DWORD access, DWORD share,
                       SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                       HANDLE template_file)>
      CreateFileW;
  std::function<BOOL(HANDLE file, FILE_INFO_BY_HANDLE_CLASS info_class, void* info, DWORD size)>
      SetFileInformationByHandle;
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

}  // namespace clarimo::fs::windows

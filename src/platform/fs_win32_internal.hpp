// What the files of the Windows file system layer share: the error as a
// value, opens of an entry for its attributes or to hold a folder, the final
// path of an open entry, and the held root's state, which the listing fills
// and the mover reads. Used by the fs_win32*.cpp files only.
#pragma once

#include <windows.h>

#include "platform/fs.hpp"
#include "platform/handle_win32.hpp"

namespace clarimo::fs {
namespace windows_internal {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<void> failed(DWORD code);
Result<void> last_failed();

bool has_nul(const NativePath& path);

// The final path of an open entry as the system reports it: every link
// resolved, names in their on-disk case, with the \\?\ (or \\?\UNC\) prefix.
// Empty when the system cannot tell.
NativePath final_path(HANDLE h);

// Opens an entry, or what a link at the path points to, for its attributes
// only, so that no other program's share mode stands in the way; folders
// included.
win32::Handle open_following_links(const NativePath& path);

// Opens a folder of the tree to hold it: not following a reparse point, and
// with read and write sharing only, so that no one may rename or remove the
// folder, or any folder above it, while it is held. The handle asks for more
// than attributes, since an open for attributes alone takes no part in
// sharing. 0, or the system's error; a link or junction in place of the
// folder is refused.
DWORD hold_folder(const NativePath& path, win32::Handle* out);

}  // namespace windows_internal

// The system lists by path, and holding the root without delete sharing
// keeps every path below it running through the held root: the walk lists
// each folder by its path, as the listing calls take it.
struct HeldRoot::State {
  NativePath path;
  win32::Handle handle;
};

}  // namespace clarimo::fs

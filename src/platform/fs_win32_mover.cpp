#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/fs_win32_calls.hpp"
#include "platform/fs_win32_internal.hpp"
#include "platform/handle_win32.hpp"

namespace clarimo::fs {
namespace {

using win32::Handle;
using windows_internal::failed;
using windows_internal::has_nul;
using windows_internal::hold_folder;
using windows_internal::kShareAll;

// mingw-w64's headers declare the extended rename class and its flag only for
// newer _WIN32_WINNT targets than the one this build names; the values are
// fixed by the Windows API (FILE_INFO_BY_HANDLE_CLASS 22, and the flag of
// FILE_RENAME_INFO's Flags member).
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenamePosixSemantics = 0x00000002;

}  // namespace

// How each move keeps the promises of TreeMover on Windows:
// - Never replace: MoveFileExW without MOVEFILE_REPLACE_EXISTING, and the
//   second attempt with FileRenameInfoEx without
//   FILE_RENAME_FLAG_REPLACE_IF_EXISTS, are refused by the file system when
//   the new name is taken; no placeholder is needed on any file system.
// - Never outside the tree: the new name is one component (no separator, no
//   stream), so the target is in the entry's own folder; both attempts name
//   it by its whole path there. Every folder from the root down to the
//   entry's folder is opened without following reparse points, checked to be
//   a plain folder, and held open without FILE_SHARE_DELETE until a move in
//   a folder outside them: while held, none of them can be renamed, removed
//   or swapped for a link, so the path that MoveFileExW resolves runs
//   through exactly the checked folders. The root is the scan's held root,
//   held from before the walk listed it, so no folder above it can be
//   renamed or swapped between the listing and the moves either. The entry
//   itself may still be
//   swapped for a link after the scan; the move then renames the link in
//   the same folder, never what it points to.
// - Letter case: MoveFileExW takes a new name that differs in case only as a
//   rename of the entry itself.
struct TreeMover::State {
  NativePath root;
  // The folder of the last move, below the root, and the chain of handles
  // from the root down to it: chain[0] the root, chain[i + 1] the folder
  // held[i] below chain[i].
  std::optional<NativePath> folder;
  std::vector<Handle> chain;
  std::vector<NativePath> held;
  // Set when the root given could not be held: every move fails with it.
  DWORD root_error = 0;

  DWORD hold_folders(const NativePath& relative);
  DWORD hold(const NativePath& path);
};

namespace {

DWORD move_in_folder(const NativePath& from, const NativePath& new_name) {
  const windows::SystemCalls& calls = windows::system_calls();
  const NativePath to = join(NativePath(parent_path(from)), new_name);
  if (calls.MoveFileExW(from.c_str(), to.c_str(), 0)) return 0;
  const DWORD first = GetLastError();
  if (first != ERROR_ACCESS_DENIED) return first;
  // Refused with access denied: the entry is renamed once more through a
  // handle on itself (the entry, not what a link at it points to), with
  // POSIX semantics, which some of those refusals do not stand in the way
  // of. The first error is the one reported when this fails too.
  Handle entry(
      calls.CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entry) return first;
  // FILE_RENAME_INFO with Flags in place of ReplaceIfExists. The new name
  // goes as the whole target path: without a root handle the system resolves
  // a bare name against the process's current directory, not the entry's
  // folder.
  const std::size_t name_bytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + name_bytes +
                                    sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  const DWORD flags = kRenamePosixSemantics;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, to.data(), name_bytes);
  if (calls.SetFileInformationByHandle(entry.get(), kFileRenameInfoEx, info,
                                       static_cast<DWORD>(buffer.size())))
    return 0;
  return first;
}

}  // namespace

TreeMover::TreeMover(const NativePath& root) : state_(std::make_unique<State>()) {
  state_->root = root;
}

TreeMover::TreeMover(const HeldRoot& root) : state_(std::make_unique<State>()) {
  const HeldRoot::State& held = *root.state_;
  state_->root = held.path;
  // The chain starts with the held root itself, shared by a second handle to
  // the same open folder, so the mover never opens the root by its path.
  HANDLE copy = nullptr;
  if (!held.handle) {
    state_->root_error = ERROR_INVALID_HANDLE;
  } else if (!DuplicateHandle(GetCurrentProcess(), held.handle.get(), GetCurrentProcess(), &copy, 0,
                              FALSE, DUPLICATE_SAME_ACCESS)) {
    state_->root_error = GetLastError();
  } else {
    state_->chain.emplace_back(copy);
  }
}

TreeMover::~TreeMover() = default;

DWORD TreeMover::State::hold(const NativePath& path) {
  Handle h;
  if (const DWORD error = hold_folder(path, &h)) return error;
  chain.push_back(std::move(h));
  return 0;
}

DWORD TreeMover::State::hold_folders(const NativePath& relative) {
  if (folder == relative) return 0;
  folder.reset();
  std::vector<NativePath> parts;
  for (std::size_t pos = 0; pos < relative.size();) {
    std::size_t end = relative.find(L'\\', pos);
    if (end == NativePath::npos) end = relative.size();
    parts.push_back(relative.substr(pos, end - pos));
    pos = end + 1;
    if (parts.back().empty() || parts.back() == L"." || parts.back() == L"..")
      return ERROR_INVALID_NAME;
  }
  // The folders that the last move's path and this one run through stay
  // held; only those below them are opened. Without this, moves ordered
  // deepest first would open the whole chain again for every folder.
  std::size_t keep = 0;
  if (!chain.empty()) {
    while (keep < parts.size() && keep < held.size() && parts[keep] == held[keep]) ++keep;
    chain.resize(keep + 1);
    held.resize(keep);
  } else {
    held.clear();
    if (has_nul(root) || root.empty()) return ERROR_INVALID_NAME;
    if (const DWORD error = hold(root)) return error;
  }
  NativePath current = root;
  for (std::size_t i = 0; i < keep; ++i) current = join(current, parts[i]);
  for (std::size_t i = keep; i < parts.size(); ++i) {
    current = join(current, parts[i]);
    if (const DWORD error = hold(current)) return error;
    held.push_back(std::move(parts[i]));
  }
  folder = relative;
  return 0;
}

Result<void> TreeMover::move(const NativePath& from, const NativePath& new_name) {
  State& s = *state_;
  if (s.root_error) return failed(s.root_error);
  // One component: no separator of either kind, and no colon, which would
  // name a stream of the entry or a drive.
  if (has_nul(from) || new_name.empty() || has_nul(new_name) ||
      new_name.find_first_of(L"\\/:") != NativePath::npos || new_name == L"." || new_name == L"..")
    return failed(ERROR_INVALID_NAME);
  const std::optional<BelowRoot> below = split_below_root(s.root, from);
  if (!below || below->name.find(L'/') != NativeView::npos) return failed(ERROR_INVALID_NAME);
  const NativePath folder(below->folder);
  if (const DWORD error = s.hold_folders(folder)) return failed(error);
  if (const DWORD error = move_in_folder(from, new_name)) return failed(error);
  return {};
}
}  // namespace clarimo::fs

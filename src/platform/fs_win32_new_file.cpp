#include <windows.h>

#include <algorithm>
#include <cstddef>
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
using windows_internal::final_path;
using windows_internal::has_nul;
using windows_internal::last_failed;
using windows_internal::open_following_links;

}  // namespace

struct NewFileAccess {
  static NewFile make(HANDLE h, NativePath path) {
    NewFile file;
    file.handle_ = reinterpret_cast<std::intptr_t>(h);
    file.path_ = std::move(path);
    return file;
  }
  static HANDLE handle(const NewFile& file) { return reinterpret_cast<HANDLE>(file.handle_); }
};

Result<void> NewFile::write_all(std::string_view bytes) {
  if (handle_ == -1) return failed(ERROR_INVALID_HANDLE);
  const HANDLE h = NewFileAccess::handle(*this);
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), piece, &n, nullptr)) return last_failed();
    if (n == 0) return failed(ERROR_WRITE_FAULT);
    bytes.remove_prefix(n);
  }
  return {};
}

// The Windows cache keeps no larger pages for a large write: one call serves.
Result<void> NewFile::write_at_by_pages(std::uint64_t offset, std::span<const FilePiece> pieces) {
  return write_at(offset, pieces);
}

Result<void> NewFile::write_at(std::uint64_t offset, std::span<const FilePiece> pieces) {
  if (handle_ == -1) return failed(ERROR_INVALID_HANDLE);
  const HANDLE h = NewFileAccess::handle(*this);
  // WriteFileGather takes only unbuffered, page-aligned writes: the pieces
  // are joined into one buffer for one WriteFile instead.
  std::string bytes;
  std::size_t total = 0;
  for (const FilePiece& piece : pieces) total += piece.bytes.size() + piece.spaces;
  bytes.reserve(total);
  for (const FilePiece& piece : pieces) bytes.append(piece.bytes).append(piece.spaces, ' ');
  std::string_view left = bytes;
  while (!left.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!WriteFile(h, left.data(), piece, &n, &at)) return last_failed();
    if (n == 0) return failed(ERROR_WRITE_FAULT);
    left.remove_prefix(n);
    offset += n;
  }
  return {};
}

Result<void> NewFile::truncate(std::uint64_t size) {
  if (handle_ == -1) return failed(ERROR_INVALID_HANDLE);
  const HANDLE h = NewFileAccess::handle(*this);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(h, end, nullptr, FILE_BEGIN)) return last_failed();
  if (!SetEndOfFile(h)) return last_failed();
  return {};
}

namespace {

// Whether the two handles are of one file: same volume, same file index.
bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION one{};
  BY_HANDLE_FILE_INFORMATION other{};
  return GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

}  // namespace

Result<NativePath> NewFile::locate() const {
  if (handle_ == -1) return system_failure<NativePath>(ERROR_INVALID_HANDLE);
  const HANDLE h = NewFileAccess::handle(*this);
  const Result<NativePath> missing = system_failure<NativePath>(ERROR_FILE_NOT_FOUND);
  // A file deleted while open keeps its name until the last handle goes.
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending)
    return missing;
  // The system follows the file through renames of the folders above it.
  NativePath now = final_path(h);
  if (now.empty()) now = path_;
  // The final path always carries the extended-length prefix; a file made
  // under a path without one is reported in that form too.
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLocal = L"\\\\?\\";
  if (!path_.starts_with(kLocal)) {
    if (now.starts_with(kUnc))
      now.replace(0, kUnc.size(), L"\\\\");
    else if (now.starts_with(kLocal))
      now.erase(0, kLocal.size());
  }
  // Another file may have taken the name: what the path opens must be this
  // one.
  const Handle named = open_following_links(now);
  if (!named || !same_file(named.get(), h)) return missing;
  return now;
}

// The Windows cache needs no care of page sizes either: the room is written.
Result<void> NewFile::reserve(std::uint64_t size) {
  if (size == 0) return {};
  const FilePiece blank{{}, static_cast<std::size_t>(size)};
  return write_at(0, {&blank, 1});
}

Result<NativePath> NewFile::take_place_of(NewFile& other) {
  Result<NativePath> target = other.locate();
  if (!target.ok()) return target;
  Result<NativePath> source = locate();
  if (!source.ok()) return source;
  // A file open elsewhere keeps its name until the last handle goes, so the
  // name would still be taken: `other` is closed first.
  if (auto closed = other.close(); !closed.ok())
    return Result<NativePath>::failure(closed.error(), closed.kind());
  if (!windows::system_calls().MoveFileExW(source->c_str(), target->c_str(),
                                           MOVEFILE_REPLACE_EXISTING))
    return system_failure<NativePath>(static_cast<int>(GetLastError()));
  path_ = *target;
  return target;
}

void NewFile::discard() {
  if (handle_ == -1) return;
  // Marked for deletion through its own handle: whatever name it has now,
  // and never another file that took its old name.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(NewFileAccess::handle(*this), FileDispositionInfo, &disposition,
                             sizeof disposition);
  static_cast<void>(close());
}

Result<void> NewFile::close() {
  if (handle_ == -1) return {};
  const HANDLE h = NewFileAccess::handle(*this);
  handle_ = -1;
  if (!CloseHandle(h)) return last_failed();
  return {};
}

Result<NewFile> create_new_file(const NativePath& path) {
  if (path.empty() || has_nul(path)) return system_failure<NewFile>(ERROR_INVALID_NAME);
  // DELETE so that discard can remove exactly this file; delete sharing so
  // that the folders above it can still be renamed while it is open.
  const HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return system_failure<NewFile>(static_cast<int>(GetLastError()));
  return NewFileAccess::make(h, path);
}

}  // namespace clarimo::fs

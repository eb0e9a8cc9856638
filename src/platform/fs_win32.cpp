/*
 * Windows side of the file system layer: a process-wide table of rename-related system calls that
 * a test can partly replace through ScopedSystemCalls, and helpers the other Windows files share
 * for error values, final paths and holding a folder open. It also converts paths between UTF-8
 * and UTF-16, turns system error codes into text and kinds, creates missing parent folders, and
 * reads the current directory.
 */
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/fs_win32_calls.hpp"
#include "platform/fs_win32_internal.hpp"
#include "platform/handle_win32.hpp"
#include "platform/text.hpp"

namespace clarimo::fs {
namespace windows {
namespace {

// Each entry forwards to the real system call, so no entry of this table is empty.
SystemCalls real_system_calls() {
  SystemCalls calls;
  calls.MoveFileExW = [](const wchar_t* from, const wchar_t* to, DWORD flags) {
    return ::MoveFileExW(from, to, flags);
  };
  calls.CreateFileW = [](const wchar_t* path, DWORD access, DWORD share,
                         SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                         HANDLE template_file) {
    return ::CreateFileW(path, access, share, security, disposition, flags, template_file);
  };
  calls.SetFileInformationByHandle = [](HANDLE file, FILE_INFO_BY_HANDLE_CLASS info_class,
                                        void* info, DWORD size) {
    return ::SetFileInformationByHandle(file, info_class, info, size);
  };
  return calls;
}

SystemCalls& calls_in_use() {
  // Built once on first use; every reader and every ScopedSystemCalls works on this one object.
  static SystemCalls calls = real_system_calls();
  return calls;
}

}  // namespace

const SystemCalls& system_calls() { return calls_in_use(); }

// previous_ copies the whole table before any entry changes, so nested scopes restore correctly
// only when destroyed in reverse order of construction.
ScopedSystemCalls::ScopedSystemCalls(SystemCalls replacement) : previous_(calls_in_use()) {
  SystemCalls& calls = calls_in_use();
  // An empty replacement leaves the current entry in place.
  if (replacement.MoveFileExW) calls.MoveFileExW = std::move(replacement.MoveFileExW);
  if (replacement.CreateFileW) calls.CreateFileW = std::move(replacement.CreateFileW);
  if (replacement.SetFileInformationByHandle)
    calls.SetFileInformationByHandle = std::move(replacement.SetFileInformationByHandle);
}

ScopedSystemCalls::~ScopedSystemCalls() { calls_in_use() = std::move(previous_); }

}  // namespace windows
namespace windows_internal {

using win32::Handle;

Result<void> failed(DWORD code) { return system_failure(static_cast<int>(code)); }
Result<void> last_failed() { return failed(GetLastError()); }

bool has_nul(const NativePath& path) { return path.find(L'\0') != NativePath::npos; }

NativePath final_path(HANDLE h) {
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  // The loop grows the buffer until the path fits.
  NativePath out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), kFlags);
    // Zero is failure; the empty result tells callers the system cannot say.
    if (n == 0) return {};
    // On success n excludes the terminator. For example, a 300-character path against a 260-wide
    // buffer first returns 301, so the buffer becomes 301; the second call returns 300, and the
    // result is cut to that.
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    // Too small: n is the size needed, terminator included.
    out.assign(n, L'\0');
  }
}
Handle open_following_links(const NativePath& path) {
  return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}
DWORD hold_folder(const NativePath& path, Handle* out) {
  if (path.empty() || has_nul(path)) return ERROR_INVALID_NAME;
  Handle h(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // The reparse point is not followed, and the attributes are read from the open handle, so the
  // entry checked is the one held.
  if (!h) return GetLastError();
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag))
    return GetLastError();
  // The directory test comes first, so a reparse point that is not a folder reports
  // ERROR_DIRECTORY.
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_CANT_ACCESS_FILE;
  *out = std::move(h);
  return 0;
}
}  // namespace windows_internal

namespace {

using windows_internal::failed;
using windows_internal::has_nul;

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

NativePath from_utf8(std::string_view utf8) {
  NativePath out;
  // No code point needs more UTF-16 units than UTF-8 bytes, so this reserve is never too small.
  out.reserve(utf8.size());
  for (char32_t c : text::decode_utf8(utf8)) {
    if (c < 0x10000) {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      // For example, U+1F600 becomes 0xF600, giving a high unit of 0xD800 + 0x3D = 0xD83D and a
      // low unit of 0xDC00 + 0x200 = 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

// Appends to out. It returns false when any unpaired surrogate was written as the replacement
// character.
bool append_text(std::string& out, NativeView name) {
  bool whole = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (is_high_surrogate(c) && i + 1 < name.size() && is_low_surrogate(name[i + 1])) {
      // This reverses from_utf8: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      const char32_t scalar = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                              (static_cast<char32_t>(name[i + 1]) - 0xDC00);
      text::append_utf8(out, scalar);
      ++i;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      text::append_utf8(out, text::kReplacement);
      whole = false;
    } else {
      text::append_utf8(out, static_cast<char32_t>(c));
    }
  }
  return whole;
}

std::string to_utf8(const NativePath& path) {
  std::string out;
  out.reserve(path.size());
  // The flag is dropped, so unpaired surrogates come out as replacement characters.
  append_text(out, path);
  return out;
}

std::string error_text(int code) {
  wchar_t* buffer = nullptr;
  // The system's message table in its default language; inserts are left
  // as they stand, since no arguments go with a bare code.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u32string message;
  // Decoding to code points lets trailing white space, such as the line break system messages
  // usually end with, be trimmed per character.
  if (n != 0 && buffer) message = text::decode_utf8(to_utf8(NativePath(buffer, n)));
  // The system allocated the buffer, so it goes back through LocalFree.
  if (buffer) LocalFree(buffer);
  while (!message.empty() && text::is_white_space(message.back())) message.pop_back();
  std::string out = message.empty() ? std::string("Unknown error") : text::encode_utf8(message);
  // For example, code 2 gives "<message> (os error 2)".
  return out + " (os error " + std::to_string(static_cast<unsigned>(code)) + ")";
}

ErrorKind error_kind(int code) {
  // Only these four codes get a specific kind; everything else is kOther.
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorKind::kAlreadyExists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrorKind::kNotFound;
    default:
      return ErrorKind::kOther;
  }
}

std::string out_of_memory_text() { return error_text(ERROR_NOT_ENOUGH_MEMORY); }

namespace {

// The largest measure of any text error_text gives. The system's error codes
// run from 0 to 15999; the file calls report nothing beyond.
std::size_t longest_error_text(std::size_t (*measure)(std::string_view text)) {
  std::size_t size = 0;
  // This formats 15999 messages, once per MoveErrorBound built; code 0 is skipped.
  for (int code = 1; code < 16000; ++code) size = std::max(size, measure(error_text(code)));
  return size;
}

}  // namespace

MoveErrorBound::MoveErrorBound(std::size_t (*measure)(std::string_view text))
    : measure_(measure), longest_error_text_(longest_error_text(measure)) {}

// No move here goes through a temporary name: the error is the system's.
std::size_t MoveErrorBound::operator()(std::string_view, std::string_view) const {
  // The bound does not depend on either name.
  return longest_error_text_;
}
Result<void> create_folders(const NativePath& path) {
  if (path.empty() || has_nul(path)) return failed(ERROR_INVALID_NAME);
  // Folders from the first missing one down to `path`.
  std::vector<NativePath> missing;
  NativePath current = path;
  for (;;) {
    // The path is climbed upward: each level that fails with path-not-found is recorded, and its
    // parent is tried next.
    if (CreateDirectoryW(current.c_str(), nullptr)) break;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(current.c_str());
      // An entry of that name that is not a folder fails with ERROR_ALREADY_EXISTS.
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failed(error);
      break;
    }
    if (error != ERROR_PATH_NOT_FOUND) return failed(error);
    const NativePath parent(parent_path(current));
    // Running out of parents without creating anything fails with path-not-found.
    if (parent.empty() || parent == current) return failed(error);
    missing.push_back(current);
    current = parent;
  }
  // The recorded folders are created top-down. For example, with only C:\a present, C:\a\b\c
  // fails, so it is recorded; C:\a\b is then created, then C:\a\b\c.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (CreateDirectoryW(it->c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(it->c_str());
    // A folder another process created in between counts as success.
    if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return failed(error);
  }
  return {};
}

NativePath current_directory() {
  // If the system cannot report the directory after four tries, the result is ".".
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The size asked for includes the terminator, while a successful n excludes it.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) break;
    NativePath out(size, L'\0');
    const DWORD n = GetCurrentDirectoryW(size, out.data());
    if (n == 0) break;
    // Another thread changed it in between to a longer path: ask again.
    if (n >= size) continue;
    out.resize(n);
    return out;
  }
  return L".";
}
}  // namespace clarimo::fs

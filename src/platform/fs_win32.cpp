#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/fs_win32_calls.hpp"
#include "platform/handle_win32.hpp"
#include "platform/text.hpp"

namespace clarimo::fs {
namespace windows {
namespace {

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
  static SystemCalls calls = real_system_calls();
  return calls;
}

}  // namespace

const SystemCalls& system_calls() { return calls_in_use(); }

ScopedSystemCalls::ScopedSystemCalls(SystemCalls replacement) : previous_(calls_in_use()) {
  SystemCalls& calls = calls_in_use();
  if (replacement.MoveFileExW) calls.MoveFileExW = std::move(replacement.MoveFileExW);
  if (replacement.CreateFileW) calls.CreateFileW = std::move(replacement.CreateFileW);
  if (replacement.SetFileInformationByHandle)
    calls.SetFileInformationByHandle = std::move(replacement.SetFileInformationByHandle);
}

ScopedSystemCalls::~ScopedSystemCalls() { calls_in_use() = std::move(previous_); }

}  // namespace windows

namespace {

using win32::Handle;

// mingw-w64's headers declare the extended rename class and its flag only for
// newer _WIN32_WINNT targets than the one this build names; the values are
// fixed by the Windows API (FILE_INFO_BY_HANDLE_CLASS 22, and the flag of
// FILE_RENAME_INFO's Flags member).
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenamePosixSemantics = 0x00000002;
// Reparse tags of name surrogates (symbolic links, junctions) carry this bit.
constexpr DWORD kNameSurrogateBit = 0x20000000;

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

Result<void> failed(DWORD code) {
  return Result<void>::failure(error_text(static_cast<int>(code)));
}
Result<void> last_failed() { return failed(GetLastError()); }

bool has_nul(const NativePath& path) { return path.find(L'\0') != NativePath::npos; }

// The final path of an open entry as the system reports it: every link
// resolved, names in their on-disk case, with the \\?\ (or \\?\UNC\) prefix.
// Empty when the system cannot tell.
NativePath final_path(HANDLE h) {
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  NativePath out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), kFlags);
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    // Too small: n is the size needed, terminator included.
    out.assign(n, L'\0');
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens an entry, or what a link at the path points to, for its attributes
// only, so that no other program's share mode stands in the way; folders
// included.
Handle open_following_links(const NativePath& path) {
  return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

NativePath from_utf8(std::string_view utf8) {
  NativePath out;
  out.reserve(utf8.size());
  for (char32_t c : text::decode_utf8(utf8)) {
    if (c < 0x10000) {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

bool append_text(std::string& out, NativeView name) {
  bool whole = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (is_high_surrogate(c) && i + 1 < name.size() && is_low_surrogate(name[i + 1])) {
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
  if (n != 0 && buffer) message = text::decode_utf8(to_utf8(NativePath(buffer, n)));
  if (buffer) LocalFree(buffer);
  while (!message.empty() && text::is_white_space(message.back())) message.pop_back();
  std::string out = message.empty() ? std::string("Unknown error") : text::encode_utf8(message);
  return out + " (os error " + std::to_string(static_cast<unsigned>(code)) + ")";
}

std::string out_of_memory_text() { return error_text(ERROR_NOT_ENOUGH_MEMORY); }

// The Windows mover never leaves an entry under a temporary name.
std::size_t longest_move_error_text_size(std::size_t) { return longest_error_text_size(); }

namespace {

// The largest measure of any text error_text gives. The system's error codes
// run from 0 to 15999; the file calls report nothing beyond.
std::size_t longest_error_text(std::size_t (*measure)(std::string_view text)) {
  std::size_t size = 0;
  for (int code = 1; code < 16000; ++code) size = std::max(size, measure(error_text(code)));
  return size;
}

std::size_t text_size(std::string_view text) { return text.size(); }

}  // namespace

// No move here goes through a temporary name: the error is the system's.
std::size_t longest_move_error_text_size(std::size_t,
                                         std::size_t (*measure)(std::string_view text)) {
  return longest_error_text(measure);
}

std::size_t longest_error_text_size() {
  static const std::size_t longest = longest_error_text(&text_size);
  return longest;
}

FolderListing list_folder(const NativePath& folder) {
  FolderListing listing;
  // Windows names are compared without regard to case, so a listing never
  // vouches for what a lookup of a name finds: the system is asked.
  listing.exact_lookups = false;
  if (has_nul(folder)) {
    listing.error = error_text(ERROR_INVALID_NAME);
    return listing;
  }
  const NativePath pattern = join(folder, L"*");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // What an empty drive root answers: no entry matches at all.
    if (error != ERROR_FILE_NOT_FOUND) listing.error = error_text(static_cast<int>(error));
    return listing;
  }
  for (;;) {
    const wchar_t* name = data.cFileName;
    if (!(name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0')))) {
      const DWORD attributes = data.dwFileAttributes;
      // A name surrogate (symbolic link, junction) is a file to the walk,
      // whatever it points to; other reparse points are what their
      // attributes say.
      const bool is_link =
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (data.dwReserved0 & kNameSurrogateBit);
      const bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !is_link;
      listing.entries.push_back({NativePath(name), is_folder, is_link});
    }
    if (!FindNextFileW(find, &data)) {
      const DWORD error = GetLastError();
      // A failure part-way leaves the listing short: it must not pass for
      // whole.
      if (error != ERROR_NO_MORE_FILES) listing.error = error_text(static_cast<int>(error));
      break;
    }
  }
  FindClose(find);
  return listing;
}

namespace {

// Opens a folder of the tree to hold it: not following a reparse point, and
// with read and write sharing only, so that no one may rename or remove the
// folder, or any folder above it, while it is held. The handle asks for more
// than attributes, since an open for attributes alone takes no part in
// sharing. 0, or the system's error; a link or junction in place of the
// folder is refused.
DWORD hold_folder(const NativePath& path, Handle* out) {
  if (path.empty() || has_nul(path)) return ERROR_INVALID_NAME;
  Handle h(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return GetLastError();
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag))
    return GetLastError();
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_CANT_ACCESS_FILE;
  *out = std::move(h);
  return 0;
}

}  // namespace

// The system lists by path, and holding the root without delete sharing
// keeps every path below it running through the held root: the walk lists
// each folder by its path, as the listing calls take it.
struct HeldRoot::State {
  NativePath path;
  Handle handle;
};

HeldRoot::HeldRoot(NativePath canonical) : state_(std::make_unique<State>()) {
  state_->path = std::move(canonical);
}
HeldRoot::HeldRoot(HeldRoot&& other) noexcept = default;
HeldRoot& HeldRoot::operator=(HeldRoot&& other) noexcept = default;
HeldRoot::~HeldRoot() = default;

const NativePath& HeldRoot::path() const { return state_->path; }

void HeldRoot::release_folders() {}

FolderListing list_held(HeldRoot& root, const NativePath& folder, std::size_t depth) {
  HeldRoot::State& s = *root.state_;
  if (depth == 0 && !s.handle) {
    if (const DWORD error = hold_folder(s.path, &s.handle)) {
      FolderListing listing;
      listing.error = error_text(static_cast<int>(error));
      return listing;
    }
  }
  if (!s.handle) {
    FolderListing listing;
    listing.error = error_text(ERROR_INVALID_HANDLE);
    return listing;
  }
  return list_folder(folder);
}

std::optional<NativePath> canonical_folder(const NativePath& path) {
  // The system takes paths as C strings: a NUL would silently cut the path.
  if (path.empty() || has_nul(path)) return std::nullopt;
  const Handle h = open_following_links(path);
  if (!h) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  NativePath out = final_path(h.get());
  if (out.empty()) return std::nullopt;
  return out;
}

bool exists(const NativePath& path) {
  if (path.empty() || has_nul(path)) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  // The attributes are the link's own: whether what it points to exists
  // takes an open that follows it.
  return static_cast<bool>(open_following_links(path));
}

// The system looks names up by path, not relative to an open folder: the
// probe keeps the folder's path.
FolderProbe::FolderProbe(const NativePath& folder) : folder_(folder) {}

// The held root keeps every path below it running through it.
FolderProbe::FolderProbe(const HeldRoot& root, const NativePath& folder) {
  if (root.state_->handle && folder.starts_with(root.state_->path)) folder_ = folder;
}

FolderProbe::~FolderProbe() = default;

bool FolderProbe::exists(const NativePath& name) const {
  if (folder_.empty() || name.empty() || name.find_first_of(L"\\/") != NativePath::npos)
    return false;
  return fs::exists(join(folder_, name));
}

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

Result<void> move_no_replace(const NativePath& from, const NativePath& to) {
  const std::size_t slash = from.rfind(L'\\');
  if (slash == NativePath::npos || to.rfind(L'\\') != slash || to.compare(0, slash, from, 0, slash))
    return failed(ERROR_INVALID_NAME);
  TreeMover mover(NativePath(parent_path(from)));
  return mover.move(from, to.substr(slash + 1));
}

Result<void> create_folders(const NativePath& path) {
  if (path.empty() || has_nul(path)) return failed(ERROR_INVALID_NAME);
  // Folders from the first missing one down to `path`.
  std::vector<NativePath> missing;
  NativePath current = path;
  for (;;) {
    if (CreateDirectoryW(current.c_str(), nullptr)) break;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(current.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failed(error);
      break;
    }
    if (error != ERROR_PATH_NOT_FOUND) return failed(error);
    const NativePath parent(parent_path(current));
    if (parent.empty() || parent == current) return failed(error);
    missing.push_back(current);
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (CreateDirectoryW(it->c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(it->c_str());
    if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return failed(error);
  }
  return {};
}

NativePath current_directory() {
  for (int attempt = 0; attempt < 4; ++attempt) {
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
  if (handle_ == -1) return Result<NativePath>::failure(error_text(ERROR_INVALID_HANDLE));
  const HANDLE h = NewFileAccess::handle(*this);
  const Result<NativePath> missing = Result<NativePath>::failure(error_text(ERROR_FILE_NOT_FOUND));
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
  if (auto closed = other.close(); !closed.ok()) return Result<NativePath>::failure(closed.error());
  if (!windows::system_calls().MoveFileExW(source->c_str(), target->c_str(),
                                           MOVEFILE_REPLACE_EXISTING))
    return Result<NativePath>::failure(error_text(static_cast<int>(GetLastError())));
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

CreateOutcome create_new_file(const NativePath& path) {
  CreateOutcome outcome;
  if (path.empty() || has_nul(path)) {
    outcome.error = error_text(ERROR_INVALID_NAME);
    return outcome;
  }
  // DELETE so that discard can remove exactly this file; delete sharing so
  // that the folders above it can still be renamed while it is open.
  const HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    outcome.already_exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    outcome.error = error_text(static_cast<int>(error));
    return outcome;
  }
  outcome.file = NewFileAccess::make(h, path);
  return outcome;
}

}  // namespace clarimo::fs

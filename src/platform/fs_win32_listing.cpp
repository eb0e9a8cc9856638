#include <windows.h>

#include <cstring>
#include <string>

#include "platform/fs.hpp"
#include "platform/fs_win32_internal.hpp"
#include "platform/handle_win32.hpp"
#include "platform/text.hpp"

namespace clarimo::fs {
namespace {

using win32::Handle;
using windows_internal::final_path;
using windows_internal::has_nul;
using windows_internal::hold_folder;
using windows_internal::open_following_links;

// Reparse tags of name surrogates (symbolic links, junctions) carry this bit.
constexpr DWORD kNameSurrogateBit = 0x20000000;

}  // namespace

Result<FolderListing> list_folder(const NativePath& folder) {
  FolderListing listing;
  // Windows names are compared without regard to case, so a listing never
  // vouches for what a lookup of a name finds: the system is asked.
  listing.exact_lookups = false;
  if (has_nul(folder)) return system_failure<FolderListing>(ERROR_INVALID_NAME);
  const NativePath pattern = join(folder, L"*");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // What an empty drive root answers: no entry matches at all.
    if (error != ERROR_FILE_NOT_FOUND)
      return system_failure<FolderListing>(static_cast<int>(error));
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
      if (error != ERROR_NO_MORE_FILES) {
        FindClose(find);
        return system_failure<FolderListing>(static_cast<int>(error));
      }
      break;
    }
  }
  FindClose(find);
  return listing;
}
HeldRoot::HeldRoot(NativePath canonical) : state_(std::make_unique<State>()) {
  state_->path = std::move(canonical);
}
HeldRoot::HeldRoot(HeldRoot&& other) noexcept = default;
HeldRoot& HeldRoot::operator=(HeldRoot&& other) noexcept = default;
HeldRoot::~HeldRoot() = default;

const NativePath& HeldRoot::path() const { return state_->path; }

void HeldRoot::release_folders() {}

Result<FolderListing> list_held(HeldRoot& root, const NativePath& folder, std::size_t depth) {
  HeldRoot::State& s = *root.state_;
  if (depth == 0 && !s.handle) {
    if (const DWORD error = hold_folder(s.path, &s.handle))
      return system_failure<FolderListing>(static_cast<int>(error));
  }
  if (!s.handle) return system_failure<FolderListing>(ERROR_INVALID_HANDLE);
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
}  // namespace clarimo::fs

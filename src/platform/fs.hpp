// The file system as the back end sees it: folder listings, the canonical
// form of a folder, existence, moves that never replace, folders and new
// files. Paths stay in the system's native form (NativePath) for every call;
// texts for records come from to_utf8. Every failure of the system comes back
// as its error text, formed once here: the system's message, then
// " (os error N)".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clarimo::fs {

// A path or a name as the system takes it.
using NativePath = std::filesystem::path::string_type;

// The separator that joins the components of native paths and of the path
// texts in records.
inline constexpr char kSeparatorText = '/';

// The native form of a UTF-8 text. Bytes that are not valid UTF-8 stay as
// they are where the system names entries by bytes.
NativePath from_utf8(std::string_view utf8);

// The UTF-8 text of a native path or name, every invalid sequence replaced by
// U+FFFD.
std::string to_utf8(const NativePath& path);

// Appends the UTF-8 text of a native name to `out`, as to_utf8 gives it.
// Returns whether from_utf8 of that text gives the native name back, that is
// whether nothing had to be replaced.
bool append_text(std::string& out, std::basic_string_view<NativePath::value_type> name);

// `folder` and `name` with one separator between them, none added after a
// folder that already ends with one.
NativePath join(const NativePath& folder, const NativePath& name);
std::string join_text(std::string_view folder, std::string_view name);

// Whether the text is an absolute path of this system.
bool is_absolute_path_text(std::string_view path);

// The error text of a system error code: "<message> (os error <code>)".
std::string error_text(int code);

struct FolderEntry {
  NativePath name;
  // A folder that the walk may enter. A link is never a folder, whatever it
  // points to.
  bool is_folder = false;
  // A symbolic link (or junction): what a lookup of its name finds depends
  // on what it points to.
  bool is_link = false;
};

struct FolderListing {
  std::vector<FolderEntry> entries;
  std::string error;  // empty when the folder could be opened
  // Whether a lookup of a name in this folder finds exactly the listed entry
  // of that name, byte for byte, and nothing else: the file system is one
  // known to tell letter case apart, the folder is not marked to fold case,
  // and this process may look names up in it. False when that is not known;
  // the answer for a listed link is still for the system to give.
  bool exact_lookups = false;
};

// The entries of a folder (never "." or ".."), in the order in which the
// system lists them, read in one pass. `error` is the error text when the
// folder cannot be opened; a read error after that ends the list quietly
// with the entries read so far.
FolderListing list_folder(const NativePath& folder);

// The canonical path of an existing folder: absolute, every link resolved.
// Empty when the path cannot be resolved or does not name a folder.
std::optional<NativePath> canonical_folder(const NativePath& path);

// Whether an entry exists at the path, following links. Any failure of the
// query counts as absence.
bool exists(const NativePath& path);

// Existence questions about names in one folder, each answered with one
// lookup relative to the open folder instead of a walk down the whole path.
// Closed when the object goes.
class FolderProbe {
 public:
  explicit FolderProbe(const NativePath& folder);
  FolderProbe(const FolderProbe&) = delete;
  FolderProbe& operator=(const FolderProbe&) = delete;
  ~FolderProbe();

  // Whether an entry of that name exists in the folder, following links.
  // Any failure, the folder's own included, counts as absence.
  bool exists(const NativePath& name) const;

 private:
  std::intptr_t handle_ = -1;
};

// Moves the entry at `from` to `to` in one step, never replacing an entry
// that exists at `to`: then, as for every other refusal, the error text.
// Empty on success.
std::optional<std::string> move_no_replace(const NativePath& from, const NativePath& to);

// Creates the folder and its missing parents; a folder that exists is used
// as it is. Empty on success, else the error text.
std::optional<std::string> create_folders(const NativePath& path);

// The process's current directory; "." when it cannot be read.
NativePath current_directory();

// A file that this process created and that no one had before. Closed when
// the object goes.
class NewFile {
 public:
  NewFile() = default;
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Writes all bytes at the current end. Empty on success, else the error
  // text.
  std::optional<std::string> write_all(std::string_view bytes);
  // Closes the file, reporting a failure to flush it. Empty on success.
  std::optional<std::string> close();

 private:
  friend struct NewFileAccess;
  std::intptr_t handle_ = -1;
};

// Outcome of create_new_file: the file, or why there is none. `already_exists`
// tells a taken name apart from the other failures.
struct CreateOutcome {
  NewFile file;
  std::string error;  // empty on success
  bool already_exists = false;
};

// Creates the file exclusively: fails when any entry exists under the path.
CreateOutcome create_new_file(const NativePath& path);

}  // namespace clarimo::fs

// The file system as the back end sees it: folder listings, the canonical
// form of a folder, existence, moves that never replace, folders and new
// files. Paths stay in the system's native form (NativePath) for every call;
// texts for records come from to_utf8. Every failure of the system comes back
// as its error, formed once here from the system's code: the text is the
// system's message, then " (os error N)"; the kind tells a taken name and a
// missing entry apart from the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path.hpp"
#include "platform/result.hpp"

namespace clarimo::fs {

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

// The error text of a system error code: "<message> (os error <code>)", the
// message as valid UTF-8 (invalid sequences replaced by U+FFFD) whatever the
// locale's encoding.
std::string error_text(int code);

// The kind of a system error code: kAlreadyExists for a taken name (EEXIST;
// ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS), kNotFound for a missing entry
// (ENOENT; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND), kOther for the rest.
ErrorKind error_kind(int code);

// The failure of a system error code: its error_text and its error_kind.
template <typename T = void>
Result<T> system_failure(int code) {
  return Result<T>::failure(error_text(code), error_kind(code));
}

// The error text of the system's code for memory that cannot be had
// (ENOMEM, ERROR_NOT_ENOUGH_MEMORY).
std::string out_of_memory_text();

// The bound of the error text of one failed move of TreeMover, in the terms
// of `measure`, a size of texts that adds up over their concatenation and
// gives every hexadecimal digit the same (as the size of a text escaped for
// JSON does), as tight as the move allows: the largest measure of the error
// text of a failed move of the entry whose name's text is `old_name` to the
// new name whose text is `new_name`. The system's error texts are measured
// once, when the object is made.
class MoveErrorBound {
 public:
  explicit MoveErrorBound(std::size_t (*measure)(std::string_view text));
  std::size_t operator()(std::string_view old_name, std::string_view new_name) const;

 private:
  std::size_t (*measure_)(std::string_view text);
  std::size_t longest_error_text_;  // of error_text, for any code
};

struct FolderEntry {
  NativePath name;
  // A folder that the walk may enter. A link is never a folder, whatever it
  // points to.
  bool is_folder = false;
  // A symbolic link (or junction): what a lookup of its name finds depends
  // on what it points to.
  bool is_link = false;
};

class TreeMover;
class FolderProbe;
class HeldRoot;

struct FolderListing {
  std::vector<FolderEntry> entries;
  // Whether a lookup of a name in this folder finds exactly the listed entry
  // of that name, byte for byte, and nothing else: the file system is one
  // known to tell letter case apart, the folder is not marked to fold case,
  // and this process may look names up in it. False when that is not known;
  // the answer for a listed link is still for the system to give.
  bool exact_lookups = false;
};

// The entries of a folder (never "." or ".."), in the order in which the
// system lists them, read in one pass to the folder's end. Fails with the
// system's error when the folder cannot be opened or when reading it fails
// part-way: a listing that is not whole is never given.
Result<FolderListing> list_folder(const NativePath& folder);

// The root of a scan, held open from the moment the scan has resolved its
// path until the last move of the apply that scanned it, so that the walk
// lists, and every move renames, in the one folder that was resolved, whatever
// happens to its path meanwhile:
// - The root is opened once, by its canonical path, without following a link
//   at the last component (the canonical path has none). Nothing opens the
//   root or a folder above it by path again.
// - The walk lists each folder through its parent's handle: `list_held`
//   opens a folder's name beneath the folder listed before it on the way
//   down (never following a link), not by its whole path. Only a bounded
//   number of the folders on that way stay open; one whose handle was
//   dropped is opened again beneath the deepest one still open.
// - TreeMover, made from the held root, resolves every move beneath it.
// On Windows the root is held without delete sharing, so that neither it nor
// any folder above it can be renamed, removed or swapped while it is held,
// and the walk lists by path below it, as the system lists by path.
// Closed when the object goes; the object must outlive the movers made from
// it.
class HeldRoot {
 public:
  // Holds nothing yet: `canonical` is opened by the first listing of depth 0.
  explicit HeldRoot(NativePath canonical);
  HeldRoot(HeldRoot&& other) noexcept;
  HeldRoot& operator=(HeldRoot&& other) noexcept;
  HeldRoot(const HeldRoot&) = delete;
  HeldRoot& operator=(const HeldRoot&) = delete;
  ~HeldRoot();

  // The canonical path it was opened by.
  const NativePath& path() const;
  // Closes the folders below the root that listing kept open; the root
  // stays held.
  void release_folders();

 private:
  friend class TreeMover;
  friend class FolderProbe;
  friend Result<FolderListing> list_held(HeldRoot& root, const NativePath& folder,
                                         std::size_t depth);
  struct State;
  std::unique_ptr<State> state_;
};

// Lists `folder`, `depth` levels below the held root (0: the root itself,
// whose first listing opens it), as list_folder does. `folder` is the path
// that joins the root's path with the names of the folders on the way; the
// folder of depth d is opened beneath the one of depth d - 1 listed last, so
// the walk must list a folder's parent before it (as a walk in pre-order
// does). A root that cannot be opened gives the error of a folder that cannot
// be listed, and stays unopened.
Result<FolderListing> list_held(HeldRoot& root, const NativePath& folder, std::size_t depth);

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
  // The folder at `folder`, a path below the held root (or the root's own
  // path), opened beneath the root without following a link, not by its
  // whole path. A root that is not open, or a path that does not lie below
  // it, gives a probe that finds nothing.
  FolderProbe(const HeldRoot& root, const NativePath& folder);
  FolderProbe(const FolderProbe&) = delete;
  FolderProbe& operator=(const FolderProbe&) = delete;
  ~FolderProbe();

  // Whether an entry of that name exists in the folder, following links.
  // Any failure, the folder's own included, counts as absence.
  bool exists(const NativePath& name) const;

 private:
  std::intptr_t handle_ = -1;
  NativePath folder_;  // where the system looks names up by path only
};

// Gives entries of one folder tree new names in their own folders. A move
// never replaces an entry and never reaches outside the tree:
// - The entry's folder is opened from the root without following a link at
//   any component, so a folder swapped for a link after the scan makes the
//   move fail with the system's error. The folder stays open for the next
//   moves in it.
// - The name is changed by the atomic no-replace rename where the file system
//   takes it. Where it does not (FAT, exFAT, NTFS through FUSE, network
//   shares), the new name is first taken by an empty placeholder created
//   exclusively (a file for a file, a folder for a folder), and the entry is
//   renamed onto that placeholder, which replaces only what the move itself
//   made; the placeholder is removed when that rename fails.
// - A new name that differs from the old one in ASCII letter case only, and
//   that the file system reports as taken while the folder lists no entry of
//   exactly that name, names the entry itself on a case-insensitive file
//   system: the entry is renamed directly, or, where a direct rename keeps
//   the old letter case, through a temporary name in the same folder, moved
//   back when the second step fails.
// What a folder showed of these behaviours is remembered while it is open.
// Folders that leave the tree: the entry's folder is opened beneath the
// root's handle, never by its path, and before each move in it the mover
// checks that the folder's whole path (the root's path and the folder's
// below it) still finds that folder, and a folder deeper than the root's
// children is also found beneath the root again without following a link.
// Where not, the move fails with the system's error for a missing entry
// (or for what the lookup met), so an entry whose folder or root was moved
// elsewhere or swapped is never renamed at its new place, and the record
// never names an entry where it is not. A window of the few system calls
// between that check and the rename remains. On Windows the folders from the
// root down are held open without delete sharing instead, so that none of
// them, nor any folder above the root, can be renamed while they are held.
class TreeMover {
 public:
  // `root` is the canonical path of the tree, opened here. A root that
  // cannot be opened makes every move fail with that error.
  explicit TreeMover(const NativePath& root);
  // The tree of a scan's held root, which must outlive the mover. A root
  // that was never opened makes every move fail.
  explicit TreeMover(const HeldRoot& root);
  TreeMover(const TreeMover&) = delete;
  TreeMover& operator=(const TreeMover&) = delete;
  ~TreeMover();

  // Gives the entry at `from`, a path below the root, the name `new_name` in
  // its folder. Fails with the system's error text.
  Result<void> move(const NativePath& from, const NativePath& new_name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Creates the folder and its missing parents; a folder that exists is used
// as it is. Fails with the error text.
Result<void> create_folders(const NativePath& path);

// The process's current directory; "." when it cannot be read.
NativePath current_directory();

// Bytes followed by a run of spaces: a piece of what NewFile::write_at
// writes, the spaces made by the writer instead of held by the caller.
struct FilePiece {
  std::string_view bytes;
  std::size_t spaces = 0;
};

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

  // Writes all bytes at the current end. Fails with the error text.
  Result<void> write_all(std::string_view bytes);
  // Writes the pieces one after another from `offset`, by one system call
  // wherever the system takes a list of buffers and the pieces are not
  // larger than one call takes, so that a process killed meanwhile leaves
  // either all of them or none on disk (bar the kernel cutting a very
  // large write short). Writing within the file's size takes no further
  // room; beyond its end it grows the file, and a full disk fails here.
  // Fails with the error text.
  Result<void> write_at(std::uint64_t offset, std::span<const FilePiece> pieces);
  // Writes the pieces as write_at does, but in calls of which none crosses a
  // boundary of the system's memory pages, so that a process killed meanwhile
  // may leave any prefix of them. For a file that many small writes go into
  // later: the system's cache then holds it in pages of their own size, and a
  // small write costs what a small write costs (after one large write, a
  // small one into the large cache page costs several times as much on
  // Linux's ext4). Fails with the error text.
  Result<void> write_at_by_pages(std::uint64_t offset, std::span<const FilePiece> pieces);
  // Cuts the file to `size` bytes. Fails with the error text.
  Result<void> truncate(std::uint64_t size);
  // Takes the room for the file's first `size` bytes, so that writing them
  // later needs no more; what they hold until then is not said (zeros or
  // spaces). A full disk fails here. Fails with the error text.
  Result<void> reserve(std::uint64_t size);
  // Puts this file in the place of `other` by one rename over the path that
  // names `other` now, so that a reader of that path finds one of the two
  // files whole, never a mix; `other` is closed before the rename (a file
  // system may keep a file replaced while open under a name of its own).
  // Where no path names `other`
  // any more (removed, or another file took its place), nothing is renamed
  // and it fails with the system's error text for a missing file; a window
  // of the few system calls between that check and the rename remains.
  // Returns the path, which names this file from then on.
  Result<NativePath> take_place_of(NewFile& other);
  // The path that names this file now: after a folder above it was renamed,
  // the path under the new name. Fails with the system's error text for a
  // missing file when no path names it any more: the file was removed, or
  // another one took its place.
  Result<NativePath> locate() const;
  // Closes the file and removes it, if its path still names it.
  void discard();
  // Closes the file, reporting a failure to flush it as its error text.
  Result<void> close();

 private:
  friend struct NewFileAccess;
  std::intptr_t handle_ = -1;
  NativePath path_;
};

// Creates the file exclusively: fails when any entry exists under the path,
// with the kind kAlreadyExists, or with the system's error otherwise.
Result<NewFile> create_new_file(const NativePath& path);

}  // namespace clarimo::fs

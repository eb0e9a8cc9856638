// The folder walk: the one place where the scan learns what exists on disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "core/scan_table.hpp"
#include "platform/fs.hpp"

namespace clarimo {

// What the walk produces: the items in walk order and, at the same index, the
// native path of each item's entry exactly as the listing named it. The item
// texts are UTF-8 with invalid sequences replaced; the native path is what
// reaches the entry whatever its name.
struct WalkOutput {
  std::vector<ScanItem> items;
  std::vector<fs::NativePath> native_paths;
};

// How the walk lists one folder: `folder`, `depth` levels below `root`
// (0 for the root itself); fs::list_held outside tests, which opens each
// folder beneath the one above it.
using ListFolderFn = fs::FolderListing (*)(fs::HeldRoot& root, const fs::NativePath& folder,
                                           std::size_t depth);

// Lists the held `root` (opening it, when it is not yet open) and, as `options` allow
// (ignoreHiddenSystem, filesOnly, ignoreSubfolders), its subfolders, appending one item per
// admitted entry to `out` in pre-order: a folder's item comes before everything inside it, and a
// folder's whole content before its next sibling. Entries come in the order the listing gives them;
// ids count from 1 with no gaps. Links are files and never entered. The walk keeps its pending
// folders in a list of its own, so the depth of a tree is bounded by memory, not by the stack.
//
// Returns the error text of the first folder that cannot be opened; the walk
// stops there (the items gathered so far stay in `out`).
Result<void> walk_folder(fs::HeldRoot& root, const Options& options, WalkOutput& out,
                         ListFolderFn list = fs::list_held);
// The same walk of a root that no one holds after it: opened here, closed
// when the walk ends.
Result<void> walk_folder(const fs::NativePath& root, const Options& options, WalkOutput& out,
                         ListFolderFn list = fs::list_held);

// The same walk into the compact table: every listed folder with its whole
// listing (`folders`, `entries`, `native_names`, `lossy_names`) and the items
// in walk order (`items`, their entry, folder and listing only). The table's
// other fields are left as they are. Same errors as walk_folder.
Result<void> walk_table(fs::HeldRoot& root, const Options& options, ScanTable& table,
                        ListFolderFn list = fs::list_held);

// Whether `ignoreHiddenSystem` leaves out an entry of this name: one of the
// fixed system names (exact, with case), a name that begins with ".", or one
// that ends in ".tmp" or ".TMP".
bool is_ignored_name(std::string_view name);

}  // namespace clarimo

// The folder walk: the one place where the scan learns what exists on disk.
#pragma once

#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/records.hpp"
#include "core/scan_table.hpp"
#include "platform/fs.hpp"

namespace clarimo {

// Lists, by `env`'s list_held (which opens each folder beneath the one above
// it), the held `root` (opening it, when it is not yet open) and, as
// `options` allow (ignoreHiddenSystem, filesOnly, ignoreSubfolders), its
// subfolders into the compact table: every listed folder with its whole
// listing (`folders`, `entries`, `native_names`, `lossy_names`) and one item
// per admitted entry (`items`, their entry, folder and listing only), in
// pre-order: a folder's item comes before everything inside it, and a
// folder's whole content before its next sibling. Entries come in the order
// the listing gives them; ids (index + 1) have no gaps. Links are files and
// never entered. The walk keeps its pending folders in a list of its own, so
// the depth of a tree is bounded by memory, not by the stack. The table's
// other fields are left as they are.
//
// Returns the error text of the first folder that cannot be opened; the walk
// stops there (the items gathered so far stay in the table).
Result<void> walk_table(Env& env, fs::HeldRoot& root, const Options& options, ScanTable& table);

// Whether `ignoreHiddenSystem` leaves out an entry of this name: one of the
// fixed system names (exact, with case), a name that begins with ".", or one
// that ends in ".tmp" or ".TMP".
bool is_ignored_name(std::string_view name);

}  // namespace clarimo

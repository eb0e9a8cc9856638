// The scan in compact form: what the walk listed and what the stages made of
// it, as indices and views into one arena instead of ScanItem records with
// eight texts each. Every path text of an item is its folder's text joined
// with one name, so each folder's paths are made once and an item's are
// written out piece by piece.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "core/text_arena.hpp"
#include "platform/fs.hpp"
#include "platform/memory.hpp"

namespace clarimo {

inline constexpr std::uint32_t kNoIndex = std::numeric_limits<std::uint32_t>::max();

// The one warning of an item: its target exists as an entry that the scan
// does not list.
inline constexpr std::string_view kTargetExistsWarning = "Ya existe un elemento con ese nombre";

// One entry of a folder listing.
struct ListedEntry {
  std::string_view name;  // UTF-8 text, in the table's arena
  // Index in ScanTable::native_names when from_utf8(name) does not give the
  // entry's native name back (a name that is not valid UTF-8).
  std::uint32_t native = kNoIndex;
  bool is_folder = false;
  bool is_link = false;
  bool escape_free = false;  // holds no character that JSON escapes
};

// A folder that the walk listed; the root is folder 0. A folder comes after
// its parent.
struct ListedFolder {
  fs::NativePath native;
  std::string relative;  // "" for the root
  std::string path;      // the full path as text: the root joined with `relative`
  std::uint32_t parent = kNoIndex;
  std::uint32_t entry = kNoIndex;  // its entry in the parent's listing
  std::uint32_t item = kNoIndex;   // its own item, when it has one
  std::uint32_t first_entry = 0;   // its listing: entries [first, first + count)
  std::uint32_t entry_count = 0;
  bool exact_lookups = false;  // as fs::FolderListing says
  // Set by propose_paths: the folder's relative path with every component
  // written as proposed, and whether that differs from `relative`.
  std::string proposed;
  bool path_changed = false;
};

// One item, in walk order: id = index + 1.
struct TableItem {
  std::string_view suggested;  // set by propose_names, numbered by number_clashes
  std::uint32_t entry = kNoIndex;
  std::uint32_t folder = kNoIndex;   // the listed folder that holds it
  std::uint32_t listing = kNoIndex;  // its own listing, for a folder the walk entered
  // The item whose suggestion ends the proposed relative path: the item
  // itself, unless another item has the same path text (propose_paths).
  std::uint32_t last_part = kNoIndex;
  bool suggested_escape_free = false;
  bool changed = false;
  bool path_changed = false;
  bool length_trimmed = false;
  bool dedupe_numbered = false;
  bool target_taken = false;  // carries the warning kTargetExistsWarning
};

struct ScanTable {
  std::string root;  // the canonical root's text
  // The root that the walk listed, held open for the apply's moves (see
  // fs::HeldRoot); unopened in a table that no walk filled.
  fs::HeldRoot held_root{fs::NativePath()};
  Options options;  // normalised
  std::vector<ListedFolder> folders;
  // The two lists that grow with the number of entries.
  memory::LargeVector<ListedEntry> entries;
  memory::LargeVector<TableItem> items;
  std::vector<fs::NativePath> native_names;
  // Set when some entry's text does not give its native name back: then two
  // entries can share one path text, and the stages take the slow road that
  // goes by path text as the rules do.
  bool lossy_names = false;
  std::uint64_t change_count = 0;
  std::uint64_t blocked_count = 0;
  std::uint64_t notice_count = 0;
  // Starts with a large page: the names of a large scan fill it at once.
  TextArena texts{memory::kLargePage};
};

// The native name of a listed entry.
fs::NativePath native_name(const ScanTable& table, const ListedEntry& entry);

// The stages, in the order scan_folder runs them after the walk.
// The suggestion, `length_trimmed` and `changed` of every item.
void propose_names(ScanTable& table);
// Numbers clashing suggestions inside each folder group.
void number_clashes(ScanTable& table);
// Each folder's proposed relative path, each item's last part and
// `path_changed`.
void propose_paths(ScanTable& table);
// `target_taken` for each changed item whose target exists as an entry that
// the scan does not list. Where the folder's listing tells exactly which
// names exist, it answers; links and other folders are asked of the system.
void mark_taken_targets(ScanTable& table);
// The three counts.
void count_items(ScanTable& table);

// The native path of item `index`'s entry, as the walk found it.
fs::NativePath native_path(const ScanTable& table, std::size_t index);

// The reply of scan_folder: the ScanResult's compact result text, written
// straight from the table.
std::string write_scan_table(const ScanTable& table);

}  // namespace clarimo

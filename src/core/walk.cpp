/*
 * Builds a ScanTable from a held root by listing folders depth first. Each listing's entries are
 * appended as one contiguous range of table.entries, with their names copied into the table's
 * arena. A stack of cursors walks these ranges; each subfolder is listed as soon as it is reached
 * and pushed onto the stack, so its whole subtree is done before the parent's next entry. Items
 * point at their entry and folder, and folders that have an item point back at it.
 */
#include "core/walk.hpp"

#include <array>
#include <utility>

#include "core/json_writer.hpp"

namespace clarimo {
namespace {

// Names that is_ignored_name matches whole and case-sensitively.
constexpr std::array<std::string_view, 13> kIgnoredNames = {"Icon\r",
                                                            ".Trashes",
                                                            "Recovery",
                                                            ".DS_Store",
                                                            "Thumbs.db",
                                                            "Config.Msi",
                                                            "ehthumbs.db",
                                                            "desktop.ini",
                                                            "$RECYCLE.BIN",
                                                            ".Spotlight-V100",
                                                            ".TemporaryItems",
                                                            ".VolumeIcon.icns",
                                                            "System Volume Information"};

// A listed folder whose entries the walk is going through.
struct Cursor {
  std::uint32_t folder;
  std::uint32_t next;  // index in the table's entries
  std::size_t depth;   // below the root
};

// Appends a folder's listing to the table's entries, its names in the arena,
// and drops the listing.
void add_listing(ScanTable& table, ListedFolder& folder, fs::FolderListing listing,
                 std::string& scratch) {
  folder.first_entry = static_cast<std::uint32_t>(table.entries.size());
  folder.entry_count = static_cast<std::uint32_t>(listing.entries.size());
  folder.exact_lookups = listing.exact_lookups;
  for (fs::FolderEntry& listed : listing.entries) {
    scratch.clear();
    ListedEntry entry;
    // When the name cannot be written exactly as text, the entry's text is whatever append_text
    // wrote into scratch, and the native name is kept in native_names under entry.native, with
    // lossy_names set, so the entry can still be reached.
    if (!fs::append_text(scratch, listed.name)) {
      entry.native = static_cast<std::uint32_t>(table.native_names.size());
      table.native_names.push_back(std::move(listed.name));
      table.lossy_names = true;
    }
    entry.name = table.texts.copy(scratch);
    entry.is_folder = listed.is_folder;
    entry.is_link = listed.is_link;
    entry.escape_free = json_escape_free(entry.name);
    table.entries.push_back(entry);
  }
}

}  // namespace

bool is_ignored_name(std::string_view name) {
  for (std::string_view ignored : kIgnoredNames)
    if (name == ignored) return true;
  // Beyond the list, every name starting with a dot counts, as does any name ending in ".tmp" or
  // ".TMP"; a mixed-case ".Tmp" does not.
  if (!name.empty() && name.front() == '.') return true;
  return name.ends_with(".tmp") || name.ends_with(".TMP");
}

Result<void> walk_table(Env& env, fs::HeldRoot& root, const Options& options, ScanTable& table) {
  Result<fs::FolderListing> listing = env.list_held(root, root.path(), 0);
  // A root that cannot be listed fails before the table is touched.
  if (!listing.ok()) return Result<void>::failure(listing.error(), listing.kind());
  // Room for the first tens of thousands of entries in large pages from the
  // start: growing through small pages first would fault on each of them.
  table.entries.reserve(memory::kLargePage / sizeof(ListedEntry) + 1);
  table.items.reserve(memory::kLargePage / sizeof(TableItem) + 1);
  std::string scratch;
  ListedFolder& top = table.folders.emplace_back();
  top.native = root.path();
  top.path = fs::to_utf8(root.path());
  add_listing(table, top, std::move(*listing), scratch);

  // The root is folder 0, and its cursor starts at depth 0.
  std::vector<Cursor> pending{{0, table.folders[0].first_entry, 0}};
  while (!pending.empty()) {
    Cursor& cursor = pending.back();
    const std::uint32_t at = cursor.folder;
    const std::size_t depth = cursor.depth + 1;
    // A folder whose range is used up leaves the stack.
    if (cursor.next == table.folders[at].first_entry + table.folders[at].entry_count) {
      pending.pop_back();
      continue;
    }
    const std::uint32_t index = cursor.next++;
    // Taken as a copy, because add_listing below appends to table.entries, which may reallocate.
    const ListedEntry entry = table.entries[index];
    if (options.ignoreHiddenSystem && is_ignored_name(entry.name)) continue;
    // ignoreSubfolders drops a folder entirely: it gets no item and is not entered.
    if (entry.is_folder && options.ignoreSubfolders) continue;

    // Folders that filesOnly leaves without an item are still entered, so
    // that their files get items.
    const bool has_item = !(entry.is_folder && options.filesOnly);
    if (has_item) {
      TableItem& item = table.items.emplace_back();
      item.entry = index;
      item.folder = at;
    }
    if (!entry.is_folder) continue;
    // `cursor` is not used past this point: the pushes may move it.
    fs::NativePath native = fs::join(table.folders[at].native, native_name(table, entry));
    Result<fs::FolderListing> inner = env.list_held(root, native, depth);
    // A subfolder that cannot be listed ends the whole walk with its error.
    if (!inner.ok()) return Result<void>::failure(inner.error(), inner.kind());

    // The index the folder takes when it is pushed below; the item records it first.
    const auto inner_index = static_cast<std::uint32_t>(table.folders.size());
    ListedFolder folder;
    folder.native = std::move(native);
    const ListedFolder& parent = table.folders[at];
    // Relative paths are built from entry texts, so a lossy name shows its text form here while
    // native keeps the exact name.
    folder.relative = parent.relative.empty() ? std::string(entry.name)
                                              : fs::join_text(parent.relative, entry.name);
    folder.path = fs::join_text(table.folders[0].path, folder.relative);
    folder.parent = at;
    folder.entry = index;
    if (has_item) {
      // The item emplaced just above is the last one.
      folder.item = static_cast<std::uint32_t>(table.items.size() - 1);
      table.items.back().listing = inner_index;
    }
    add_listing(table, folder, std::move(*inner), scratch);
    table.folders.push_back(std::move(folder));
    // Example: a root listing [a, D, b], with D holding [x], yields the items a, D, x, b.
    pending.push_back({inner_index, table.folders[inner_index].first_entry, depth});
  }
  // Reached only when every folder was listed.
  root.release_folders();
  return {};
}

}  // namespace clarimo

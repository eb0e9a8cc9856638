/*
 * Builds a ScanTable in memory from relative paths, as a walk would leave it. Folder 0 is the
 * root. folder_at creates each missing folder of a path, parents first, each with an entry in its
 * parent's listing. add places one item under its folder, reusing the folder's entry for a folder
 * item and making a new entry for a file.
 */
#include "testing/core/scan_table_builder.hpp"

#include "core/json_writer.hpp"
#include "platform/fs.hpp"

namespace clarimo::testing {
namespace {

std::string_view last_component(std::string_view relative) {
  return relative.substr(fs::name_offset(relative));
}

}  // namespace

TableBuilder::TableBuilder(std::string root) {
  ListedFolder& top = table_.folders.emplace_back();
  top.native = fs::from_utf8(root);
  top.path = root;
  table_.root = std::move(root);
}

std::uint32_t TableBuilder::add_entry(std::uint32_t folder, std::string_view name, bool is_folder) {
  ListedEntry entry;
  // The name is copied into the table's own text store, so the entry does not depend on the
  // caller's text.
  entry.name = table_.texts.copy(name);
  entry.is_folder = is_folder;
  entry.escape_free = json_escape_free(entry.name);
  table_.entries.push_back(entry);
  ++table_.folders[folder].entry_count;
  return static_cast<std::uint32_t>(table_.entries.size() - 1);
}

std::uint32_t TableBuilder::folder_at(std::string_view relative) {
  // Example: with only the root listed, a path two folders deep makes the upper folder folder 1
  // under the root, then the lower one folder 2 under folder 1, and returns 2. A later call finds
  // folder 2 by its relative path.
  if (relative.empty()) return 0;
  for (std::size_t f = 1; f < table_.folders.size(); ++f)
    if (table_.folders[f].relative == relative) return static_cast<std::uint32_t>(f);
  const std::uint32_t parent = folder_at(fs::parent_text(relative));
  const std::uint32_t entry = add_entry(parent, last_component(relative), true);
  ListedFolder folder;
  folder.relative = std::string(relative);
  folder.path = fs::join_text(table_.root, relative);
  folder.native = fs::from_utf8(folder.path);
  folder.parent = parent;
  folder.entry = entry;
  table_.folders.push_back(std::move(folder));
  return static_cast<std::uint32_t>(table_.folders.size() - 1);
}

void TableBuilder::add(std::string_view relative, std::string_view suggested, EntryKind kind) {
  const std::uint32_t parent = folder_at(fs::parent_text(relative));
  TableItem item;
  item.folder = parent;
  const auto index = static_cast<std::uint32_t>(table_.items.size());
  if (kind == EntryKind::kFolder) {
    const std::uint32_t listing = folder_at(relative);
    table_.folders[listing].item = index;
    item.listing = listing;
    item.entry = table_.folders[listing].entry;
  } else {
    item.entry = add_entry(parent, last_component(relative), false);
  }
  const ListedEntry& entry = table_.entries[item.entry];
  item.changed = suggested != entry.name;
  // An unchanged item shares its entry's name instead of holding a second copy.
  item.suggested = item.changed ? table_.texts.copy(suggested) : entry.name;
  item.suggested_escape_free = json_escape_free(item.suggested);
  table_.items.push_back(item);
}

}  // namespace clarimo::testing

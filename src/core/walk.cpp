#include "core/walk.hpp"

#include <array>
#include <utility>

namespace clarimo {
namespace {

constexpr std::array<std::string_view, 13> kIgnoredNames = {
    "Icon\r",          ".Trashes",         "Recovery",   ".DS_Store",   "Thumbs.db",
    "Config.Msi",      "ehthumbs.db",      "desktop.ini", "$RECYCLE.BIN", ".Spotlight-V100",
    ".TemporaryItems", ".VolumeIcon.icns", "System Volume Information"};

// A folder that the walk has listed: where it is and what it holds, with the
// text of each entry's name at the same index.
struct ListedFolder {
  fs::NativePath native;
  std::string relative;  // "" for the root
  std::vector<fs::FolderEntry> entries;
  std::vector<std::string> names;
};

constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);

// An entry that gets an item: the folder that lists it, its index there and,
// for a folder that was listed in turn, the index of its own listing.
struct Admitted {
  std::size_t folder;
  std::size_t entry;
  std::size_t listing = kNotListed;
};

// A listed folder whose entries the walk is going through.
struct Cursor {
  std::size_t folder;
  std::size_t next = 0;
};

ListedFolder make_listed(fs::NativePath native, std::string relative, fs::FolderListing listing) {
  ListedFolder folder{std::move(native), std::move(relative), std::move(listing.entries), {}};
  folder.names.reserve(folder.entries.size());
  for (const fs::FolderEntry& entry : folder.entries) folder.names.push_back(fs::to_utf8(entry.name));
  return folder;
}

}  // namespace

bool is_ignored_name(std::string_view name) {
  for (std::string_view ignored : kIgnoredNames)
    if (name == ignored) return true;
  if (!name.empty() && name.front() == '.') return true;
  return name.ends_with(".tmp") || name.ends_with(".TMP");
}

std::optional<std::string> walk_folder(const fs::NativePath& root, const Options& options,
                                       WalkOutput& out, ListFolderFn list) {
  const std::string root_text = fs::to_utf8(root);
  fs::FolderListing listing = list(root);
  if (!listing.error.empty()) return listing.error;

  // First the listings and the entries that get items, in walk order; then
  // the items, all at once. Their number is known by then, so the item list
  // is made once at its size instead of being copied while it grows.
  std::vector<ListedFolder> listed;
  listed.push_back(make_listed(root, std::string(), std::move(listing)));
  std::vector<Admitted> admitted;
  std::optional<std::string> error;
  std::vector<Cursor> pending{{0}};
  while (!pending.empty() && !error) {
    Cursor& cursor = pending.back();
    const std::size_t at = cursor.folder;
    if (cursor.next == listed[at].entries.size()) {
      pending.pop_back();
      continue;
    }
    const std::size_t index = cursor.next++;
    const fs::FolderEntry& entry = listed[at].entries[index];
    const std::string& name = listed[at].names[index];
    if (options.ignoreHiddenSystem && is_ignored_name(name)) continue;
    if (entry.is_folder && options.ignoreSubfolders) continue;

    // Folders that filesOnly leaves without an item are still entered, so
    // that their files get items.
    const bool has_item = !(entry.is_folder && options.filesOnly);
    if (has_item) admitted.push_back({at, index});
    if (!entry.is_folder) continue;
    fs::NativePath native = fs::join(listed[at].native, entry.name);
    fs::FolderListing inner = list(native);
    if (!inner.error.empty()) {
      error = std::move(inner.error);
      break;
    }
    std::string relative =
        listed[at].relative.empty() ? name : fs::join_text(listed[at].relative, name);
    // `cursor`, `entry` and `name` are not used past this point: the pushes
    // may move them.
    if (has_item) admitted.back().listing = listed.size();
    pending.push_back({listed.size()});
    listed.push_back(make_listed(std::move(native), std::move(relative), std::move(inner)));
  }

  out.items.reserve(out.items.size() + admitted.size());
  out.native_paths.reserve(out.native_paths.size() + admitted.size());
  for (const Admitted& a : admitted) {
    ListedFolder& folder = listed[a.folder];
    const fs::FolderEntry& entry = folder.entries[a.entry];
    ScanItem item;
    item.id = static_cast<std::uint32_t>(out.items.size() + 1);
    item.type = entry.is_folder ? "folder" : "file";
    if (a.listing != kNotListed) {
      // A folder's paths were made when it was listed.
      item.relativePath = listed[a.listing].relative;
      out.native_paths.push_back(listed[a.listing].native);
    } else {
      item.relativePath = folder.relative.empty()
                              ? folder.names[a.entry]
                              : fs::join_text(folder.relative, folder.names[a.entry]);
      out.native_paths.push_back(fs::join(folder.native, entry.name));
    }
    item.sourcePath = fs::join_text(root_text, item.relativePath);
    item.name = std::move(folder.names[a.entry]);
    out.items.push_back(std::move(item));
  }
  return error;
}

}  // namespace clarimo

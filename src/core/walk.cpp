#include "core/walk.hpp"

#include <array>
#include <utility>

namespace clarimo {
namespace {

constexpr std::array<std::string_view, 13> kIgnoredNames = {
    "Icon\r",          ".Trashes",         "Recovery",   ".DS_Store",   "Thumbs.db",
    "Config.Msi",      "ehthumbs.db",      "desktop.ini", "$RECYCLE.BIN", ".Spotlight-V100",
    ".TemporaryItems", ".VolumeIcon.icns", "System Volume Information"};

// One folder whose listing the walk is going through.
struct PendingFolder {
  fs::NativePath native;
  std::string relative;  // "" for the root
  std::vector<fs::FolderEntry> entries;
  std::size_t next = 0;
};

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

  std::vector<PendingFolder> pending;
  pending.push_back({root, std::string(), std::move(listing.entries)});
  while (!pending.empty()) {
    PendingFolder& folder = pending.back();
    if (folder.next == folder.entries.size()) {
      pending.pop_back();
      continue;
    }
    fs::FolderEntry& entry = folder.entries[folder.next++];
    std::string name = fs::to_utf8(entry.name);
    if (options.ignoreHiddenSystem && is_ignored_name(name)) continue;
    if (entry.is_folder && options.ignoreSubfolders) continue;

    std::string relative =
        folder.relative.empty() ? name : fs::join_text(folder.relative, name);
    fs::NativePath native = fs::join(folder.native, entry.name);
    // Folders that filesOnly leaves without an item are still entered, so
    // that their files get items.
    if (!(entry.is_folder && options.filesOnly)) {
      ScanItem item;
      item.id = static_cast<std::uint32_t>(out.items.size() + 1);
      item.type = entry.is_folder ? "folder" : "file";
      item.sourcePath = fs::join_text(root_text, relative);
      item.name = std::move(name);
      if (entry.is_folder) {
        // Copies: the folder's own paths go on the pending list below.
        item.relativePath = relative;
        out.native_paths.push_back(native);
      } else {
        item.relativePath = std::move(relative);
        out.native_paths.push_back(std::move(native));
      }
      out.items.push_back(std::move(item));
    }
    if (!entry.is_folder) continue;
    fs::FolderListing inner = list(native);
    if (!inner.error.empty()) return inner.error;
    // `folder` is not used past this point: the push may move it.
    pending.push_back({std::move(native), std::move(relative), std::move(inner.entries)});
  }
  return std::nullopt;
}

}  // namespace clarimo

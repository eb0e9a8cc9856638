/*
 * Copies a shipped ScanTable into ScanItem records. walked_item gives the fields that a walk
 * fixes, and to_scan_result adds the table's naming results and counts to them. walk_records runs
 * walk_table into a fresh table, then appends its records and native paths to a WalkRecords,
 * keeping both lists index for index. scan_records runs the whole shipped scan and converts its
 * table.
 */
#include "testing/core/scan_records.hpp"

#include <iterator>
#include <utility>

#include "core/scan.hpp"

namespace clarimo::testing {
namespace {

const ListedEntry& entry_of(const ScanTable& table, const TableItem& item) {
  return table.entries[item.entry];
}

}  // namespace

ScanItem walked_item(const ScanTable& table, std::size_t index) {
  const TableItem& item = table.items[index];
  const ListedEntry& entry = entry_of(table, item);
  const ListedFolder& folder = table.folders[item.folder];
  ScanItem record;
  // Ids are 1-based: the item at index 0 gets id 1.
  record.id = static_cast<std::uint32_t>(index + 1);
  record.type = entry.is_folder ? EntryKind::kFolder : EntryKind::kFile;
  record.name = std::string(entry.name);
  // Items directly in the root have an empty folder.relative, so their relative path is the bare
  // name rather than a path that starts with a separator.
  record.relativePath = folder.relative.empty() ? std::string(entry.name)
                                                : fs::join_text(folder.relative, entry.name);
  record.sourcePath = fs::join_text(folder.path, entry.name);
  return record;
}

ScanResult to_scan_result(const ScanTable& table) {
  ScanResult result;
  result.root = table.root;
  result.options = table.options;
  result.total = table.items.size();
  // The counts are copied from the table, not counted again from the records.
  result.changeCount = table.change_count;
  result.blockedCount = table.blocked_count;
  result.noticeCount = table.notice_count;
  result.items.reserve(table.items.size());
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    const TableItem& item = table.items[i];
    const ListedFolder& folder = table.folders[item.folder];
    ScanItem record = walked_item(table, i);
    record.suggestedName = std::string(item.suggested);
    // The last component of the proposed relative path is the suggested name of the item at
    // last_part. It is joined to the folder's proposed path unless that path is empty.
    const std::string_view last_part = table.items[item.last_part].suggested;
    record.suggestedRelativePath = folder.proposed.empty()
                                       ? std::string(last_part)
                                       : fs::join_text(folder.proposed, last_part);
    record.targetPath = fs::join_text(folder.path, item.suggested);
    record.changed = item.changed;
    record.pathChanged = item.path_changed;
    record.lengthTrimmed = item.length_trimmed;
    record.dedupeNumbered = item.dedupe_numbered;
    // The existing-target warning is the only warning a record gets from the table.
    if (item.target_taken) record.warnings.emplace_back(kTargetExistsWarning);
    result.items.push_back(std::move(record));
  }
  return result;
}

std::vector<fs::NativePath> native_paths(const ScanTable& table) {
  std::vector<fs::NativePath> paths;
  paths.reserve(table.items.size());
  for (std::size_t i = 0; i < table.items.size(); ++i) paths.push_back(native_path(table, i));
  return paths;
}

Result<void> walk_records(Env& env, const fs::NativePath& root, const Options& options,
                          WalkRecords& out) {
  // The held root lives only for the delegated call.
  fs::HeldRoot held(root);
  return walk_records(env, held, options, out);
}

Result<void> walk_records(Env& env, fs::HeldRoot& root, const Options& options, WalkRecords& out) {
  ScanTable table;
  Result<void> walked = walk_table(env, root, options, table);
  // Items are appended even when the walk failed, so what was gathered before the failure stays in
  // out; the walk's result is returned only afterwards.
  out.items.reserve(out.items.size() + table.items.size());
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    ScanItem item = walked_item(table, i);
    // Ids go on from the records already in out: with three there, the first new item gets id 4.
    item.id = static_cast<std::uint32_t>(out.items.size() + 1);
    out.items.push_back(std::move(item));
  }
  std::vector<fs::NativePath> paths = native_paths(table);
  out.native_paths.insert(out.native_paths.end(), std::make_move_iterator(paths.begin()),
                          std::make_move_iterator(paths.end()));
  return walked;
}

Result<ScanResult> scan_records(const std::string& root, const Options& options) {
  Result<ScanTable> table = scan_folder_table(Env::system(), root, options);
  if (!table.ok()) return Result<ScanResult>::failure(table.error());
  return to_scan_result(*table);
}

}  // namespace clarimo::testing

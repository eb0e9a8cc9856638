#include "testing/core/scan_model.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/clash_numbering.hpp"
#include "core/json_writer.hpp"
#include "core/naming.hpp"
#include "core/scan_inputs.hpp"
#include "core/scan_table.hpp"
#include "platform/text.hpp"
#include "testing/core/scan_records.hpp"

namespace clarimo::testing {
namespace {

// What joining a name to the entry's folder puts before the name.
std::string_view folder_part(std::string_view path) {
  return path.substr(0, fs::name_offset(path));
}

std::string_view last_component(std::string_view relative) {
  return relative.substr(fs::name_offset(relative));
}

// Makes `path` read `folder` + `name`; a path that reads so already is left
// as it is, so the common case costs a comparison, not a new text.
void assign_path(std::string& path, std::string_view folder, std::string_view name) {
  if (path.size() == folder.size() + name.size() && path.starts_with(folder) &&
      path.ends_with(name))
    return;
  path.reserve(folder.size() + name.size());
  path.assign(folder);
  path.append(name);
}

}  // namespace

void naming_pass(std::vector<ScanItem>& items, const Options& options) {
  for (ScanItem& item : items) {
    SuggestedName suggested = suggest_name(item.name, item.type == EntryKind::kFolder, options);
    item.suggestedName = std::move(suggested.name);
    item.lengthTrimmed = suggested.lengthTrimmed;
    assign_path(item.targetPath, folder_part(item.sourcePath), item.suggestedName);
    item.changed = item.name != item.suggestedName;
    item.pathChanged = false;
    item.dedupeNumbered = false;
    item.warnings.clear();
  }
}

void dedupe_suggested_names(std::vector<ScanItem>& items, std::uint32_t max_length) {
  // Group by the lower-cased parent path; the lower-casing is done once per
  // distinct parent text, not once per item.
  std::unordered_map<std::string_view, std::size_t> group_of_parent;
  std::unordered_map<std::string, std::size_t> group_of_key;
  std::vector<std::vector<std::size_t>> groups;
  // Items of one folder mostly come in runs: one lookup per run.
  std::string_view run_parent;
  std::size_t run_group = groups.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view parent = fs::parent_text(items[i].sourcePath);
    if (run_group == groups.size() || parent != run_parent) {
      auto found = group_of_parent.find(parent);
      if (found == group_of_parent.end()) {
        auto [key, inserted] = group_of_key.emplace(text::unicode_lower(parent), groups.size());
        if (inserted) groups.emplace_back();
        found = group_of_parent.emplace(parent, key->second).first;
      }
      run_parent = parent;
      run_group = found->second;
    }
    groups[run_group].push_back(i);
  }

  FolderClaims claims(max_length);
  std::string numbered;
  for (std::vector<std::size_t>& group : groups) {
    std::stable_partition(group.begin(), group.end(),
                          [&](std::size_t i) { return !items[i].changed; });
    claims.clear();
    for (std::size_t i : group) {
      ScanItem& item = items[i];
      if (claims.claim(item.suggestedName, item.type == EntryKind::kFolder, numbered)) {
        item.suggestedName = numbered;
        item.dedupeNumbered = true;
      }
      assign_path(item.targetPath, folder_part(item.sourcePath), item.suggestedName);
      item.changed = item.name != item.suggestedName;
    }
  }
}

namespace {

std::unordered_map<std::string_view, std::string_view> map_folder_suggestions(
    const std::vector<ScanItem>& items) {
  std::unordered_map<std::string_view, std::string_view> map;
  map.reserve(items.size());
  for (const ScanItem& item : items) map.insert_or_assign(item.sourcePath, item.suggestedName);
  return map;
}

}  // namespace

void rebuild_relative_paths(const std::string& root, std::vector<ScanItem>& items) {
  const auto suggestions = map_folder_suggestions(items);
  const bool unique_sources = suggestions.size() == items.size();
  // The proposed form of each folder's relative path, computed once per
  // folder from its parent's: walking every component of every item would
  // cost the square of the depth per item in a deep tree.
  std::unordered_map<std::string, std::string> proposed_folder{{std::string(), std::string()}};
  auto proposed_part = [&](std::string_view relative) -> std::string_view {
    auto found = suggestions.find(fs::join_text(root, relative));
    return found != suggestions.end() ? found->second : last_component(relative);
  };
  auto proposed_of_folder = [&](std::string_view relative) -> const std::string& {
    std::vector<std::string_view> missing;
    std::string_view current = relative;
    auto found = proposed_folder.find(std::string(current));
    while (found == proposed_folder.end()) {
      missing.push_back(current);
      current = fs::parent_text(current);
      found = proposed_folder.find(std::string(current));
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      const std::string& parent = found->second;
      const std::string_view part = proposed_part(*it);
      std::string proposed = parent.empty() ? std::string(part) : fs::join_text(parent, part);
      found = proposed_folder.emplace(std::string(*it), std::move(proposed)).first;
    }
    return found->second;
  };
  std::string_view last_parent;
  const std::string* last_proposed = nullptr;
  for (ScanItem& item : items) {
    const std::string_view parent_rel = fs::parent_text(item.relativePath);
    // Items of one folder mostly come in runs: skip the lookup for a run.
    if (!last_proposed || parent_rel != last_parent) {
      last_proposed = &proposed_of_folder(parent_rel);
      last_parent = parent_rel;
    }
    // The item's own path is its sourcePath: the walk built it from the
    // root and the relative path. When no two items share a sourcePath, the
    // proposed name found under it is the item's own.
    std::string_view part = item.suggestedName;
    if (!unique_sources) {
      auto own = suggestions.find(item.sourcePath);
      part = own != suggestions.end() ? own->second : last_component(item.relativePath);
    }
    item.suggestedRelativePath = fs::join_text(*last_proposed, part);
    item.pathChanged = item.relativePath != item.suggestedRelativePath;
  }
}

namespace {

void collect_source_path_keys(const std::vector<ScanItem>& items,
                              std::unordered_set<std::string>& keys) {
  keys.reserve(keys.size() + items.size());
  for (const ScanItem& item : items) keys.insert(text::unicode_lower(item.sourcePath));
}

}  // namespace

void mark_existing_targets(std::vector<ScanItem>& items,
                           const std::vector<fs::NativePath>& native_paths) {
  using fs::NativeView;
  // Changed items by native folder, so that each folder is opened once and
  // each test is one lookup in it. The native folder, not the text: a folder
  // whose name is not valid UTF-8 has no text path that reaches it.
  std::unordered_map<NativeView, std::vector<std::size_t>> by_folder;
  // Items of one folder mostly come in runs: one lookup per run.
  NativeView run_folder;
  std::vector<std::size_t>* run_members = nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].changed) continue;
    const NativeView path = native_paths[i];
    const NativeView folder = fs::parent_path(path);
    if (folder.empty()) continue;
    if (!run_members || folder != run_folder) {
      run_members = &by_folder[folder];
      run_folder = folder;
    }
    run_members->push_back(i);
  }
  // Needed only once some target exists, which is rare.
  std::optional<std::unordered_set<std::string>> keys;
  for (const auto& [folder, members] : by_folder) {
    const fs::FolderProbe probe{fs::NativePath(folder)};
    for (std::size_t i : members) {
      ScanItem& item = items[i];
      if (!probe.exists(fs::from_utf8(item.suggestedName))) continue;
      if (!keys) {
        keys.emplace();
        collect_source_path_keys(items, *keys);
      }
      if (!keys->count(text::unicode_lower(item.targetPath)))
        item.warnings.emplace_back(kTargetExistsWarning);
    }
  }
}

ScanResult assemble_scan_result(std::string root, Options options, std::vector<ScanItem> items) {
  ScanResult result;
  result.root = std::move(root);
  result.options = std::move(options);
  for (const ScanItem& item : items) {
    if (item.changed) ++result.changeCount;
    if (item.changed && !item.warnings.empty()) ++result.blockedCount;
    if (item.lengthTrimmed || item.dedupeNumbered) ++result.noticeCount;
  }
  result.total = items.size();
  result.items = std::move(items);
  return result;
}

Result<ScanResult> model_scan(const std::string& root, const Options& options) {
  Result<ScanRoot> resolved = resolve_scan_root(Env::system(), root);
  if (!resolved.ok()) return Result<ScanResult>::failure(resolved.error());
  const Options normalized = normalize_options(options);
  WalkRecords walked;
  if (auto listed = walk_records(Env::system(), resolved->native, normalized, walked); !listed.ok())
    return Result<ScanResult>::failure(listed.error());
  naming_pass(walked.items, normalized);
  dedupe_suggested_names(walked.items, normalized.maxLength);
  rebuild_relative_paths(resolved->text, walked.items);
  mark_existing_targets(walked.items, walked.native_paths);
  return assemble_scan_result(resolved->text, normalized, std::move(walked.items));
}

void write_scan_item(std::string& out, const ScanItem& item) {
  const auto whole = [](const std::string& text) { return TextPieces{{}, 0, text, false}; };
  clarimo::write_scan_item(
      out,
      ScanItemPieces{item.id, item.type, whole(item.name), whole(item.suggestedName),
                     whole(item.relativePath), whole(item.suggestedRelativePath),
                     whole(item.sourcePath), whole(item.targetPath), item.changed, item.pathChanged,
                     item.lengthTrimmed, item.dedupeNumbered, &item.warnings});
}

std::string write_scan_result(const ScanResult& r) {
  std::string out;
  write_scan_result_head(out, r.root, r.options, r.total, r.changeCount, r.blockedCount,
                         r.noticeCount);
  for (std::size_t i = 0; i < r.items.size(); ++i) {
    if (i) out.push_back(',');
    write_scan_item(out, r.items[i]);
  }
  out.append("]}");
  return out;
}

}  // namespace clarimo::testing

#include "core/scan_stages.hpp"

#include <algorithm>
#include <optional>

#include "core/clash_numbering.hpp"
#include "core/naming.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;

// Digits with at most one leading "+", at most 4294967295.
std::optional<std::uint32_t> parse_padding_text(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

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

Result<ScanRoot> resolve_scan_root(const std::string& root) {
  std::string path = text::trim(root);
  if (path.empty()) return Result<ScanRoot>::failure(std::string(kEmptyRootMessage));
  if (path.find("://") != std::string::npos) {
    if (!path.starts_with("file://")) return Result<ScanRoot>::failure(std::string(kUrlMessage));
    // The decoded octets go to the system as they are: where names are
    // bytes, an escape that is not UTF-8 still names its entry.
    path = text::percent_decode(std::string_view(path).substr(7));
  }
  if (!fs::is_absolute_path_text(path))
    return Result<ScanRoot>::failure(std::string(kNotAbsoluteMessage));
  std::optional<fs::NativePath> canonical = fs::canonical_folder(fs::from_utf8(path));
  if (!canonical) return Result<ScanRoot>::failure(std::string(kNotAFolderMessage));
  ScanRoot resolved;
  resolved.text = fs::to_utf8(*canonical);
  resolved.native = std::move(*canonical);
  return resolved;
}

namespace {

// The padding width that `numberPadding` asks for in mode "manual", before
// the cap.
std::uint32_t requested_padding(const json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer()) {
    const std::int64_t n = v.get<std::int64_t>();
    return n < 0 ? 2 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(n));
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "auto") return 1;
    return parse_padding_text(s).value_or(2);
  }
  return 2;
}

}  // namespace

Options normalize_options(Options o) {
  if (o.caseMode != "preserve" && o.caseMode != "upper" && o.caseMode != "lower")
    o.caseMode = "preserve";
  if (o.spaceMode != "dash" && o.spaceMode != "underscore" && o.spaceMode != "titleCompact")
    o.spaceMode = "underscore";
  if (o.numberPaddingMode != "auto") o.numberPaddingMode = "manual";
  std::uint32_t width = 1;
  if (o.numberPaddingMode == "manual") {
    const std::uint32_t requested = requested_padding(o.numberPadding);
    width = requested == 0 ? 1 : std::min<std::uint32_t>(requested, 12);
  }
  o.numberPadding = width;
  o.effectiveNumberPadding = width;
  o.maxLength = std::clamp<std::uint32_t>(o.maxLength, 12, 240);
  return o;
}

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

}  // namespace clarimo

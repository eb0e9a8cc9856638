#include "core/scan_table.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/clash_numbering.hpp"
#include "core/json_writer.hpp"
#include "core/naming.hpp"
#include "core/text_index.hpp"
#include "platform/memory.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

// `folder` and `name` as fs::join_text joins them.
TextPieces joined(std::string_view folder, std::string_view name, bool escape_free) {
  return {folder, fs::join_separator(folder), name, escape_free};
}

// Item indices grouped by a key (a folder, a folder group), in walk order
// within each key: the items of key k are order[start[k]] to
// order[start[k + 1] - 1]. Items whose key is nullopt are left out.
struct Buckets {
  std::vector<std::uint32_t> start;
  // One number per item: in large pages, as the table's own lists, since
  // small ones would fault a thousand times for a million items.
  memory::LargeVector<std::uint32_t> order;
};

template <typename KeyOf>
Buckets bucket_items(const ScanTable& table, std::size_t keys, KeyOf key_of) {
  Buckets b;
  b.start.assign(keys + 1, 0);
  for (std::size_t i = 0; i < table.items.size(); ++i)
    if (const std::optional<std::uint32_t> k = key_of(table.items[i])) ++b.start[*k + 1];
  for (std::size_t k = 0; k < keys; ++k) b.start[k + 1] += b.start[k];
  b.order.resize(b.start[keys]);
  std::vector<std::uint32_t> next(b.start.begin(), b.start.end() - 1);
  for (std::size_t i = 0; i < table.items.size(); ++i)
    if (const std::optional<std::uint32_t> k = key_of(table.items[i]))
      b.order[next[*k]++] = static_cast<std::uint32_t>(i);
  return b;
}

const ListedEntry& entry_of(const ScanTable& table, const TableItem& item) {
  return table.entries[item.entry];
}

std::string source_text(const ScanTable& table, const TableItem& item) {
  return fs::join_text(table.folders[item.folder].path, entry_of(table, item).name);
}

// The last component of a proposed relative path for the entry whose path
// text is `path`: the suggestion of the last item with that path text, or
// `name` when no item has it.
class PathParts {
 public:
  explicit PathParts(const ScanTable& table) : table_(table) {
    if (!table.lossy_names) return;
    // Texts with replaced characters can make two entries' paths read the
    // same: the map by path text then decides, as the records' rules say.
    by_path_.reserve(table.items.size());
    for (std::size_t i = 0; i < table.items.size(); ++i)
      by_path_.insert_or_assign(source_text(table, table.items[i]), static_cast<std::uint32_t>(i));
  }
  // The item whose suggestion stands for the folder's last component, or
  // kNoIndex.
  std::uint32_t of_folder(const ListedFolder& folder) const {
    if (!table_.lossy_names) return folder.item;
    auto found = by_path_.find(folder.path);
    return found == by_path_.end() ? kNoIndex : found->second;
  }
  std::uint32_t of_item(std::size_t index) const {
    if (!table_.lossy_names) return static_cast<std::uint32_t>(index);
    return by_path_.at(source_text(table_, table_.items[index]));
  }

 private:
  const ScanTable& table_;
  std::unordered_map<std::string, std::uint32_t> by_path_;
};

// Whether an entry exists at the target of a changed item, following links:
// from the folder's listing where it answers exactly, otherwise from the
// system, with one open of the folder for all its questions.
class TargetLookup {
 public:
  TargetLookup(const ScanTable& table, const ListedFolder& folder)
      : table_(table), folder_(folder) {}

  // The listing's names, each standing for exactly its native name.
  void index_names(TextIndex& names) const {
    names.clear();
    for (std::uint32_t e = folder_.first_entry; e < folder_.first_entry + folder_.entry_count; ++e)
      if (table_.entries[e].native == kNoIndex) names.insert(table_.entries[e].name, e);
  }

  bool exists(std::string_view name, const TextIndex& names) {
    if (folder_.exact_lookups) {
      const std::uint32_t* entry = names.find(name);
      if (!entry) return false;
      if (!table_.entries[*entry].is_link) return true;
    }
    if (!probe_) probe_.emplace(table_.held_root, folder_.native);
    return probe_->exists(fs::from_utf8(name));
  }

 private:
  const ScanTable& table_;
  const ListedFolder& folder_;
  std::optional<fs::FolderProbe> probe_;
};

}  // namespace

fs::NativePath native_name(const ScanTable& table, const ListedEntry& entry) {
  if (entry.native != kNoIndex) return table.native_names[entry.native];
  return fs::from_utf8(entry.name);
}

void propose_names(ScanTable& table) {
  for (TableItem& item : table.items) {
    const ListedEntry& entry = entry_of(table, item);
    SuggestedName suggested = suggest_name(entry.name, entry.is_folder, table.options);
    item.length_trimmed = suggested.lengthTrimmed;
    item.changed = suggested.name != entry.name;
    if (item.changed) {
      item.suggested = table.texts.copy(suggested.name);
      item.suggested_escape_free = json_escape_free(item.suggested);
    } else {
      item.suggested = entry.name;
      item.suggested_escape_free = entry.escape_free;
    }
  }
}

void number_clashes(ScanTable& table) {
  // A folder group is keyed by the lower case of the folder's path text, so
  // that folders whose paths differ only in letter case share one.
  TextArena keys;
  TextIndex group_of_key;
  std::vector<std::uint32_t> group_of_folder(table.folders.size());
  for (std::size_t f = 0; f < table.folders.size(); ++f) {
    const std::string key = text::unicode_lower(table.folders[f].path);
    std::uint32_t* group = group_of_key.find(key);
    if (!group) {
      const auto next = static_cast<std::uint32_t>(group_of_key.size());
      group = group_of_key.insert(keys.copy(key), next).first;
    }
    group_of_folder[f] = *group;
  }
  const Buckets groups = bucket_items(table, group_of_key.size(), [&](const TableItem& item) {
    return std::optional<std::uint32_t>(group_of_folder[item.folder]);
  });

  FolderClaims claims(table.options.maxLength);
  std::string numbered;
  for (std::size_t g = 0; g + 1 < groups.start.size(); ++g) {
    const std::uint32_t* first = groups.order.data() + groups.start[g];
    const std::uint32_t* last = groups.order.data() + groups.start[g + 1];
    claims.clear();
    // Unchanged items claim their names first, then the changed ones, each
    // kind in walk order. `changed` keeps the naming pass's value until the
    // group is done, so that each item is taken once.
    for (const bool changed : {false, true}) {
      for (const std::uint32_t* i = first; i != last; ++i) {
        TableItem& item = table.items[*i];
        if (item.changed != changed) continue;
        if (!claims.claim(item.suggested, entry_of(table, item).is_folder, numbered)) continue;
        item.suggested = table.texts.copy(numbered);
        item.suggested_escape_free = json_escape_free(item.suggested);
        item.dedupe_numbered = true;
      }
    }
    for (const std::uint32_t* i = first; i != last; ++i) {
      TableItem& item = table.items[*i];
      if (item.dedupe_numbered) item.changed = item.suggested != entry_of(table, item).name;
    }
  }
}

void propose_paths(ScanTable& table) {
  const PathParts parts(table);
  // Folders come after their parents, so each parent's proposed path is
  // there when its folders need it.
  for (ListedFolder& folder : table.folders) {
    if (folder.parent == kNoIndex) continue;
    const ListedFolder& parent = table.folders[folder.parent];
    const std::uint32_t part_item = parts.of_folder(folder);
    const std::string_view part =
        part_item == kNoIndex ? table.entries[folder.entry].name : table.items[part_item].suggested;
    folder.proposed =
        parent.proposed.empty() ? std::string(part) : fs::join_text(parent.proposed, part);
    folder.path_changed = folder.proposed != folder.relative;
  }
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    TableItem& item = table.items[i];
    item.last_part = parts.of_item(i);
    // Components hold no separator and the two paths have as many, so they
    // are equal when their folders' paths and their last components are.
    item.path_changed = table.folders[item.folder].path_changed ||
                        table.items[item.last_part].suggested != entry_of(table, item).name;
  }
}

void mark_taken_targets(ScanTable& table) {
  const Buckets changed = bucket_items(table, table.folders.size(), [](const TableItem& item) {
    return item.changed ? std::optional<std::uint32_t>(item.folder) : std::nullopt;
  });
  TextIndex names;
  // Needed only once some target exists, which is rare.
  std::optional<std::unordered_set<std::string>> source_keys;
  for (std::size_t f = 0; f < table.folders.size(); ++f) {
    if (changed.start[f] == changed.start[f + 1]) continue;
    const ListedFolder& folder = table.folders[f];
    TargetLookup lookup(table, folder);
    if (folder.exact_lookups) lookup.index_names(names);
    for (std::uint32_t k = changed.start[f]; k < changed.start[f + 1]; ++k) {
      TableItem& item = table.items[changed.order[k]];
      if (!lookup.exists(item.suggested, names)) continue;
      if (!source_keys) {
        source_keys.emplace();
        source_keys->reserve(table.items.size());
        for (const TableItem& other : table.items)
          source_keys->insert(text::unicode_lower(source_text(table, other)));
      }
      const std::string target = fs::join_text(folder.path, item.suggested);
      if (!source_keys->count(text::unicode_lower(target))) item.target_taken = true;
    }
  }
}

void count_items(ScanTable& table) {
  table.change_count = table.blocked_count = table.notice_count = 0;
  for (const TableItem& item : table.items) {
    if (item.changed) ++table.change_count;
    if (item.changed && item.target_taken) ++table.blocked_count;
    if (item.length_trimmed || item.dedupe_numbered) ++table.notice_count;
  }
}

fs::NativePath native_path(const ScanTable& table, std::size_t index) {
  const TableItem& item = table.items[index];
  if (item.listing != kNoIndex) return table.folders[item.listing].native;
  return fs::join(table.folders[item.folder].native, native_name(table, entry_of(table, item)));
}

std::string write_scan_table(const ScanTable& table) {
  struct FolderTexts {
    bool relative_escape_free;
    bool path_escape_free;
    bool proposed_escape_free;
  };
  std::vector<FolderTexts> folder_texts;
  folder_texts.reserve(table.folders.size());
  for (const ListedFolder& folder : table.folders)
    folder_texts.push_back({json_escape_free(folder.relative), json_escape_free(folder.path),
                            json_escape_free(folder.proposed)});

  // A size the reply cannot exceed, so that its buffer is made once: growing
  // it would copy tens of megabytes and hold both copies at once. A text
  // that needs escaping may grow sixfold.
  const auto bound = [](const TextPieces& text) {
    return (text.head.size() + 1 + text.tail.size()) * (text.escape_free ? 1 : 6) + 2;
  };
  const std::vector<std::string> warning{std::string(kTargetExistsWarning)};
  const auto pieces = [&](std::size_t index) {
    const TableItem& item = table.items[index];
    const ListedEntry& entry = entry_of(table, item);
    const ListedFolder& folder = table.folders[item.folder];
    const FolderTexts& texts = folder_texts[item.folder];
    const TableItem& last = table.items[item.last_part];
    ScanItemPieces p;
    p.id = static_cast<std::uint32_t>(index + 1);
    p.type = entry.is_folder ? EntryKind::kFolder : EntryKind::kFile;
    p.name = {{}, 0, entry.name, entry.escape_free};
    p.suggestedName = {{}, 0, item.suggested, item.suggested_escape_free};
    p.relativePath =
        joined(folder.relative, entry.name, texts.relative_escape_free && entry.escape_free);
    p.suggestedRelativePath = joined(folder.proposed, last.suggested,
                                     texts.proposed_escape_free && last.suggested_escape_free);
    p.sourcePath = joined(folder.path, entry.name, texts.path_escape_free && entry.escape_free);
    p.targetPath =
        joined(folder.path, item.suggested, texts.path_escape_free && item.suggested_escape_free);
    p.changed = item.changed;
    p.pathChanged = item.path_changed;
    p.lengthTrimmed = item.length_trimmed;
    p.dedupeNumbered = item.dedupe_numbered;
    p.warnings = item.target_taken ? &warning : nullptr;
    return p;
  };
  // And a size that it surely reaches: every text as it is, with the
  // shortest value of every other member. The pages up to there are made
  // present in one go; asking for the rest of the bound would make pages
  // that are never written.
  constexpr std::size_t kLeastItem =
      sizeof(R"({"id":0,"type":"file","name":"","suggestedName":"","relativePath":"",)"
             R"("suggestedRelativePath":"","sourcePath":"","targetPath":"","changed":true,)"
             R"("pathChanged":true,"lengthTrimmed":true,"dedupeNumbered":true,"warnings":[]},)") -
      1;
  const auto least = [](const TextPieces& text) {
    return text.head.size() + (text.separator ? 1 : 0) + text.tail.size();
  };
  std::size_t size = 1024 + table.root.size() * 6;
  std::size_t reached = 0;
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    const ScanItemPieces p = pieces(i);
    size += 320 + bound(p.name) + bound(p.suggestedName) + bound(p.relativePath) +
            bound(p.suggestedRelativePath) + bound(p.sourcePath) + bound(p.targetPath);
    reached += kLeastItem + least(p.name) + least(p.suggestedName) + least(p.relativePath) +
               least(p.suggestedRelativePath) + least(p.sourcePath) + least(p.targetPath);
  }

  std::string out;
  out.reserve(size);
  memory::prefer_large_pages(out.data(), out.capacity(), reached);
  write_scan_result_head(out, table.root, table.options, table.items.size(), table.change_count,
                         table.blocked_count, table.notice_count);
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    if (i) out.push_back(',');
    write_scan_item(out, pieces(i));
  }
  out.append("]}");
  return out;
}

}  // namespace clarimo

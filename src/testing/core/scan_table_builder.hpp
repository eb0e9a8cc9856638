// A ScanTable made in memory, as the walk and the naming pass leave it, so
// that the rule tables of the later stages (number_clashes, propose_paths,
// count_items) run on the shipped stages without a tree on disk. Folders get
// no listing ranges and no native names that reach anything: the stages that
// ask the disk (mark_taken_targets) are not for such a table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/records.hpp"
#include "core/scan_table.hpp"

namespace clarimo::testing {

class TableBuilder {
 public:
  // The root folder, as its text (a path in this system's form).
  explicit TableBuilder(std::string root);

  // An item for the entry at `relative` (components joined with this
  // system's separator), proposed as `suggested`, `changed` as the naming
  // pass sets it. The folders above it are listed as needed, without items
  // of their own; a folder item is added before the items inside it.
  void add(std::string_view relative, std::string_view suggested,
           EntryKind kind = EntryKind::kFile);

  ScanTable& table() { return table_; }

 private:
  std::uint32_t folder_at(std::string_view relative);
  std::uint32_t add_entry(std::uint32_t folder, std::string_view name, bool is_folder);

  ScanTable table_;
};

}  // namespace clarimo::testing
